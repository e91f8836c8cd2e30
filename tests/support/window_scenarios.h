#pragma once
// The window scenarios every dialog layer is held to: the in-memory one, Qt
// (offscreen, Xvfb, weston) and Win32 (under Wine). A scenario is written once
// here as a list of steps over a small view of the main window; each layer's
// test file gives that view (its driver) and runs every scenario through it,
// as the layer runs: from another thread where the UI thread blocks in the
// dialog (in memory, Win32), from inside the event loops where the test's own
// thread is the UI thread (Qt). Places and sizes come from the template,
// converted by the layer's own dialog units; a layer without geometry (in
// memory) skips what it cannot show.
//
// What only one layer has (pixels, the display server's view, window
// styles) stays in that layer's file.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/window_test_timings.h"
#include "ui/dialog_template.h"

namespace wzk::testing {

using ScenarioClock = std::chrono::steady_clock;

// A rectangle in the window's client pixels.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
  bool operator==(const PixelRect&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
  return out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

// What a scenario asks of the main window, on the layer's own terms. Called
// from the thread the layer's steps run on.
class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  virtual std::string Field(int id) = 0;
  virtual bool Enabled(int id) = 0;
  // The ways a user ends the window on this layer; `End` posts one of them.
  virtual std::vector<std::string> EndWays() const = 0;
  virtual void End(const std::string& way) = 0;
  // How much longer than the in-memory layer this one takes to carry an end
  // request to the window and back (a window system's round trips).
  virtual std::chrono::milliseconds EndSlack() const { return std::chrono::milliseconds(0); }

  // The About box: the ways a user opens it on this layer, whether it shows
  // (over the main window), and its OK.
  virtual std::vector<std::string> AboutWays() const = 0;
  virtual void OpenAbout(const std::string& way) = 0;
  virtual bool AboutShown() = 0;
  virtual void DismissAbout() = 0;
  // Clicks Update as a user does while a modal box is over the window; false
  // where the test cannot click as a user does (posted messages reach a
  // button of a disabled window).
  virtual bool ClickUpdateAsAUser() = 0;
  virtual bool MessageShown() = 0;  // an outcome's message box, now or before

  // The fixed notice: where the line showing `text` is, nullopt when no line
  // shows it. A layer without geometry gives an empty rectangle.
  virtual std::optional<PixelRect> NoticePlace(const std::string& text) = 0;

  // Geometry, on a layer that has it.
  virtual bool HasGeometry() const = 0;
  virtual PixelRect Client() { return {}; }
  // Template units to pixels, as the layer converts them for its dialog.
  virtual PixelRect Pixels(int x, int y, int width, int height) = 0;
  // Whether the test can find this template entry on the layer at all (Qt's
  // labels carry no name to find them by), and where it is (nullopt: missing).
  virtual bool Findable(const ui::ControlTemplate&) { return true; }
  virtual std::optional<PixelRect> Place(const ui::ControlTemplate& control) = 0;
  virtual int LineHeight() { return 0; }  // one line of the dialog's font
  virtual bool FixedSize() { return true; }
};

// One scenario's steps, as the layer's driver will run them: wait for a
// condition (at most `limit`), act, and, once the window has gone, check.
class ScenarioRun {
 public:
  struct Step {
    std::string what;
    std::function<bool()> done;  // may act when it returns true
    std::chrono::milliseconds limit;
  };
  void Then(std::string what, std::function<bool()> done,
            std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    steps.push_back({std::move(what), std::move(done), limit});
  }
  void Do(std::string what, std::function<void()> action) {
    Then(std::move(what), [action] {
      action();
      return true;
    });
  }
  // Waits `time` without holding the UI thread (a step that is done once it has passed).
  void Wait(std::string what, std::chrono::milliseconds time) {
    auto since = std::make_shared<std::optional<ScenarioClock::time_point>>();
    Then(std::move(what), [since, time] {
      if (!*since) *since = ScenarioClock::now();
      return ScenarioClock::now() - **since >= time;
    }, time + std::chrono::seconds(5));
  }
  void After(std::function<void()> check) { afterwards.push_back(std::move(check)); }

  std::vector<Step> steps;
  std::vector<std::function<void()>> afterwards;  // once the window has gone
  bool endsTheWindow = false;  // the steps end it; otherwise the driver does
};

struct WindowScenario {
  std::string name;  // a test name's part: letters and digits
  ui::DialogTimings timings = FAST;
  std::string notice;  // the application's fixed line
  std::function<void(ScenarioRun&, MainWindowView&, sim::SimBus&)> script;
};
inline void PrintTo(const WindowScenario& s, std::ostream* out) { *out << s.name; }
inline std::string ScenarioName(const ::testing::TestParamInfo<WindowScenario>& param) { return param.param.name; }

// Blocking layers (the UI thread is another thread): each step waited for in
// turn, 2 ms apart. False, with the failure reported, when a step timed out.
inline bool RunStepsBlocking(const ScenarioRun& run) {
  for (const auto& step : run.steps) {
    const auto deadline = ScenarioClock::now() + step.limit;
    while (!step.done()) {
      if (ScenarioClock::now() >= deadline) {
        ADD_FAILURE() << "timed out waiting for: " << step.what;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  return true;
}

namespace scenario_detail {

inline std::string TestName(std::string text) {
  std::string name;
  bool upper = true;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      upper = false;
    } else {
      upper = true;
    }
  }
  return name;
}

// Every control of the main template that the layer can find sits where its
// dialog units put it, and the window is the template's width (and its
// height, unless a notice under the controls made it taller).
inline void ExpectPlacedAsTheTemplateSays(MainWindowView& w, bool taller) {
  const ui::DialogTemplate& t = ui::MainDialogTemplate();
  const PixelRect area = w.Pixels(0, 0, t.width, t.height);
  const PixelRect client = w.Client();
  EXPECT_EQ(client.width, area.width) << "as wide as the template";
  if (taller) {
    EXPECT_GT(client.height, area.height);
  } else {
    EXPECT_EQ(client.height, area.height);
  }
  int placed = 0;
  for (const ui::ControlTemplate& c : t.controls) {
    if (!w.Findable(c)) continue;
    const std::string name = "control " + std::to_string(c.id) + " \"" + c.text + "\"";
    const std::optional<PixelRect> place = w.Place(c);
    ASSERT_TRUE(place.has_value()) << name;
    const PixelRect expected = w.Pixels(c.x, c.y, c.width, c.height);
    if (c.kind == ui::ControlKind::ICON) {  // an icon static takes the icon's size
      EXPECT_EQ(place->x, expected.x) << name;
      EXPECT_EQ(place->y, expected.y) << name;
    } else {
      EXPECT_EQ(*place, expected) << name << ", the template's " << expected;
    }
    ++placed;
  }
  EXPECT_GE(placed, 8) << "the fields, the button, the bar and the boxes";
  EXPECT_TRUE(w.FixedSize());
}

}  // namespace scenario_detail

// The line under the controls while nothing is found, and beside "Unknown Device !".
inline constexpr const char* NO_CONTROLLER_LINE =
    "No controller found: plug in the controller, and it shows here once it is found.";
inline constexpr const char* NOT_THE_LOADER_LINE =
    "This device has the controller's IDs and answers, but not as the controller's loader: it cannot be updated.";

inline constexpr const char* LONG_NOTICE =
    "A line about this program, long enough to wrap onto a second line under the controls of the window.";

// The scenarios, for a layer whose ways of ending the window are `endWays`
// (MainWindowView::EndWays; the first is the close box) and of opening the
// About box `aboutWays` (MainWindowView::AboutWays).
inline std::vector<WindowScenario> MainWindowScenarios(const std::vector<std::string>& endWays,
                                                       const std::vector<std::string>& aboutWays) {
  using namespace std::chrono_literals;
  using scenario_detail::TestName;
  std::vector<WindowScenario> all;

  // The window as it opens: the carried version, nothing found yet, the
  // controls where the template puts them, and under them, in a window grown
  // to hold it, the notice given to the application (if any) and the line
  // that says what to do.
  for (const char* given : {"", LONG_NOTICE}) {
    const std::string notice = given;
    all.push_back({notice.empty() ? "OpensEmptyAsTheTemplateSays" : "AFixedNoticeSitsUnderTheControlsOfATallerWindow",
                   FAST, notice, [notice](ScenarioRun& run, MainWindowView& w, sim::SimBus&) {
      run.Then("the carried version shown", [&w] { return w.Field(ui::ID_FILE_VERSION_FIELD) == "V2.23"; });
      run.Do("look", [&w, notice] {
        EXPECT_EQ(w.Field(ui::ID_DEVICE_FIELD), "");
        EXPECT_EQ(w.Field(ui::ID_DEVICE_VERSION_FIELD), "");
        EXPECT_FALSE(w.Enabled(ui::ID_UPDATE_BUTTON));
        const std::string lines = notice.empty() ? NO_CONTROLLER_LINE : notice + "\n" + NO_CONTROLLER_LINE;
        const std::optional<PixelRect> line = w.NoticePlace(lines);
        ASSERT_TRUE(line.has_value()) << "the lines \"" << lines << "\" are shown";
        if (!w.HasGeometry()) return;
        scenario_detail::ExpectPlacedAsTheTemplateSays(w, true);
        const ui::DialogTemplate& t = ui::MainDialogTemplate();
        EXPECT_GE(line->y, w.Pixels(0, 0, t.width, t.height).Bottom()) << "under the template's area";
        EXPECT_GE(w.Client().Bottom(), line->Bottom()) << "the window grew to hold it";
        if (notice.empty()) return;
        EXPECT_LE(line->Right(), w.Pixels(0, 0, t.width, t.height).Right());
        EXPECT_GE(line->height, 3 * w.LineHeight()) << "the wrapped notice and the line, all of it shown";
      });
    }});
  }

  // The line under the controls says what to do while nothing is found and
  // what "Unknown Device !" means; it goes once the loader is found (at the
  // carried version too, which Update still offers to write), and the window
  // is the template's size again.
  all.push_back({"TheLineUnderTheControlsSaysWhatToDoUntilTheLoaderIsFound", FAST, "",
                 [](ScenarioRun& run, MainWindowView& w, sim::SimBus& bus) {
    auto other = std::make_shared<sim::SimOtherFirmware>();
    auto loader = std::make_shared<sim::SimLoader>(0x0223);
    run.Then("what to do", [&w] { return w.NoticePlace(NO_CONTROLLER_LINE).has_value(); });
    run.Do("plug another firmware", [&bus, other] { bus.Plug(other); });
    run.Then("Unknown Device !", [&w] { return w.Field(ui::ID_DEVICE_FIELD) == "Unknown Device !"; });
    run.Then("what it means", [&w] { return w.NoticePlace(NOT_THE_LOADER_LINE).has_value(); });
    run.Do("the loader in its place", [&bus, other, loader] {
      bus.Unplug(*other);
      bus.Plug(loader);
    });
    run.Then("identified", [&w] {
      return w.Field(ui::ID_DEVICE_FIELD) == "wzk6804" && w.Enabled(ui::ID_UPDATE_BUTTON);
    });
    run.Then("no line", [&w] {
      return !w.NoticePlace(NO_CONTROLLER_LINE) && !w.NoticePlace(NOT_THE_LOADER_LINE) &&
             (!w.HasGeometry() || w.Client() == w.Pixels(0, 0, ui::MainDialogTemplate().width,
                                                       ui::MainDialogTemplate().height));
    });
    run.Do("look", [&w] {
      if (w.HasGeometry()) scenario_detail::ExpectPlacedAsTheTemplateSays(w, false);
    });
  }});

  // Other firmware answering on the controller's IDs is named but never
  // offered an update, and pulling it out clears the name.
  all.push_back({"OtherFirmwareOnTheControllersIdsIsUnknown", FAST, "",
                 [](ScenarioRun& run, MainWindowView& w, sim::SimBus& bus) {
    auto other = std::make_shared<sim::SimOtherFirmware>();
    run.Then("the window", [&w] { return w.Field(ui::ID_FILE_VERSION_FIELD) == "V2.23"; });
    run.Do("plug", [&bus, other] { bus.Plug(other); });
    run.Then("named", [&w] { return w.Field(ui::ID_DEVICE_FIELD) == "Unknown Device !"; });
    run.Wait("a few keep-alive waits", 100ms);
    run.Do("look", [&w] {
      EXPECT_EQ(w.Field(ui::ID_DEVICE_FIELD), "Unknown Device !");
      EXPECT_FALSE(w.Enabled(ui::ID_UPDATE_BUTTON));
      EXPECT_EQ(w.Field(ui::ID_DEVICE_VERSION_FIELD), "");
    });
    run.Do("unplug", [&bus, other] { bus.Unplug(*other); });
    run.Then("cleared", [&w] { return w.Field(ui::ID_DEVICE_FIELD).empty(); });
  }});

  // The About box, however it is opened, is modal over a window whose monitor
  // keeps running: a controller plugged in meanwhile shows, and Update goes
  // nowhere until the box is gone.
  for (const std::string& way : aboutWays) {
    all.push_back({"TheAboutBoxFrom" + TestName(way) + "IsModalOverARunningMonitor", FAST, "",
                   [way](ScenarioRun& run, MainWindowView& w, sim::SimBus& bus) {
      auto loader = std::make_shared<sim::SimLoader>(0x0221);
      run.Then("the window", [&w] { return w.Field(ui::ID_FILE_VERSION_FIELD) == "V2.23"; });
      run.Do("open", [&w, way] { w.OpenAbout(way); });
      run.Then("the About box", [&w] { return w.AboutShown(); });
      run.Do("plug", [&bus, loader] { bus.Plug(loader); });
      run.Then("identified under the About box", [&w] {
        return w.Field(ui::ID_DEVICE_FIELD) == "wzk6804" && w.Enabled(ui::ID_UPDATE_BUTTON);
      });
      run.Do("click Update under it, then OK", [&w] {
        w.ClickUpdateAsAUser();
        w.DismissAbout();
      });
      run.Then("the About box gone", [&w] { return !w.AboutShown(); });
      run.Wait("time for a run to have started", 200ms);
      run.Do("no run was started", [&w, loader] {
        EXPECT_FALSE(w.MessageShown()) << "the click under the About box did nothing";
        EXPECT_EQ(loader->Erases(0), 0);
      });
    }});
  }

  // Every way the user ends the window, while the monitor keeps a controller
  // alive: promptly, with the monitor stopped and the link closed.
  for (const std::string& way : endWays) {
    all.push_back({"Ending" + TestName(way) + "WhileTheMonitorRuns", FAST, "",
                   [way](ScenarioRun& run, MainWindowView& w, sim::SimBus& bus) {
      auto loader = std::make_shared<sim::SimLoader>(0x0221);
      auto asked = std::make_shared<ScenarioClock::time_point>();
      run.Then("the window", [&w] { return w.Field(ui::ID_FILE_VERSION_FIELD) == "V2.23"; });
      run.Do("plug", [&bus, loader] { bus.Plug(loader); });
      run.Then("identified", [&w] {
        return w.Field(ui::ID_DEVICE_FIELD) == "wzk6804" && w.Enabled(ui::ID_UPDATE_BUTTON);
      });
      run.Do("end", [&w, way, asked] {
        *asked = ScenarioClock::now();
        w.End(way);
      });
      run.endsTheWindow = true;
      run.After([&w, loader, asked] {
        EXPECT_LT(ScenarioClock::now() - *asked, 500ms + w.EndSlack());
        EXPECT_EQ(loader->OpenHandles(), 0) << "the link closed when the dialog ended";
        const auto transfers = loader->Transfers().size();
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(loader->Transfers().size(), transfers) << "the monitor has stopped";
      });
    }});
  }

  // Closed inside a one-second search wait (after a controller was found and
  // lost): the window goes within the rest of that wait, not after it and
  // another search.
  all.push_back({"ClosingDuringTheSearchWaitEndsWithinIt",
                 {.monitor = {.searchWait = 1000ms, .keepAliveWait = 200ms}, .handOverWait = 100ms, .closePoll = 100ms},
                 "", [closeBox = endWays.front()](ScenarioRun& run, MainWindowView& w, sim::SimBus& bus) {
    auto loader = std::make_shared<sim::SimLoader>(0x0221);
    auto closed = std::make_shared<ScenarioClock::time_point>();
    run.Then("the window", [&w] { return w.Field(ui::ID_FILE_VERSION_FIELD) == "V2.23"; });
    run.Do("plug", [&bus, loader] { bus.Plug(loader); });  // found at the first search, one second in
    run.Then("identified", [&w] { return w.Field(ui::ID_DEVICE_FIELD) == "wzk6804"; }, 3s);
    run.Do("unplug", [&bus, loader] { bus.Unplug(*loader); });
    run.Then("cleared", [&w] { return w.Field(ui::ID_DEVICE_FIELD).empty(); });
    run.Wait("well inside the next one-second wait", 300ms);
    run.Do("close", [&w, closeBox, closed] {
      *closed = ScenarioClock::now();
      w.End(closeBox);
    });
    run.endsTheWindow = true;
    run.After([&w, loader, closed] {
      EXPECT_LT(ScenarioClock::now() - *closed, 1000ms + 150ms + w.EndSlack())
          << "the rest of the wait, one discovery and one poll";
      EXPECT_EQ(loader->OpenHandles(), 0);
    });
  }});
  return all;
}

}  // namespace wzk::testing
