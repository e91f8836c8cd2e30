// The advice the Linux window gives when the controller's node may not be
// opened: when it shows, and that it reaches the real window without
// changing any of the dialog's own texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <atomic>
#include <vector>

#include "app/access_hint_hook_linux.h"
#include "app/access_hint_linux.h"
#include "app/denial_watch_bus_linux.h"
#include "device/device_link.h"
#include "device/hid_bus_linux.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/fake_hidraw_nodes.h"
#include "support/qt_script.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/qt_platform.h"
#include "ui/update_firmware_app.h"
#include "update/carried_image.h"

namespace wzk {
namespace {

using namespace std::chrono_literals;

TEST(AccessHint, ShowsOnlyForARefusalNewerThanTheLastDeviceShown) {
  struct Sample {
    std::uint64_t failed;
    bool denied;
    const char* device;
    bool hint;
  };
  const struct {
    const char* name;
    std::vector<Sample> samples;
  } CASES[] = {
      {"nothing failed yet", {{0, false, "", false}}},
      {"searches find nothing, no refusal", {{1, false, "", false}, {5, false, "", false}}},
      {"the controller's node was refused", {{1, true, "", true}, {2, true, "", true}}},
      {"the refusal went away (rule installed, replugged, still searching)", {{1, true, "", true}, {2, false, "", false}}},
      {"a device is shown", {{1, true, "wzk6804", false}, {1, true, "Unknown Device !", false}}},
      {"after removal the old refusal is stale until a search fails again",
       {{3, true, "", true}, {3, true, "wzk6804", false}, {3, true, "", false}, {4, false, "", false}, {5, true, "", true}}},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    AccessHint hint;
    for (const Sample& s : c.samples)
      EXPECT_EQ(hint.Update({s.failed, s.denied}, s.device), s.hint ? ACCESS_HINT : "") << s.failed << " " << s.device;
  }
}

TEST(AccessHint, TellsWhatToInstallAndToReplug) {
  const std::string text = ACCESS_HINT;
  EXPECT_NE(text.find("70-wzk6804.rules"), std::string::npos);
  EXPECT_NE(text.find("cmake --install"), std::string::npos);
  EXPECT_NE(text.find(".deb"), std::string::npos);
  EXPECT_NE(text.find("unplug"), std::string::npos);
}

TEST(DenialWatchBus, RemembersHowTheNewestFailedSearchEnded) {
  sim::SimBus inner;
  std::atomic<bool> denied{true};
  DenialWatchBus bus(inner, [&] { return denied.load(); });
  DeviceLink link(bus);
  EXPECT_EQ(bus.Failed().count, 0u);
  EXPECT_FALSE(link.FindDevice());
  EXPECT_EQ(bus.Failed().count, 1u);
  EXPECT_TRUE(bus.Failed().denied);

  auto loader = std::make_shared<sim::SimLoader>(0x0221);
  inner.Plug(loader);
  EXPECT_TRUE(link.FindDevice());
  EXPECT_EQ(bus.Failed().count, 1u) << "a search that found the controller did not fail";
  link.CloseDevice();
  inner.Unplug(*loader);

  denied = false;
  EXPECT_FALSE(link.FindDevice());
  EXPECT_EQ(bus.Failed().count, 2u);
  EXPECT_FALSE(bus.Failed().denied);
}

// As the program wires it: the Linux bus's own denial, read as a search fails.
TEST(DenialWatchBus, NotesTheControllersNodeRefusedByTheLinuxBus) {
  sim::SimBus inner(sim::SearchForm::OneListing);
  inner.Plug(std::make_shared<sim::SimDevice>("/dev/hidraw0", 0x046D, 0xC31C));
  auto loader = std::make_shared<sim::SimLoader>(0x0221, "/dev/hidraw1");
  inner.Plug(loader);
  testing::FakeHidrawNodes nodes(inner);
  nodes.Refuse({"/dev/hidraw1"});
  LinuxHidBus hidraw(nodes);
  DenialWatchBus bus(hidraw, [&hidraw] { return hidraw.ControllerDeniedLastSearch(); });
  DeviceLink link(bus);
  EXPECT_FALSE(link.FindDevice());
  EXPECT_EQ(bus.Failed().count, 1u);
  EXPECT_TRUE(bus.Failed().denied) << "the advice shows";

  nodes.Refuse({});  // the rule installed, the controller replugged
  EXPECT_TRUE(link.FindDevice());
  EXPECT_EQ(bus.Failed().count, 1u);
  EXPECT_EQ(loader->OpenHandles(), 1);
}

// The advice in the real window: under the fields, which keep their texts.
TEST(AccessHintWindow, AppearsUnderTheFieldsAndGoesWhenTheControllerIsOpened) {
  int argc = 1;
  char name[] = "app_linux_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ui::testing::UsePlainStyle();

  sim::SimBus inner;
  DenialWatchBus bus(inner, [] { return true; });
  AccessHint hint;
  ui::qt::QtPlatform platform(AccessHintHook(bus, hint, 10ms));
  const QString title = QStringLiteral("wzk6804 firmware update");
  auto notice = [&]() -> QLabel* {
    QWidget* m = ui::testing::TopLevel(title);
    return m ? m->findChild<QLabel*>(QStringLiteral("notice")) : nullptr;
  };
  auto device = [&] {
    return ui::testing::TopLevel(title)->findChild<QLineEdit*>(QStringLiteral("control-1014"))->text();
  };
  QSize templateSize;

  ui::testing::QtScript script;
  script.Then("the main window", [&] { return notice() != nullptr; });
  script.Do("measure", [&] { templateSize = ui::testing::TopLevel(title)->size(); });
  script.Then("the advice", [&] { return notice()->isVisible(); });
  script.Do("look, plug", [&] {
    EXPECT_EQ(notice()->text(), ACCESS_HINT);
    EXPECT_GT(ui::testing::TopLevel(title)->height(), templateSize.height()) << "the window grew to show it";
    EXPECT_EQ(device(), "") << "the Device field keeps its own text";
    auto loader = std::make_shared<sim::SimLoader>(0x0221);
    loader->SetReplyTimeout(20ms);
    inner.Plug(loader);
  });
  script.Then("opened: advice gone", [&] { return device() == "wzk6804" && !notice()->isVisible(); });
  script.Do("size", [&] { EXPECT_EQ(ui::testing::TopLevel(title)->size(), templateSize); });
  bool ended = false;
  script.Run([&] {
    ui::CUpdateFirmwareApp app(platform, bus, CarriedFirmware(),
                               {.monitor = {.searchWait = 50ms, .keepAliveWait = 20ms},
                                .handOverWait = 10ms, .closePoll = 5ms});
    app.InitInstance();
    ended = true;
  });
  EXPECT_TRUE(ended);
}

// The wiring of the program for a real controller in a build that carries the
// stand-in: its notice under the fields, and the advice under the notice when
// the controller may not be opened; each goes on its own.
TEST(AccessHintWindow, SitsUnderTheStandInNotice) {
  int argc = 1;
  char name[] = "app_linux_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ui::testing::UsePlainStyle();

  sim::SimBus inner;
  DenialWatchBus bus(inner, [] { return true; });
  AccessHint hint;
  ui::qt::QtPlatform platform(AccessHintHook(bus, hint, 10ms));
  const QString title = QStringLiteral("wzk6804 firmware update");
  auto line = [&](const char* objectName) -> QLabel* {
    QWidget* m = ui::testing::TopLevel(title);
    return m ? m->findChild<QLabel*>(QString::fromLatin1(objectName)) : nullptr;
  };
  int heightWithBoth = 0;

  ui::testing::QtScript script;
  script.Then("the main window", [&] { return line("fixed-notice") != nullptr; });
  script.Then("the advice", [&] { return line("notice")->isVisible(); });
  script.Do("look, plug", [&] {
    QLabel* fixed = line("fixed-notice");
    QLabel* advice = line("notice");
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_EQ(fixed->text(), STANDIN_NOTICE);
    EXPECT_EQ(advice->text(), ACCESS_HINT);
    EXPECT_GE(advice->geometry().top(), fixed->geometry().bottom()) << "the advice comes under the notice";
    heightWithBoth = ui::testing::TopLevel(title)->height();
    EXPECT_GE(heightWithBoth, advice->geometry().bottom()) << "both shown whole";
    auto loader = std::make_shared<sim::SimLoader>(0x0221);
    loader->SetReplyTimeout(20ms);
    inner.Plug(loader);
  });
  script.Then("opened: advice gone", [&] { return !line("notice")->isVisible(); });
  script.Do("the notice stays", [&] {
    EXPECT_TRUE(line("fixed-notice")->isVisible());
    const int height = ui::testing::TopLevel(title)->height();
    EXPECT_LT(height, heightWithBoth) << "shrank back by the advice only";
    EXPECT_GE(height, line("fixed-notice")->geometry().bottom());
  });
  bool ended = false;
  script.Run([&] {
    ui::CUpdateFirmwareApp app(platform, bus, CarriedFirmware(),
                               {.monitor = {.searchWait = 50ms, .keepAliveWait = 20ms},
                                .handOverWait = 10ms, .closePoll = 5ms});
    app.SetNotice(CarriedFirmwareNotice());
    app.InitInstance();
    ended = true;
  });
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace wzk
