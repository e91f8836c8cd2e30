#pragma once
// Drives real Qt windows from inside their own event loops: the UI thread is
// the test's thread and blocks in the dialog's modal run, so the test is a
// list of steps that a timer works through while the loops run. A step is a
// condition to wait for (with a limit) and may act; actions that open a
// nested loop (a click that runs an update, a key that opens the About box)
// are queued with Later() so that the script's timer keeps running inside it.
//
// After the last step, or the first that times out, the script winds the
// windows down: it answers message boxes, closes the About box, then closes
// the main window, so that the modal run returns and the test can end.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "i18n/tr.h"

namespace wzk::ui::testing {

// The tests draw with Qt's plain built-in style. The default one (Fusion)
// stretches a border image for every group box, and Qt fills tall images on
// its own pool of threads, handing the work over through futexes that
// ThreadSanitizer cannot see: a TSan build would report Qt's hand-over as a
// race. The plain style draws the same windows with lines, on the UI thread.
inline void UsePlainStyle() { QApplication::setStyle(QStringLiteral("Windows")); }

// The window showing with this title, or nullptr.
inline QWidget* TopLevel(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title && !qobject_cast<QMessageBox*>(w)) return w;
  return nullptr;
}

inline QMessageBox* ShownMessageBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

// Runs `action` from the event loop, after the current step has returned.
inline void Later(std::function<void()> action) {
  QTimer::singleShot(0, QCoreApplication::instance(), std::move(action));
}

class QtScript {
 public:
  using Clock = std::chrono::steady_clock;

  // Waits until `done` returns true (it may act when it does), at most `limit`.
  void Then(std::string what, std::function<bool()> done,
            std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    m_steps.push_back({std::move(what), std::move(done), limit});
  }
  // Acts once.
  void Do(std::string what, std::function<void()> action) {
    Then(std::move(what), [action] {
      action();
      return true;
    });
  }

  // Starts the steps, then runs `body` (the modal run) until it returns.
  void Run(const std::function<void()>& body) {
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, &timer, [this] { Tick(); });
    m_stepStart = Clock::now();
    timer.start();
    body();
    timer.stop();
    EXPECT_EQ(m_next, m_steps.size()) << "the window ended before the script did";
  }
  bool Failed() const { return m_failed; }
  // The last step ends the window itself (a close, a key): the script waits
  // `grace` for that before winding down, and fails if it has to.
  void EndsTheWindow(std::chrono::milliseconds grace) { m_endGrace = grace; }

 private:
  struct Step {
    std::string what;
    std::function<bool()> done;
    std::chrono::milliseconds limit;
  };

  void Tick() {
    if (m_next < m_steps.size() && !m_failed) {
      Step& step = m_steps[m_next];
      if (step.done()) {
        ++m_next;
        m_stepStart = Clock::now();
      } else if (Clock::now() - m_stepStart > step.limit) {
        ADD_FAILURE() << "timed out: " << step.what;
        m_failed = true;
      }
      return;
    }
    if (m_endGrace && !m_failed) {
      if (Clock::now() - m_stepStart < *m_endGrace) return;
      ADD_FAILURE() << "the window did not end by itself";
      m_failed = true;
    }
    WindDown();
  }

  void WindDown() {
    if (Clock::now() - m_lastWindDown < std::chrono::milliseconds(50)) return;
    m_lastWindDown = Clock::now();
    if (QPointer<QMessageBox> box = ShownMessageBox()) {
      Later([box] { if (box) box->button(QMessageBox::Ok)->click(); });
    } else if (QPointer<QWidget> about = TopLevel(QString::fromUtf8(Tr("About")))) {
      Later([about] { if (about) about->close(); });
    } else if (QPointer<QWidget> main = TopLevel(QString::fromUtf8(Tr("wzk6804 firmware update")))) {
      Later([main] { if (main) main->close(); });
    }
  }

  std::vector<Step> m_steps;
  std::size_t m_next = 0;
  bool m_failed = false;
  std::optional<std::chrono::milliseconds> m_endGrace;
  Clock::time_point m_stepStart;
  Clock::time_point m_lastWindDown;
};

}  // namespace wzk::ui::testing
