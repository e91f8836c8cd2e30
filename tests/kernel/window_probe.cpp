// The program's Qt main window wired as wzk6804-update wires it (the Linux
// HID bus over hidapi, the access advice, the carried firmware and its
// notice), for the tests that run in a virtual machine, with what those tests
// need to see and do: every change of the Device and Device Version fields
// and of the Update button, every search the bus ends, every message box
// (answered at once), each run's start and end; and clicks of Update.
//
// Commands, one per line on standard input: click, quit.
// Every line it prints starts with the CLOCK_MONOTONIC time in microseconds:
//   T window device="TEXT" version="TEXT" update=0|1
//   T searches N               (searches the bus has ended so far)
//   T run hold|release
//   T message "CAPTION" "TEXT" (line breaks as \n)
//   T notice "TEXT"            (the lines under the controls, after each click)
//   T ready
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/access_hint_linux.h"
#include "device/hid_bus_hidapi.h"
#include "ui/dialog_template.h"
#include "ui/qt/qt_platform.h"
#include "ui/update_firmware_app.h"
#include "update/carried_image.h"
#include "update/firmware_package.h"
#include "update/run_guard.h"
#include "tests/kernel/guest_lines.h"

namespace {

using wzk::guest::Now;
using wzk::guest::Say;

const QString MAIN_TITLE = QStringLiteral("wzk6804 firmware update");

std::string Quoted(const QString& text) {
  std::string out = "\"";
  for (char c : text.toStdString()) {
    if (c == '\n')
      out += "\\n";
    else if (c == '"' || c == '\\')
      out += std::string("\\") + c;
    else
      out += c;
  }
  return out + "\"";
}

QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == MAIN_TITLE && !qobject_cast<QMessageBox*>(w)) return w;
  return nullptr;
}

template <typename T>
T* Control(QWidget* window, int id) {
  return window ? window->findChild<T*>(QStringLiteral("control-%1").arg(id)) : nullptr;
}

class RunLine : public wzk::RunGuard {
 public:
  void Hold() override { Say("run hold"); }
  void Release() override { Say("run release"); }
};

// Watches the main window once it shows, and takes the commands.
class Probe : public QObject {
 public:
  explicit Probe(wzk::HidapiHidBus& bus) : m_bus(bus), m_input(STDIN_FILENO, QSocketNotifier::Read) {
    connect(&m_input, &QSocketNotifier::activated, this, [this] { ReadCommands(); });
    // Only while a click runs: nothing else shows a message box, and the
    // window's idle waits are left as the program has them.
    m_answer.setInterval(5);
    connect(&m_answer, &QTimer::timeout, this, [this] { AnswerMessageBox(); });
    m_searches.setInterval(50);
    connect(&m_searches, &QTimer::timeout, this, [this] { NoteSearches(); });
    m_searches.start();
    QTimer::singleShot(0, this, [this] { Attach(); });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange && watched == m_update) Report();
    return QObject::eventFilter(watched, event);
  }

 private:
  void Attach() {
    QWidget* main = MainWindow();
    m_device = Control<QLineEdit>(main, wzk::ui::ID_DEVICE_FIELD);
    m_version = Control<QLineEdit>(main, wzk::ui::ID_DEVICE_VERSION_FIELD);
    m_update = Control<QPushButton>(main, wzk::ui::ID_UPDATE_BUTTON);
    m_notice = main ? main->findChild<QLabel*>(QStringLiteral("fixed-notice")) : nullptr;
    if (!m_device || !m_version || !m_update || !m_notice) {
      QTimer::singleShot(5, this, [this] { Attach(); });
      return;
    }
    connect(m_device, &QLineEdit::textChanged, this, [this] { Report(); });
    connect(m_version, &QLineEdit::textChanged, this, [this] { Report(); });
    m_update->installEventFilter(this);
    Report();
    Say("ready");
  }

  void Report() {
    const std::string line = "window device=" + Quoted(m_device->text()) + " version=" +
                             Quoted(m_version->text()) + " update=" + (m_update->isEnabled() ? "1" : "0");
    if (line == m_last) return;
    m_last = line;
    Say(line);
  }

  // The stand-in's notice, and under it the last run's recovery line.
  void ReportNotice() { Say("notice " + Quoted(m_notice->text())); }

  void NoteSearches() {
    const std::uint64_t number = m_bus.LastSearch().number;
    if (number == m_searchCount) return;
    m_searchCount = number;
    Say("searches " + std::to_string(number));
  }

  void AnswerMessageBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box && box->isVisible()) {
        Say("message " + Quoted(box->windowTitle()) + " " + Quoted(box->text()));
        box->accept();
      }
    }
  }

  void ReadCommands() {
    char buffer[512];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      m_input.setEnabled(false);
      Quit();
      return;
    }
    m_pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
      const std::string command = m_pending.substr(0, end);
      m_pending.erase(0, end + 1);
      if (command == "click") {
        // The click runs the whole update, message box included, before it
        // returns; commands wait for it.
        m_input.setEnabled(false);
        QTimer::singleShot(0, this, [this] {
          if (m_update && m_update->isEnabled()) {
            Say("clicked");
            m_answer.start();
            m_update->click();
            m_answer.stop();
            ReportNotice();
          } else {
            Say("error Update is not enabled");
          }
          m_input.setEnabled(true);
        });
      } else if (command == "quit") {
        Quit();
      } else if (!command.empty()) {
        Say("error unknown command: " + command);
      }
    }
  }

  void Quit() {
    if (QWidget* main = MainWindow()) main->close();
  }

  wzk::HidapiHidBus& m_bus;
  QSocketNotifier m_input;
  std::string m_pending;
  QTimer m_answer;
  QTimer m_searches;
  std::uint64_t m_searchCount = 0;
  QLineEdit* m_device = nullptr;
  QLineEdit* m_version = nullptr;
  QPushButton* m_update = nullptr;
  QLabel* m_notice = nullptr;
  std::string m_last;
};

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  wzk::HidapiHidBus bus;
  wzk::ui::qt::QtPlatform platform(wzk::AccessHintHook(bus));
  RunLine runLine;
  Probe probe(bus);
  wzk::ui::CUpdateFirmwareApp app(platform, bus, wzk::CarriedFirmware(), {}, &runLine);
  app.SetNotice(wzk::CarriedFirmwareNotice());
  app.InitInstance();
  Say("ended");
  return 0;
}
