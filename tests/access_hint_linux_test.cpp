// The advice the Linux window gives when the controller's node may not be
// opened: when it shows, and that it reaches the real window, as each search
// of the Linux bus ends, without changing any of the dialog's own texts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <string>
#include <vector>

#include "app/access_hint_linux.h"
#include "device/device_link.h"
#include "device/hid_bus_hidapi.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/fake_hid_nodes.h"
#include "support/qt_script.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/qt_platform.h"
#include "ui/update_firmware_app.h"
#include "update/carried_image.h"

namespace wzk {
namespace {

using namespace std::chrono_literals;

TEST(AccessHint, ShowsOnlyWhenTheSearchThatEndedWasRefusedTheControllerAndFoundNone) {
  const struct {
    const char* name;
    bool found;
    std::vector<std::string> refused;
    const char* device;
    bool hint;
  } CASES[] = {
      {"searches find nothing, no refusal", false, {}, "", false},
      {"the controller's node was refused", false, {"/dev/hidraw3"}, "", true},
      {"two controllers, both refused", false, {"/dev/hidraw3", "/dev/hidraw4"}, "", true},
      {"one node refused, a later one taken (shown next)", true, {"/dev/hidraw3"}, "", false},
      {"a controller found and nothing refused", true, {}, "", false},
      {"Update's own search refused: the window keeps showing the controller", false, {"/dev/hidraw3"}, "wzk6804", false},
      {"a device that is not the loader is shown", false, {"/dev/hidraw3"}, "Unknown Device !", false},
  };
  for (const auto& c : CASES) {
    SCOPED_TRACE(c.name);
    const HidapiSearch ended{.number = 1, .found = c.found, .refused = c.refused};
    EXPECT_EQ(AccessHint(ended, c.device), c.hint ? ACCESS_HINT : "");
  }
}

TEST(AccessHint, TellsWhatToInstallAndToReplug) {
  const std::string text = ACCESS_HINT;
  EXPECT_NE(text.find("70-wzk6804.rules"), std::string::npos);
  EXPECT_NE(text.find("cmake --install"), std::string::npos);
  EXPECT_NE(text.find(".deb"), std::string::npos);
  EXPECT_NE(text.find("unplug"), std::string::npos);
}

// The Linux bus as the program has it, over simulated hidraw nodes: a
// mouse, and the controller's node, which refuses this user until told not to.
struct RefusingBus {
  RefusingBus() {
    sim.Plug(std::make_shared<sim::SimDevice>("/dev/hidraw0", 0x046D, 0xC31C));
    sim.Plug(loader);
    nodes.Refuse({CONTROLLER_NODE});
  }
  static constexpr const char* CONTROLLER_NODE = "/dev/hidraw1";
  sim::SimBus sim{sim::SearchForm::OneListing};
  std::shared_ptr<sim::SimLoader> loader = std::make_shared<sim::SimLoader>(0x0221, CONTROLLER_NODE);
  testing::FakeHidNodes nodes{sim, 20ms};
  HidapiHidBus bus{nodes};
};

constexpr ui::DialogTimings FAST{.monitor = {.searchWait = 50ms, .keepAliveWait = 20ms},
                                 .handOverWait = 10ms, .closePoll = 5ms};

// The advice in the real window: under the fields, which keep their texts;
// gone once the controller is opened, and not brought back by its removal,
// only by a search refused again.
TEST(AccessHintWindow, AppearsUnderTheFieldsAndGoesWhenTheControllerIsOpened) {
  int argc = 1;
  char name[] = "app_linux_tests";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  ui::testing::UsePlainStyle();

  RefusingBus hidraw;
  ui::qt::QtPlatform platform(AccessHintHook(hidraw.bus));
  const QString title = QStringLiteral("wzk6804 firmware update");
  auto notice = [&]() -> QLabel* {
    QWidget* m = ui::testing::TopLevel(title);
    return m ? m->findChild<QLabel*>(QStringLiteral("notice")) : nullptr;
  };
  auto device = [&] {
    return ui::testing::TopLevel(title)->findChild<QLineEdit*>(QStringLiteral("control-1014"))->text();
  };
  QSize templateSize;
  std::uint64_t searchesAtRemoval = 0;

  ui::testing::QtScript script;
  script.Then("the main window", [&] { return notice() != nullptr; });
  script.Do("measure", [&] {
    QWidget* m = ui::testing::TopLevel(title);
    templateSize = ui::qt::DialogUnits::ForFont(m->font()).ToPixels(215, 184);
    // The advice is posted to this thread when a search ends: none can show
    // during this step unless a search had ended before it.
    if (hidraw.bus.LastSearch().number == 0) {
      EXPECT_FALSE(notice()->isVisible()) << "no advice before a search has ended";
    }
  });
  script.Then("the advice", [&] { return notice()->isVisible(); });
  script.Do("look, allow", [&] {
    EXPECT_EQ(notice()->text(), ACCESS_HINT);
    QWidget* m = ui::testing::TopLevel(title);
    QLabel* fixed = m->findChild<QLabel*>(QStringLiteral("fixed-notice"));
    EXPECT_GE(notice()->geometry().top(), fixed->geometry().bottom()) << "under what to do";
    EXPECT_GE(m->height(), notice()->geometry().bottom()) << "the window grew to show it";
    EXPECT_EQ(device(), "") << "the Device field keeps its own text";
    hidraw.nodes.Refuse({});  // the rule installed, the controller replugged
  });
  script.Then("opened: advice gone", [&] { return device() == "wzk6804" && !notice()->isVisible(); });
  script.Do("size, unplug", [&] {
    EXPECT_EQ(ui::testing::TopLevel(title)->size(), templateSize);
    searchesAtRemoval = hidraw.bus.LastSearch().number;
    hidraw.sim.Unplug(*hidraw.loader);
  });
  script.Then("removed, two searches since", [&] {
    return device() == "" && hidraw.bus.LastSearch().number >= searchesAtRemoval + 2;
  });
  script.Do("no advice, plug refused", [&] {
    EXPECT_FALSE(notice()->isVisible()) << "an earlier refusal says nothing about the present";
    hidraw.nodes.Refuse({RefusingBus::CONTROLLER_NODE});
    hidraw.sim.Plug(hidraw.loader);
  });
  script.Then("the advice again", [&] { return notice()->isVisible(); });
  bool ended = false;
  script.Run([&] {
    ui::CUpdateFirmwareApp app(platform, hidraw.bus, CarriedFirmware(), FAST);
    app.InitInstance();
    ended = true;
  });
  EXPECT_TRUE(ended);

  // The window has gone: a search now must not reach it.
  DeviceLink link(hidraw.bus);
  EXPECT_FALSE(link.FindDevice());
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

  RefusingBus hidraw;
  ui::qt::QtPlatform platform(AccessHintHook(hidraw.bus));
  const QString title = QStringLiteral("wzk6804 firmware update");
  auto line = [&](const char* objectName) -> QLabel* {
    QWidget* m = ui::testing::TopLevel(title);
    return m ? m->findChild<QLabel*>(QString::fromLatin1(objectName)) : nullptr;
  };
  int heightWithBoth = 0;

  ui::testing::QtScript script;
  script.Then("the main window", [&] { return line("fixed-notice") != nullptr; });
  script.Then("the advice", [&] { return line("notice")->isVisible(); });
  script.Do("look, allow", [&] {
    QLabel* fixed = line("fixed-notice");
    QLabel* advice = line("notice");
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_EQ(fixed->text().toStdString(), std::string(STANDIN_NOTICE) + "\n" + ui::NO_CONTROLLER_NOTICE);
    EXPECT_EQ(advice->text(), ACCESS_HINT);
    EXPECT_GE(advice->geometry().top(), fixed->geometry().bottom()) << "the advice comes under the notice";
    heightWithBoth = ui::testing::TopLevel(title)->height();
    EXPECT_GE(heightWithBoth, advice->geometry().bottom()) << "both shown whole";
    hidraw.nodes.Refuse({});
  });
  // The advice goes once the node opens, what to do once the controller is
  // identified after it: wait for both.
  script.Then("opened: advice and what to do gone", [&] {
    return !line("notice")->isVisible() && line("fixed-notice")->text() == QString::fromUtf8(STANDIN_NOTICE);
  });
  script.Do("the notice stays", [&] {
    EXPECT_TRUE(line("fixed-notice")->isVisible());
    EXPECT_EQ(line("fixed-notice")->text(), STANDIN_NOTICE) << "what to do went with the controller found";
    const int height = ui::testing::TopLevel(title)->height();
    EXPECT_LT(height, heightWithBoth) << "shrank back by the advice and what to do";
    EXPECT_GE(height, line("fixed-notice")->geometry().bottom());
  });
  bool ended = false;
  script.Run([&] {
    ui::CUpdateFirmwareApp app(platform, hidraw.bus, CarriedFirmware(), FAST);
    app.SetNotice(CarriedFirmwareNotice());
    app.InitInstance();
    ended = true;
  });
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace wzk
