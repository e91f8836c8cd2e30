// The Qt windows themselves: the application and its dialogs on QtPlatform
// with the simulated controller behind the link, driven through the window
// system's own input path (so modality and input discarding are the real
// ones). The same tests run on Qt's offscreen platform, under Xvfb and under
// weston (a Wayland compositor), each server started by the test program
// itself (support/display_server.h; WZK_TEST_DISPLAY chooses).
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/display_server.h"
#include "support/qt_script.h"
#include "support/window_scenarios.h"
#include "support/window_test_timings.h"
#include "ui/qt/desktop_application.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/qt_dialog_window.h"
#include "ui/qt/qt_platform.h"
#include "ui/update_firmware_app.h"

namespace wzk::ui {
namespace {

using namespace std::chrono_literals;
using qt::QtPlatform;
using sim::SimBus;
using sim::SimLoader;
using testing::Later;
using testing::QtScript;
using testing::ShownMessageBox;
using testing::TopLevel;

using wzk::testing::FAST;
using wzk::testing::FastReads;

const QString MAIN_TITLE = QStringLiteral("wzk6804 firmware update");
const char* const SUCCESS = "Update and Verify OK!\nCheckSum:0x0035C446\nRelease:0x0223";
const char* const REFUSED = "Device version is higher than File version\nCan't be Updated!";

QWidget* Main() { return TopLevel(MAIN_TITLE); }
QWidget* About() { return TopLevel(QStringLiteral("About")); }
template <typename T>
T* ControlOf(QWidget* window, int id) {
  return window ? window->findChild<T*>(QStringLiteral("control-%1").arg(id)) : nullptr;
}
QString Field(int id) {
  auto* edit = ControlOf<QLineEdit>(Main(), id);
  return edit ? edit->text() : QStringLiteral("<none>");
}
QPushButton* UpdateButton() { return ControlOf<QPushButton>(Main(), ID_UPDATE_BUTTON); }

QProgressBar* Bar() { return ControlOf<QProgressBar>(Main(), ID_PROGRESS_BAR); }
bool Identified() { return Field(ID_DEVICE_FIELD) == "wzk6804" && UpdateButton()->isEnabled(); }

// Through the window system, as a user's click arrives.
void ClickAt(QWidget* widget, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {},
             std::optional<QPoint> at = std::nullopt) {
  QWidget* window = widget->window();
  QTest::mouseClick(window->windowHandle(), button, mods, widget->mapTo(window, at.value_or(widget->rect().center())));
}
void Key(QWidget* window, Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }

// The real program's style (Fusion) for a single control, except under
// ThreadSanitizer: Fusion fills its images on Qt's own threads, whose
// hand-over TSan cannot see (see UsePlainStyle).
std::unique_ptr<QStyle> RealStyle() {
#if defined(__SANITIZE_THREAD__)
  return nullptr;
#else
  return std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
#endif
}

struct Message {
  std::string caption, text;
};

class QtWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "qt_window_tests";
    static char* argv[] = {name, nullptr};
    s_display = wzk::testing::DisplayServer::FromEnvironment(s_displayError).release();
    if (!s_displayError.empty()) return;  // each test fails, saying why
    qt::PrepareDesktopApplication(qt::DESKTOP_ENTRY);  // as wzk6804-update does
    s_app = new QApplication(argc, argv);
    testing::UsePlainStyle();
  }
  static void TearDownTestSuite() {
    if (UnderWeston())
      DeleteAppOrEnd();
    else
      delete s_app;
    s_app = nullptr;
    delete s_display;  // after the application: its connection goes first
    s_display = nullptr;
  }
  // Qt 6.4's Wayland client can deadlock in its display's destructor: the
  // application waits for the client's event thread, which waits in
  // wl_display_read_events for another reader that never reads. It struck
  // 9 of 162 runs of UnderWaylandEachBarStepIsCommitted alone (two cores),
  // which pumps the loop itself while the bar's frames are committed, and
  // none of 100 runs of a whole update in the window. The cases have all
  // ended by then, so if the destructor has not returned within a limit the
  // program ends with their result, weston stopped.
  static void DeleteAppOrEnd() {
    std::mutex mutex;
    std::condition_variable deleted;
    bool done = false;
    std::thread watch([&] {
      std::unique_lock lock(mutex);
      if (deleted.wait_for(lock, 10s, [&] { return done; })) return;
      std::fprintf(stderr, "QApplication's destructor did not return within 10 s (Qt's Wayland client "
                           "waiting for its event thread): ending with the cases' result\n");
      s_display->Stop();
      std::fflush(nullptr);
      std::_Exit(::testing::UnitTest::GetInstance()->Failed() ? 1 : 0);  // the lock is held to the end
    });
    delete s_app;
    {
      std::lock_guard lock(mutex);
      done = true;
    }
    deleted.notify_one();
    watch.join();
  }
  void SetUp() override { ASSERT_TRUE(s_displayError.empty()) << s_displayError; }
  static bool Under(wzk::testing::DisplayServer::Kind kind) { return s_display && s_display->Which() == kind; }
  static bool UnderWeston() { return Under(wzk::testing::DisplayServer::Kind::WESTON); }
  static bool UnderXvfb() { return Under(wzk::testing::DisplayServer::Kind::XVFB); }

  // The main window just made, shown and exposed; null when it is not there
  // or never gets exposed.
  static QWidget* ShownMainWindow() {
    QWidget* main = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->windowTitle() == MAIN_TITLE) main = w;
    if (!main) return nullptr;
    main->show();
    return QTest::qWaitForWindowExposed(main) ? main : nullptr;
  }
  std::shared_ptr<SimLoader> PlugLoader(std::uint32_t version = 0x0221) {
    auto loader = std::make_shared<SimLoader>(version);
    bus.Plug(loader);
    return loader;
  }
  // Runs the application until its window has gone; true when it did.
  bool RunApp(QtScript& script, DialogTimings timings = FAST) {
    bool ended = false;
    script.Run([&] {
      CUpdateFirmwareApp app(platform, appBus ? *appBus : fastReads, CarriedFirmware(), timings);
      app.SetNotice(notice);
      EXPECT_FALSE(app.InitInstance());
      ended = true;
    });
    return ended && !Main();
  }
  // A step that records the message box showing now and answers it.
  void AnswerMessage(QtScript& script, std::vector<Message>& seen, std::chrono::milliseconds limit = 10s) {
    script.Then("a message box", [&seen] {
      QMessageBox* box = ShownMessageBox();
      if (!box) return false;
      seen.push_back({box->windowTitle().toStdString(), box->text().toStdString()});
      Later([box] { ClickAt(box->button(QMessageBox::Ok)); });
      return true;
    }, limit);
    script.Then("the message box gone", [] { return !ShownMessageBox(); });
  }

  static QApplication* s_app;
  static wzk::testing::DisplayServer* s_display;  // none offscreen
  static std::string s_displayError;
  SimBus bus;
  FastReads fastReads{bus};  // what the application is given
  HidBus* appBus = nullptr;  // another bus in its place, when a test wants one
  std::string notice;        // the application's fixed line, when a test wants one
  QtPlatform platform;
};
QApplication* QtWindowTest::s_app = nullptr;
wzk::testing::DisplayServer* QtWindowTest::s_display = nullptr;
std::string QtWindowTest::s_displayError;

TEST_F(QtWindowTest, StartsEmptyWithTheCarriedVersionInATemplateSizedWindow) {
  QtScript script;
  script.Then("the main window", [] { return Main() && Field(ID_FILE_VERSION_FIELD) == "V2.23"; });
  // Exposed once the display server has mapped it and asked for its contents.
  script.Then("shown by the display server", [] { return Main()->windowHandle()->isExposed(); });
  script.Do("look", [] {
    QWidget* m = Main();
    EXPECT_EQ(m->windowTitle(), MAIN_TITLE);
    if (UnderXvfb()) {
      EXPECT_NE(wzk::testing::DisplayServer::XProperty(m->winId(), "_NET_WM_NAME").find("\"wzk6804 firmware update\""),
                std::string::npos)
          << "the caption, as the X server holds it";
    }
    EXPECT_EQ(Field(ID_DEVICE_FIELD), "");
    EXPECT_EQ(Field(ID_DEVICE_VERSION_FIELD), "");
    EXPECT_FALSE(UpdateButton()->isEnabled());
    EXPECT_EQ(UpdateButton()->text(), "Update");
    EXPECT_EQ(Bar()->value(), 0);
    EXPECT_FALSE(Bar()->isTextVisible());
    EXPECT_TRUE(ControlOf<QLineEdit>(m, ID_FILE_VERSION_FIELD)->isReadOnly());
    EXPECT_EQ(ControlOf<QLineEdit>(m, ID_FILE_VERSION_FIELD)->alignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(ControlOf<QLineEdit>(m, ID_DEVICE_FIELD)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_FALSE(m->windowIcon().isNull());
    // The template's size and places: the scenario OpensEmptyAsTheTemplateSays.
    QStringList boxes;
    for (auto* box : m->findChildren<QGroupBox*>()) boxes << box->title();
    EXPECT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes.contains("Device Information:"));
  });
  EXPECT_TRUE(RunApp(script));
}

TEST_F(QtWindowTest, UpdateShowsEachBlockThenSuccessAndUnpluggingClears) {
  std::shared_ptr<SimLoader> loader;
  // What the screen shows of the bar, looked at whenever the run lets the
  // event loop in: each block should be seen there. A compositor shows no
  // client the screen; under Wayland the window's commits are counted instead,
  // step by step (UnderWaylandEachBarStepIsCommitted).
  auto barShown = [] {
    const QRect place = Bar()->geometry();
    const QImage shown = Main()->screen()->grabWindow(Main()->winId(), place.x(), place.y(), place.width(),
                                                      place.height()).toImage();
    return std::string(reinterpret_cast<const char*>(shown.constBits()), static_cast<size_t>(shown.sizeInBytes()));
  };
  std::set<std::string> shownBars;
  bool looking = false;
  // Every pass of the loop, whichever of its sources are ready then.
  QObject receiver;
  QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &receiver, [&] {
    if (looking && Main() && Bar()) shownBars.insert(barShown());
  });
  std::vector<Message> messages;

  QtScript script;
  script.Then("the main window", [] { return Main() != nullptr; });
  script.Do("plug", [&] { loader = PlugLoader(0x0221); });
  script.Then("identified", [] { return Identified(); });
  // The bar in the real program's style, so that painting only where it grew
  // is checked on the look users see.
  const std::unique_ptr<QStyle> fusion = RealStyle();
  script.Do("check and click", [&] {
    EXPECT_EQ(Field(ID_DEVICE_VERSION_FIELD), "V2.21");
    if (fusion) Bar()->setStyle(fusion.get());
    looking = !UnderWeston();
    Later([] { ClickAt(UpdateButton()); });
  });
  // The outcome's box is modal over the window: the window is its parent,
  // as the display server is told too, and a click on Update goes nowhere.
  script.Then("the message box, modal over the window", [&] {
    QMessageBox* box = ShownMessageBox();
    if (!box) return false;
    // The box's parent reaches the compositor with the client's next flush:
    // until then, give the event loop its turn.
    if (UnderWeston() && s_display->ProtocolLog().find(".set_parent(xdg_toplevel@") == std::string::npos)
      return false;
    EXPECT_TRUE(box->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), box);
    EXPECT_EQ(box->windowHandle()->transientParent(), Main()->windowHandle());
    if (UnderXvfb()) {
      std::ostringstream parent;
      parent << "window id # 0x" << std::hex << Main()->winId();
      EXPECT_NE(wzk::testing::DisplayServer::XProperty(box->winId(), "WM_TRANSIENT_FOR").find(parent.str()),
                std::string::npos)
          << "the X server holds the window as the box's parent";
    }
    ClickAt(UpdateButton());
    return true;
  }, 10s);
  AnswerMessage(script, messages);
  script.Do("after the run", [&] {
    looking = false;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "OK");
    EXPECT_EQ(messages[0].text, SUCCESS);
    EXPECT_EQ(Bar()->maximum(), 57);
    EXPECT_EQ(Bar()->value(), 57);
    EXPECT_EQ(Field(ID_DEVICE_VERSION_FIELD), "V2.23");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the wait cursor is gone";
    if (!UnderWeston()) {
      // The bar as the screen shows it at each block's value, painted whole
      // (a style that draws the bar in chunks shows some values alike).
      int blocks = 0;
      for (int value = 1; value <= 56; ++value) {
        Bar()->setValue(value);
        Main()->repaint();
        blocks += static_cast<int>(shownBars.count(barShown()));
      }
      Bar()->setValue(57);
      Main()->repaint();
      EXPECT_GE(blocks, 50) << "the bar is shown block by block while the run holds the UI thread";
    }
    Bar()->setStyle(nullptr);
    bus.Unplug(*loader);
  });
  script.Then("cleared", [] {
    return Field(ID_DEVICE_FIELD).isEmpty() && !UpdateButton()->isEnabled() && Bar()->value() == 0;
  });
  script.Do("fields", [] { EXPECT_EQ(Field(ID_DEVICE_VERSION_FIELD), ""); });
  EXPECT_TRUE(RunApp(script));
  EXPECT_TRUE(loader->Misuse().empty());
}

// Shift held at the click is what lets the update write over newer firmware:
// not a Shift pressed or let go while the click is being handled.
TEST_F(QtWindowTest, NewerFirmwareIsOnlyOverwrittenWithShiftHeld) {
  enum class After { NOTHING, PRESS_SHIFT, RELEASE_SHIFT };
  const struct {
    Qt::KeyboardModifiers mods;
    After after;  // 20 ms after the click, inside the hand-over wait
    const char* caption;
    const char* text;
  } CASES[] = {{Qt::NoModifier, After::NOTHING, "Error", REFUSED},
               {Qt::ShiftModifier, After::NOTHING, "OK", SUCCESS},
               {Qt::NoModifier, After::PRESS_SHIFT, "Error", REFUSED},
               {Qt::ShiftModifier, After::RELEASE_SHIFT, "OK", SUCCESS}};
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.caption);
    SimBus fresh;
    FastReads freshReads{fresh};
    appBus = &freshReads;
    auto loader = std::make_shared<SimLoader>(0x0300u);
    std::vector<Message> messages;
    QtScript script;
    script.Then("the main window", [] { return Main() != nullptr; });
    script.Do("plug", [&] { fresh.Plug(loader); });
    script.Then("identified", [] { return Identified(); });
    script.Do("click", [&] {
      EXPECT_EQ(Field(ID_DEVICE_VERSION_FIELD), "V3.00");
      const After after = c.after;
      Later([mods = c.mods, after] {
        if (after != After::NOTHING) {
          QTimer::singleShot(20ms, Main(), [after] {
            if (after == After::PRESS_SHIFT)
              QTest::keyPress(Main()->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
            else
              QTest::keyRelease(Main()->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
          });
        }
        ClickAt(UpdateButton(), Qt::LeftButton, mods);
      });
    });
    AnswerMessage(script, messages);
    script.Do("keys up", [] { QTest::keyRelease(Main()->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier); });
    EXPECT_TRUE(RunApp(script, {.monitor = FAST.monitor, .handOverWait = 100ms, .closePoll = 5ms}));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, c.caption);
    EXPECT_EQ(messages[0].text, c.text);
  }
}

TEST_F(QtWindowTest, ClicksAndClosingDuringARunAreDiscardedNotDeferred) {
  std::shared_ptr<SimLoader> loader;
  std::vector<Message> messages;
  QtScript script;
  script.Then("the main window", [] { return Main() != nullptr; });
  script.Do("plug", [&] { loader = PlugLoader(); });
  script.Then("identified", [] { return Identified(); });
  script.Do("click", [&] {
    loader->SetLatency(200us);  // a run long enough to click into
    Later([] { ClickAt(UpdateButton()); });
  });
  script.Then("running", [] { return Bar()->value() >= 5; });
  script.Do("click again, Esc, close", [] {
    ClickAt(UpdateButton());
    Key(Main(), Qt::Key_Escape);
    Main()->close();
  });
  AnswerMessage(script, messages);
  // Long enough for a deferred click to have started a second run.
  script.Then("quiet", [t = std::make_shared<std::optional<QtScript::Clock::time_point>>()] {
    if (!*t) *t = QtScript::Clock::now();
    return QtScript::Clock::now() - **t > 300ms;
  });
  script.Do("still open", [&] {
    EXPECT_NE(Main(), nullptr) << "neither the close nor Esc ended the window";
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(ShownMessageBox(), nullptr) << "no second run";
  });
  EXPECT_TRUE(RunApp(script));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "OK");
}

// The About box's own look; opened both ways over a running monitor in the
// scenarios TheAboutBoxFrom...IsModalOverARunningMonitor.
TEST_F(QtWindowTest, TheAboutBoxShowsTheVersionWithADefaultOk) {
  QtScript script;
  script.Then("the main window", [] { return Main() != nullptr; });
  script.Do("F1", [] { Later([] { Key(Main(), Qt::Key_F1); }); });
  script.Then("the About box", [] { return About() != nullptr; });
  script.Do("look", [] {
    QWidget* about = About();
    QStringList labels;
    for (auto* label : about->findChildren<QLabel*>()) labels << label->text();
    EXPECT_TRUE(labels.contains("wzk6804 firmware update V2.23.20170114")) << labels.join("|").toStdString();
    auto* ok = ControlOf<QPushButton>(about, ID_OK_BUTTON);
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(about->windowModality(), Qt::WindowModal);
    Later([ok] { ClickAt(ok); });
  });
  script.Then("About gone", [] { return About() == nullptr; });
  EXPECT_TRUE(RunApp(script));
}

// The window scenarios every layer runs (support/window_scenarios.h), on Qt:
// the steps run from inside the event loops, places in dialog units measured
// on the window's font.
class QtMainWindow : public wzk::testing::MainWindowView {
 public:
  using PixelRect = wzk::testing::PixelRect;
  static std::vector<std::string> Ways() { return {"close box", "Esc", "Enter"}; }
  std::string Field(int id) override { return ::wzk::ui::Field(id).toStdString(); }
  bool Enabled(int id) override {
    auto* control = ControlOf<QWidget>(Main(), id);
    return control && control->isEnabled();
  }
  std::vector<std::string> EndWays() const override { return Ways(); }
  void End(const std::string& way) override {
    if (way == "close box") Later([] { Main()->close(); });
    if (way == "Esc") Later([] { Key(Main(), Qt::Key_Escape); });
    if (way == "Enter") Later([] { Key(Main(), Qt::Key_Return); });
  }
  static std::vector<std::string> OpenAboutWays() { return {"context menu", "F1"}; }
  std::vector<std::string> AboutWays() const override { return OpenAboutWays(); }
  void OpenAbout(const std::string& way) override {
    // On the window itself, not in a field (the fields have their own menus).
    if (way == "context menu") Later([] { ClickAt(Main(), Qt::RightButton, Qt::NoModifier, QPoint(3, 3)); });
    if (way == "F1") Later([] { Key(Main(), Qt::Key_F1); });
  }
  bool AboutShown() override {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      const auto actions = menu->actions();
      if (actions.size() == 1 && actions[0]->text() == "&About.") {
        QTest::keyClick(menu->windowHandle(), Qt::Key_A);  // the item's mnemonic
      } else {
        ADD_FAILURE() << "unexpected context menu";
      }
    }
    return About() != nullptr;
  }
  void DismissAbout() override { Later([] { ClickAt(ControlOf<QPushButton>(About(), ID_OK_BUTTON)); }); }
  bool ClickUpdateAsAUser() override {
    ClickAt(UpdateButton());  // through the window system, which the modal box blocks
    return true;
  }
  bool MessageShown() override { return ShownMessageBox() != nullptr; }
  std::optional<PixelRect> NoticePlace(const std::string& text) override {
    auto* line = Main()->findChild<QLabel*>(QStringLiteral("fixed-notice"));
    if (!line || !line->isVisible() || line->text().toStdString() != text) return std::nullopt;
    return Of(line->geometry());
  }
  bool HasGeometry() const override { return true; }
  PixelRect Client() override { return {0, 0, Main()->width(), Main()->height()}; }
  PixelRect Pixels(int x, int y, int width, int height) override {
    return Of(qt::DialogUnits::ForFont(Main()->font()).ToPixels(x, y, width, height));
  }
  // The labels and the icon carry no name to find them by.
  bool Findable(const ControlTemplate& c) override { return c.id != ID_NONE || c.kind == ControlKind::GROUP_BOX; }
  std::optional<PixelRect> Place(const ControlTemplate& c) override {
    QWidget* control = nullptr;
    if (c.id != ID_NONE) {
      control = ControlOf<QWidget>(Main(), c.id);
    } else {
      for (auto* box : Main()->findChildren<QGroupBox*>())
        if (box->title() == QString::fromUtf8(c.text)) control = box;
    }
    if (!control) return std::nullopt;
    return Of(control->geometry());
  }
  int LineHeight() override {
    auto* line = Main()->findChild<QLabel*>(QStringLiteral("fixed-notice"));
    return (line ? line->fontMetrics() : Main()->fontMetrics()).height();
  }
  bool FixedSize() override { return Main()->minimumSize() == Main()->maximumSize(); }

 private:
  static PixelRect Of(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
};

class QtScenarioTest : public QtWindowTest, public ::testing::WithParamInterface<wzk::testing::WindowScenario> {};

TEST_P(QtScenarioTest, Runs) {
  const wzk::testing::WindowScenario& scenario = GetParam();
  notice = scenario.notice;
  QtMainWindow window;
  wzk::testing::ScenarioRun run;
  scenario.script(run, window, bus);
  QtScript script;
  script.Then("the main window", [] { return Main() != nullptr; });
  for (const auto& step : run.steps) script.Then(step.what, step.done, step.limit);
  if (run.endsTheWindow) script.EndsTheWindow(2s);
  EXPECT_TRUE(RunApp(script, scenario.timings));
  if (script.Failed()) return;
  for (const auto& check : run.afterwards) check();
}

INSTANTIATE_TEST_SUITE_P(Scenarios, QtScenarioTest,
                         ::testing::ValuesIn(wzk::testing::MainWindowScenarios(QtMainWindow::Ways(), QtMainWindow::OpenAboutWays())),
                         wzk::testing::ScenarioName);

// A refresh paints again only what changed, a bar only where it grew: what
// the screen shows after each refresh is what painting the whole window shows.
TEST_F(QtWindowTest, RefreshShowsWhatAWholeRepaintShows) {
  if (UnderWeston()) GTEST_SKIP() << "a Wayland compositor shows no client what is on its screen";
  auto window = platform.CreateDialogWindow(MainDialogTemplate(), nullptr);
  QWidget* main = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowTitle() == QStringLiteral("wzk6804 firmware update")) main = w;
  ASSERT_NE(main, nullptr);
  main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
  auto* bar = ControlOf<QProgressBar>(main, ID_PROGRESS_BAR);
  const std::unique_ptr<QStyle> fusion = RealStyle();
  QScreen* screen = main->screen();
  auto shown = [&] { return screen->grabWindow(main->winId()).toImage(); };
  auto check = [&](const std::string& what) {
    const QImage refreshed = shown();
    main->repaint();
    ASSERT_FALSE(refreshed.isNull());
    EXPECT_EQ(refreshed, shown()) << what;
  };
  std::vector<QStyle*> styles{nullptr};
  if (fusion) styles.push_back(fusion.get());
  for (QStyle* style : styles) {
    SCOPED_TRACE(style ? "Fusion" : "the tests' plain style");
    bar->setStyle(style);
    window->ProgressSetRange(ID_PROGRESS_BAR, 0, 57);
    window->ProgressSetStep(ID_PROGRESS_BAR, 1);
    window->ProgressSetPos(ID_PROGRESS_BAR, 0);
    window->Refresh();
    check("empty");
    for (int block = 1; block <= 57; ++block) {
      window->ProgressStepIt(ID_PROGRESS_BAR);
      if (block == 40) window->SetItemText(ID_DEVICE_VERSION_FIELD, "V2.23");
      window->Refresh();
      check("block " + std::to_string(block));
    }
    window->ProgressSetPos(ID_PROGRESS_BAR, 3);
    window->Refresh();
    check("back to 3");
    window->ProgressSetRange(ID_PROGRESS_BAR, 0, 10);
    window->Refresh();
    check("a shorter range");
    window->SetItemText(ID_DEVICE_VERSION_FIELD, "");
  }
  bar->setStyle(nullptr);
}

// A bar that grows is painted by the next refresh; one taken back with no
// refresh after it (the monitor's clear after a run that failed early, by
// less than the bar's own repaint waits for) still reaches the screen once
// the event loop waits.
TEST_F(QtWindowTest, ABarTakenBackWithNoRefreshIsShownWhenTheLoopWaits) {
  if (UnderWeston()) GTEST_SKIP() << "a Wayland compositor shows no client what is on its screen";
  auto window = platform.CreateDialogWindow(MainDialogTemplate(), nullptr);
  QWidget* main = ShownMainWindow();
  ASSERT_NE(main, nullptr);
  QScreen* screen = main->screen();
  auto shown = [&] { return screen->grabWindow(main->winId()).toImage(); };
  const std::unique_ptr<QStyle> fusion = RealStyle();
  std::vector<QStyle*> styles{nullptr};
  if (fusion) styles.push_back(fusion.get());
  for (QStyle* style : styles) {
    Bar()->setStyle(style);
    for (int reached : {1, 2, 57}) {
      SCOPED_TRACE(std::string(style ? "Fusion" : "the tests' plain style") + ", back from " +
                   std::to_string(reached));
      window->ProgressSetRange(ID_PROGRESS_BAR, 0, 57);
      window->ProgressSetStep(ID_PROGRESS_BAR, 1);
      window->ProgressSetPos(ID_PROGRESS_BAR, 0);
      window->Refresh();
      while (Bar()->value() < reached) {
        window->ProgressStepIt(ID_PROGRESS_BAR);
        window->Refresh();
      }
      window->ProgressSetPos(ID_PROGRESS_BAR, 0);
      QEventLoop loop;  // one that waits, as the window's own does
      QTimer::singleShot(30, &loop, &QEventLoop::quit);
      loop.exec();
      const QImage before = shown();
      main->repaint();
      ASSERT_FALSE(before.isNull());
      EXPECT_EQ(before, shown());
    }
  }
  Bar()->setStyle(nullptr);
}

// A step of the bar in the middle of a run paints the bar alone, without the
// group box and background beneath it, while the bar's look hides them; when
// its look changes during the run (a translucent palette, a narrower bar),
// what the screen shows after each step is still what a whole repaint shows,
// and the box is painted again where the bar lets it show through.
TEST_F(QtWindowTest, ABarStepPaintsWhatIsBeneathOnlyWhereItShowsThrough) {
  if (UnderWeston()) GTEST_SKIP() << "a Wayland compositor shows no client what is on its screen";
  auto window = platform.CreateDialogWindow(MainDialogTemplate(), nullptr);
  QWidget* main = ShownMainWindow();
  ASSERT_NE(main, nullptr);
  auto* bar = ControlOf<QProgressBar>(main, ID_PROGRESS_BAR);
  QGroupBox* box = nullptr;
  for (QGroupBox* b : main->findChildren<QGroupBox*>())
    if (b->title() == QStringLiteral("Update Progress")) box = b;
  ASSERT_NE(box, nullptr);
  int boxPaints = 0;
  struct PaintCounter : QObject {
    int* count;
    explicit PaintCounter(int* c) : count(c) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++*count;
      return false;
    }
  } counter(&boxPaints);
  box->installEventFilter(&counter);

  const QRect place = bar->geometry();
  struct LookChange {
    const char* what;
    std::function<void(QProgressBar&)> apply;
    bool boxShows;  // in the middle of the bar, after the change
  };
  const LookChange changes[] = {
      {"a translucent palette", [](QProgressBar& b) {
         QPalette palette = b.palette();
         for (QPalette::ColorRole role : {QPalette::Base, QPalette::Window, QPalette::Button, QPalette::Dark,
                                          QPalette::Light, QPalette::Mid, QPalette::Midlight, QPalette::Shadow}) {
           QColor color = palette.color(role);
           color.setAlpha(96);
           palette.setColor(role, color);
         }
         b.setPalette(palette);
       }, true},
      {"a narrower bar", [place](QProgressBar& b) { b.resize(place.width() - 37, place.height()); }, false},
  };
  QScreen* screen = main->screen();
  auto shown = [&] { return screen->grabWindow(main->winId()).toImage(); };
  const std::unique_ptr<QStyle> fusion = RealStyle();
  std::vector<QStyle*> styles{nullptr};
  if (fusion) styles.push_back(fusion.get());
  constexpr int CHANGE_AT = 20;
  for (QStyle* style : styles) {
    for (const LookChange& change : changes) {
#if defined(__SANITIZE_THREAD__)
      // Translucent fills go to Qt's own threads too (see UsePlainStyle).
      if (change.boxShows) continue;
#endif
      SCOPED_TRACE(std::string(style ? "Fusion, " : "the tests' plain style, ") + change.what);
      bar->setStyle(style);
      bar->setPalette(QPalette());
      bar->setGeometry(place);
      window->ProgressSetRange(ID_PROGRESS_BAR, 0, 57);
      window->ProgressSetStep(ID_PROGRESS_BAR, 1);
      window->ProgressSetPos(ID_PROGRESS_BAR, 0);
      window->Refresh();
      for (int block = 1; block <= 57; ++block) {
        if (block == CHANGE_AT) change.apply(*bar);
        window->ProgressStepIt(ID_PROGRESS_BAR);
        boxPaints = 0;
        window->Refresh();
        // Away from the bar's ends and from the step that changed its look.
        if (block > 4 && block < 50 && block != CHANGE_AT) {
          const bool shows = block > CHANGE_AT && change.boxShows;
          if (shows)
            EXPECT_GT(boxPaints, 0) << "block " << block;
          else
            EXPECT_EQ(boxPaints, 0) << "block " << block;
        }
        const QImage refreshed = shown();
        main->repaint();
        ASSERT_FALSE(refreshed.isNull());
        ASSERT_EQ(refreshed, shown()) << "block " << block;
      }
    }
  }
  box->removeEventFilter(&counter);
  bar->setStyle(nullptr);
  bar->setPalette(QPalette());
  bar->setGeometry(place);
}

// Under Wayland each step of the bar reaches the compositor, committed on
// the window's surface (Qt hands over what it painted when its event loop
// next runs, which Refresh lets in before it paints).
TEST_F(QtWindowTest, UnderWaylandEachBarStepIsCommitted) {
  if (!UnderWeston()) GTEST_SKIP() << "Wayland only";
  auto window = platform.CreateDialogWindow(MainDialogTemplate(), nullptr);
  QWidget* main = ShownMainWindow();
  ASSERT_NE(main, nullptr);
  window->ProgressSetRange(ID_PROGRESS_BAR, 0, 57);
  window->ProgressSetStep(ID_PROGRESS_BAR, 1);
  window->ProgressSetPos(ID_PROGRESS_BAR, 0);
  window->Refresh();
  // What the compositor has received, once it has received `done`.
  auto logOnce = [&](const std::function<bool(const std::string&)>& done) {
    for (int i = 0; i < 500; ++i) {
      QCoreApplication::processEvents();  // sends what the client has queued
      const std::string log = s_display->ProtocolLog();
      if (done(log)) return log;
      std::this_thread::sleep_for(10ms);
    }
    return s_display->ProtocolLog();
  };
  // The window's surface: the last one given a window's role.
  const std::regex made(R"(get_xdg_surface\(new id xdg_surface@\d+, wl_surface@(\d+)\))");
  std::string windowSurface;
  logOnce([&](const std::string& log) {
    for (std::sregex_iterator it(log.begin(), log.end(), made), last; it != last; ++it) windowSurface = (*it)[1];
    return !windowSurface.empty();
  });
  ASSERT_FALSE(windowSurface.empty()) << "the window has a surface";
  QTest::qWait(200);  // what Qt paints on its own after the new range, gone by
  const std::string before = logOnce([](const std::string&) { return true; });
  auto commits = [&](const std::string& log) {
    const std::string call = "wl_surface@" + windowSurface + ".commit()";
    int n = 0;
    for (auto at = log.find(call, before.size()); at != std::string::npos; at = log.find(call, at + 1)) ++n;
    return n;
  };
  constexpr int STEPS = 50;
  for (int block = 1; block <= STEPS; ++block) {
    // Some time between blocks, as in an update: the compositor hands back
    // the buffers it has done with.
    std::this_thread::sleep_for(10ms);
    window->ProgressStepIt(ID_PROGRESS_BAR);
    window->Refresh();
  }
  const std::string after = logOnce([&](const std::string& log) { return commits(log) >= STEPS; });
  EXPECT_GE(commits(after), STEPS);
}

// Enter presses the focused Update button, as the dialog manager does, and
// the window stays; Esc still ends the window from there.
TEST_F(QtWindowTest, EnterOnTheFocusedUpdateButtonRunsTheUpdateAndEscStillEnds) {
  // Weston's headless backend has no keyboard: no window ever gets the
  // keyboard focus there, so Tab and Enter have no button to go to.
  if (UnderWeston()) GTEST_SKIP() << "no keyboard, so no keyboard focus, under a headless compositor";
  std::vector<Message> messages;
  std::shared_ptr<SimLoader> loader;
  QtScript script;
  script.Then("the main window", [] { return Main() != nullptr; });
  script.Do("plug", [&] { loader = PlugLoader(); });
  script.Then("identified", [] { return Identified(); });
  script.Then("active, with a focused field", [] {
    Main()->activateWindow();
    return QApplication::focusWidget() != nullptr;
  });
  script.Do("Tab to Update, Enter", [] {
    // From the field that had the focus while Update was disabled, as a user gets there.
    for (int tabs = 0; tabs < 4 && QApplication::focusWidget() != UpdateButton(); ++tabs) Key(Main(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), UpdateButton());
    Later([] { Key(Main(), Qt::Key_Return); });
  });
  AnswerMessage(script, messages);
  script.Then("quiet", [t = std::make_shared<std::optional<QtScript::Clock::time_point>>()] {
    if (!*t) *t = QtScript::Clock::now();
    return QtScript::Clock::now() - **t > 200ms;
  });
  script.Do("still open", [&] {
    ASSERT_NE(Main(), nullptr) << "Enter on the button ended the window";
    EXPECT_EQ(Field(ID_DEVICE_VERSION_FIELD), "V2.23");
    EXPECT_EQ(Main()->focusWidget(), UpdateButton()) << "the focus comes back to the button";
  });
  // The offscreen platform has no window manager to give the window back its
  // activation once the message box has gone.
  script.Then("active again", [] {
    Main()->activateWindow();
    return QApplication::focusWidget() == UpdateButton();
  });
  script.Do("Esc", [] { Later([] { Key(Main(), Qt::Key_Escape); }); });
  EXPECT_TRUE(RunApp(script)) << "Esc on the button ends the window";
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "OK");
  EXPECT_EQ(messages[0].text, SUCCESS);
}

// What a screen reader finds walking the window's accessible tree: each
// field named by its label, the bar by its group box, the boxes by their titles.
TEST_F(QtWindowTest, ScreenReaderNamesEachFieldByItsLabel) {
  auto window = platform.CreateDialogWindow(MainDialogTemplate(), nullptr);
  QWidget* widget = dynamic_cast<qt::QtDialogWindow&>(*window).Widget();
  std::vector<std::pair<QAccessible::Role, QString>> found;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      QAccessibleInterface* child = node->child(i);
      found.emplace_back(child->role(), child->text(QAccessible::Name));
      walk(child);
    }
  };
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(widget);
  ASSERT_NE(root, nullptr);
  walk(root);
  const struct {
    QAccessible::Role role;
    const char* name;
  } EXPECTED[] = {
      {QAccessible::EditableText, "Device:"},
      {QAccessible::EditableText, "Device Version:"},
      {QAccessible::EditableText, "File Version:"},
      {QAccessible::ProgressBar, "Update Progress"},
      {QAccessible::Grouping, "Device Information:"},
      {QAccessible::Grouping, "File Information:"},
      {QAccessible::Grouping, "Update Progress"},
      {QAccessible::Button, "Update"},
  };
  for (const auto& e : EXPECTED) {
    SCOPED_TRACE(e.name);
    const auto count = std::count(found.begin(), found.end(), std::make_pair(e.role, QString(e.name)));
    EXPECT_EQ(count, 1);
  }
  // No field or bar goes unnamed.
  for (const auto& [role, name] : found) {
    if (role == QAccessible::EditableText || role == QAccessible::ProgressBar) {
      EXPECT_FALSE(name.isEmpty());
    }
  }
}

// Posted changes arrive in order from other threads, and are dropped once
// their window has gone.
TEST_F(QtWindowTest, PostedChangesArriveInOrderAndDieWithTheirWindow) {
  constexpr int CHANGES = 500;
  std::vector<int> seen;
  auto window = platform.CreateDialogWindow(MainDialogTemplate(), nullptr);
  std::thread poster([&] {
    for (int i = 0; i < CHANGES; ++i) window->Post([&seen, i] { seen.push_back(i); });
  });
  poster.join();
  window->Refresh();
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(CHANGES));
  for (int i = 0; i < CHANGES; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);

  std::atomic<int> late{0};
  std::thread more([&] {
    for (int i = 0; i < CHANGES; ++i) window->Post([&late] { ++late; });
  });
  more.join();
  window.reset();
  QCoreApplication::processEvents();
  EXPECT_EQ(late, 0);
}

// A change posted from another thread while the UI thread is waiting in an
// event loop wakes it there, with no refresh or wait of the window's to find
// it: in a loop of its own, and in a loop nested in another (a message box's
// over the window, say).
TEST_F(QtWindowTest, APostedChangeWakesWhicheverLoopTheUiThreadWaitsIn) {
  auto window = platform.CreateDialogWindow(MainDialogTemplate(), nullptr);
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested loop" : "one loop");
    QEventLoop outer;
    QEventLoop inner;
    QEventLoop& waiting = nested ? inner : outer;
    bool ran = false;
    std::thread poster;
    QTimer::singleShot(0, [&] {
      // Posted once the loop has been asleep for a while, so that only a wake reaches it.
      poster = std::thread([&] {
        std::this_thread::sleep_for(50ms);
        window->Post([&] {
          ran = true;
          waiting.quit();
        });
      });
      if (nested) {
        inner.exec();
        outer.quit();
      }
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [&] {
      inner.quit();
      outer.quit();
    });
    deadline.start(5s);
    const auto start = std::chrono::steady_clock::now();
    outer.exec();
    poster.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
  }
}

// The desktop finds the program's entry, and with it the icon and name the
// dock shows, by the application id: the entry's file name without
// ".desktop". Under weston, what the compositor was sent.
TEST_F(QtWindowTest, TheApplicationIdIsTheDesktopEntrysName) {
  const std::string entry = std::filesystem::path(WZK_DESKTOP_ENTRY_FILE).stem().string();
  ASSERT_TRUE(std::filesystem::exists(WZK_DESKTOP_ENTRY_FILE));
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), entry);
  QtScript script;
  script.Then("shown by the display server", [] { return Main() && Main()->windowHandle()->isExposed(); });
  script.Do("what the compositor was told", [&] {
    if (!UnderWeston()) return;
    const std::string log = s_display->ProtocolLog();
    EXPECT_NE(log.find(".set_app_id(\"" + entry + "\")"), std::string::npos) << log;
    EXPECT_NE(log.find(".set_title(\"wzk6804 firmware update\")"), std::string::npos);
  });
  EXPECT_TRUE(RunApp(script));
}

TEST(QtDialogUnits, TemplateUnitsFollowTheFontsBaseUnits) {
  const qt::DialogUnits units(6, 13);  // the classic 8-point dialog font
  EXPECT_EQ(units.ToPixels(215, 184), QSize(323, 299));
  EXPECT_EQ(units.ToPixels(76, 157, 60, 16), QRect(114, 255, 90, 26));
}

}  // namespace
}  // namespace wzk::ui
