// The core and the simulated loader follow the build's model entry: found by
// its IDs, identified, updated block by block over its geometry at its
// addresses, verified against its carried table, shown by its name. Written
// against the entry's names only, so that the same cases run in the build of
// any model (tests/second_model.cmake builds them for a made-up one and
// compares the summary printed here with the entry it made).
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <numeric>
#include <thread>

#include "cli/flash_options.h"
#include "device/identification.h"
#include "monitor/device_monitor.h"
#include "sim/demo_controller.h"
#include "sim/loader_cipher.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/recording_view.h"
#include "update/carried_image.h"
#include "update/run_update.h"

namespace wzk {
namespace {

using sim::SimBus;
using sim::SimLoader;
using sim::Transfer;

// A version older than the carried one, so that the update needs no Shift.
constexpr std::uint32_t OLDER = FILE_VERSION > 0 ? FILE_VERSION - 1 : 0;

TEST(ModelEntry, UpdateFollowsTheGeometryAndTheCarriedTable) {
  SimBus bus;
  auto loader = std::make_shared<SimLoader>(OLDER);
  bus.Plug(loader);
  DeviceLink link(bus);
  ASSERT_TRUE(link.FindDevice()) << "no device found by the model's IDs";
  ASSERT_TRUE(IdentifyDevice(link));
  EXPECT_EQ(g_deviceVersion, OLDER);

  loader->SetRecording(true);
  testing::RecordingView view;
  UpdateRun run;
  const UpdateOutcome outcome = RunUpdate(link, CarriedFirmware(), view, run);
  ASSERT_TRUE(outcome.Verified()) << OutcomeText(outcome);
  EXPECT_EQ(outcome.blockReached, BLOCK_COUNT);
  EXPECT_EQ(outcome.versionAfter, FILE_VERSION);
  EXPECT_EQ(view.progress.total, static_cast<int>(BLOCK_COUNT) + 1);
  EXPECT_EQ(view.progress.done, view.progress.total);

  // The carried table meets what the entry knows of the real one, and the
  // loader reported exactly that table.
  const auto& table = CarriedFirmware().expected;
  EXPECT_EQ(std::accumulate(table.begin(), table.end(), std::uint32_t{0}), KNOWN_CHECKSUM_TOTAL);
  EXPECT_EQ(outcome.checksumTotal, KNOWN_CHECKSUM_TOTAL);
  for (const KnownChecksum& row : KNOWN_CHECKSUMS) EXPECT_EQ(table[row.block], row.checksum) << "row " << row.block;

  // Every block erased and written once at its address, with its image bytes.
  std::vector<std::uint32_t> erased;
  std::size_t dataReports = 0;
  for (const Transfer& t : loader->Transfers()) {
    if (t.kind != Transfer::WRITE) continue;
    const auto command = RequestCommand(t.report);
    if (!command)
      ++dataReports;
    else if (*command == CMD_ROM_ERASE)
      erased.push_back(RequestAddress(t.report));
  }
  ASSERT_EQ(erased.size(), BLOCK_COUNT);
  for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b) {
    EXPECT_EQ(erased[b], APP_AREA_START + b * BLOCK_SIZE) << "block " << b;
    EXPECT_EQ(loader->Erases(b), 1);
    EXPECT_EQ(loader->Programs(b), 1);
  }
  EXPECT_EQ(dataReports, IMAGE_SIZE / CHUNK_SIZE);
  const auto flash = loader->Flash();
  ASSERT_EQ(flash.size(), IMAGE_SIZE);
  const auto& image = CarriedFirmware().image;
  std::size_t differing = 0;
  for (std::uint32_t i = 0; i < IMAGE_SIZE; ++i)
    differing += flash[i] != (image[i] ^ sim::LoaderKeyByte(APP_AREA_START + i));
  EXPECT_EQ(differing, 0u);

  // For tests/second_model.cmake, which compares this with the entry it wrote.
  char summary[200];
  std::snprintf(summary, sizeof summary, "model-summary: name=%s ids=%04x:%04x blocks=%ux%u start=0x%X version=%s total=0x%08X\n",
                MODEL.name, static_cast<unsigned>(VENDOR_ID), static_cast<unsigned>(PRODUCT_ID),
                static_cast<unsigned>(BLOCK_COUNT), static_cast<unsigned>(BLOCK_SIZE),
                static_cast<unsigned>(APP_AREA_START), VersionText(outcome.versionAfter).c_str(),
                static_cast<unsigned>(outcome.checksumTotal));
  std::cout << summary;
}

// The monitor's view of the window, keeping only the Device field.
class DeviceField : public MonitorView {
 public:
  using MonitorView::MonitorView;
  void MonitorSetDeviceText(const std::string& text) override {
    const std::lock_guard lock(m_mutex);
    m_text = text;
    m_changed.notify_all();
  }
  void MonitorSetDeviceVersionText(const std::string&) override {}
  void MonitorEnableUpdate(bool) override {}
  void MonitorSetProgressPos(int) override {}
  bool WaitFor(const std::string& text) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_text == text; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_text;
};

TEST(ModelEntry, MonitorShowsTheModelsName) {
  SimBus bus;
  bus.Plug(std::make_shared<SimLoader>(OLDER));
  DeviceField field(bus, MonitorTimings{std::chrono::milliseconds(10), std::chrono::milliseconds(10)});
  field.m_bRun = true;
  std::thread monitor([&] { DeviceMonitor(field); });
  const bool shown = field.WaitFor(MODEL.name);
  field.m_bRun = false;
  monitor.join();
  EXPECT_TRUE(shown) << "the Device field never showed " << MODEL.name;
  EXPECT_STREQ(DEVICE_NAME, MODEL.name);
}

TEST(ModelEntry, TheDemosControllerRunsOlderFirmwareThanTheCarriedOne) {
  // So that the demo's click updates it without Shift, whatever the model.
  EXPECT_LT(demo::DEMO_VERSION, FILE_VERSION);
  EXPECT_GT(demo::DEMO_VERSION, 0u);  // 0 is what a loader reports with no firmware at all
}

TEST(ModelEntry, HelpNamesTheModel) {
  char ids[16];
  std::snprintf(ids, sizeof ids, "(%04x:%04x)", static_cast<unsigned>(VENDOR_ID), static_cast<unsigned>(PRODUCT_ID));
  const std::string usage = cli::FlashUsage();
  EXPECT_NE(usage.find(std::string("the ") + MODEL.name + " USB game controller " + ids), std::string::npos) << usage;
  // The first lines, for tests/second_model.cmake.
  std::cout << "model-help: " << usage.substr(0, usage.find('\n', usage.find('\n') + 1)) << '\n';
}

}  // namespace
}  // namespace wzk
