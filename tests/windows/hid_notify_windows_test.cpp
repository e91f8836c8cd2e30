// The bus's device-interface notifications. Wine 8 has no
// CM_Register_Notification, so beside the system's own lookup the tests hand
// the bus a Configuration Manager of their own: it keeps the registration and
// calls the callback from a thread of its own, as Windows does from its
// notification threads.

#include "device/hid_notify_windows.h"

#include <gtest/gtest.h>
extern "C" {
#include <hidsdi.h>
}

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/device_link.h"
#include "device/hid_bus_windows.h"
#include "monitor/device_monitor.h"

namespace wzk {
namespace {

// What the registration function was given, and what it answers.
struct ConfigManager {
  std::mutex mutex;
  CONFIGRET answer = CR_SUCCESS;
  int registered = 0;
  int unregistered = 0;
  CM_NOTIFY_FILTER filter{};
  PVOID context = nullptr;
  PCM_NOTIFY_CALLBACK callback = nullptr;
  HCMNOTIFICATION handed = nullptr;
  std::vector<HCMNOTIFICATION> released;
};
ConfigManager* g_manager = nullptr;
int g_handleSeed = 0;  // its address makes a handle no other registration has

CONFIGRET WINAPI Register(PCM_NOTIFY_FILTER filter, PVOID context, PCM_NOTIFY_CALLBACK callback,
                          PHCMNOTIFICATION notification) {
  const std::lock_guard<std::mutex> lock(g_manager->mutex);
  ++g_manager->registered;
  std::memcpy(&g_manager->filter, filter, sizeof g_manager->filter);
  if (g_manager->answer != CR_SUCCESS) return g_manager->answer;
  g_manager->context = context;
  g_manager->callback = callback;
  g_manager->handed = reinterpret_cast<HCMNOTIFICATION>(&g_handleSeed + g_manager->registered);
  *notification = g_manager->handed;
  return CR_SUCCESS;
}

CONFIGRET WINAPI Unregister(HCMNOTIFICATION notification) {
  const std::lock_guard<std::mutex> lock(g_manager->mutex);
  ++g_manager->unregistered;
  g_manager->released.push_back(notification);
  return CR_SUCCESS;
}

const HidNotifyFunctions MANAGER_FUNCTIONS{&Register, &Unregister};

class HidNotificationsTest : public ::testing::Test {
 protected:
  void SetUp() override { g_manager = &m_manager; }
  void TearDown() override { g_manager = nullptr; }

  // Calls the registered callback as the system does for an interface of the
  // HID class: on a thread of its own, with the interface's symbolic link.
  // Returns the thread's ID.
  std::thread::id Notify(CM_NOTIFY_ACTION action) {
    PCM_NOTIFY_CALLBACK callback = nullptr;
    PVOID context = nullptr;
    HCMNOTIFICATION handle = nullptr;
    {
      const std::lock_guard<std::mutex> lock(m_manager.mutex);
      callback = m_manager.callback;
      context = m_manager.context;
      handle = m_manager.handed;
    }
    if (!callback) return {};
    std::thread::id id;
    std::thread system([&] {
      id = std::this_thread::get_id();
      const std::wstring link =
          L"\\\\?\\hid#vid_0079&pid_1836#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
      const std::size_t size = offsetof(CM_NOTIFY_EVENT_DATA, u.DeviceInterface.SymbolicLink) +
                               (link.size() + 1) * sizeof(WCHAR);
      std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
      auto* data = reinterpret_cast<CM_NOTIFY_EVENT_DATA*>(storage.data());
      data->FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
      HidD_GetHidGuid(&data->u.DeviceInterface.ClassGuid);
      std::memcpy(data->u.DeviceInterface.SymbolicLink, link.c_str(),
                  (link.size() + 1) * sizeof(WCHAR));
      EXPECT_EQ(callback(handle, context, action, data, static_cast<DWORD>(size)),
                static_cast<DWORD>(ERROR_SUCCESS));
    });
    system.join();
    return id;
  }

  ConfigManager m_manager;
  SetupApiInterfaces m_interfaces;
};

struct Told {
  std::mutex mutex;
  std::vector<HidEvent> events;
  std::vector<std::thread::id> threads;
  HidEventHandler Handler() {
    return [this](HidEvent event) {
      const std::lock_guard<std::mutex> lock(mutex);
      events.push_back(event);
      threads.push_back(std::this_thread::get_id());
    };
  }
};

TEST_F(HidNotificationsTest, RegistersForTheHidInterfaceClassAndTellsArrivalsAndRemovals) {
  WindowsHidBus bus(m_interfaces, MANAGER_FUNCTIONS);
  Told told;
  ASSERT_TRUE(bus.Watch(told.Handler()));
  EXPECT_EQ(m_manager.registered, 1);
  GUID hid{};
  HidD_GetHidGuid(&hid);
  EXPECT_EQ(m_manager.filter.cbSize, sizeof(CM_NOTIFY_FILTER));
  EXPECT_EQ(m_manager.filter.FilterType, CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE);
  EXPECT_EQ(m_manager.filter.Flags, 0u);
  EXPECT_TRUE(IsEqualGUID(m_manager.filter.u.DeviceInterface.ClassGuid, hid));

  const std::thread::id arrivalThread = Notify(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL);
  const std::thread::id removalThread = Notify(CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL);
  // Actions a class registration is not sent; nothing to tell of them.
  Notify(CM_NOTIFY_ACTION_DEVICEQUERYREMOVE);
  Notify(CM_NOTIFY_ACTION_DEVICEINSTANCESTARTED);

  const std::lock_guard<std::mutex> lock(told.mutex);
  EXPECT_EQ(told.events, (std::vector<HidEvent>{HidEvent::Arrived, HidEvent::Removed}));
  // Told on the system's thread itself: no window or message loop between.
  EXPECT_EQ(told.threads, (std::vector<std::thread::id>{arrivalThread, removalThread}));
}

TEST_F(HidNotificationsTest, StopWatchingUnregistersAndNothingIsToldAfter) {
  WindowsHidBus bus(m_interfaces, MANAGER_FUNCTIONS);
  Told told;
  ASSERT_TRUE(bus.Watch(told.Handler()));
  const HCMNOTIFICATION handed = m_manager.handed;
  bus.StopWatching();
  EXPECT_EQ(m_manager.released, std::vector<HCMNOTIFICATION>{handed});
  // A notification that was under way as the registration went.
  Notify(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL);
  EXPECT_TRUE(told.events.empty());
  // Stopping again releases nothing twice.
  bus.StopWatching();
  EXPECT_EQ(m_manager.unregistered, 1);

  // Watching again is a registration of its own.
  ASSERT_TRUE(bus.Watch(told.Handler()));
  EXPECT_EQ(m_manager.registered, 2);
  Notify(CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL);
  EXPECT_EQ(told.events, std::vector<HidEvent>{HidEvent::Removed});
}

TEST_F(HidNotificationsTest, BusDestroyedWhileWatchingUnregisters) {
  HCMNOTIFICATION handed = nullptr;
  {
    WindowsHidBus bus(m_interfaces, MANAGER_FUNCTIONS);
    Told told;
    ASSERT_TRUE(bus.Watch(told.Handler()));
    handed = m_manager.handed;
  }
  EXPECT_EQ(m_manager.released, std::vector<HCMNOTIFICATION>{handed});
}

TEST_F(HidNotificationsTest, StopWatchingWaitsForAHandlerUnderWay) {
  WindowsHidBus bus(m_interfaces, MANAGER_FUNCTIONS);
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls{0};
  ASSERT_TRUE(bus.Watch([&](HidEvent) {
    if (calls++ == 0) {
      entered.set_value();
      released.wait();
    }
  }));
  std::thread system([&] { Notify(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL); });
  entered.get_future().wait();
  std::atomic<bool> stopped{false};
  std::thread stopper([&] {
    bus.StopWatching();
    stopped = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(stopped) << "StopWatching returned while the handler still ran";
  release.set_value();
  stopper.join();
  system.join();
  EXPECT_TRUE(stopped);
  Notify(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL);
  EXPECT_EQ(calls, 1);
}

TEST_F(HidNotificationsTest, WithoutTheFunctionsOrARegistrationTheBusGoesByItsClock) {
  struct Case {
    const char* label;
    HidNotifyFunctions functions;
    CONFIGRET answer;
  };
  const Case cases[] = {
      {"no functions", {}, CR_SUCCESS},
      {"no unregistration", {&Register, nullptr}, CR_SUCCESS},
      {"no registration", {nullptr, &Unregister}, CR_SUCCESS},
      {"registration refused", MANAGER_FUNCTIONS, CR_FAILURE},
      {"out of memory", MANAGER_FUNCTIONS, CR_OUT_OF_MEMORY},
  };
  for (const Case& c : cases) {
    m_manager.answer = c.answer;
    m_manager.callback = nullptr;
    Told told;
    {
      WindowsHidBus bus(m_interfaces, c.functions);
      EXPECT_FALSE(bus.Watch(told.Handler())) << c.label;
      Notify(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL);
      DeviceLink link(bus);
      EXPECT_FALSE(link.FindDevice()) << c.label;  // the search is the same either way
    }
    EXPECT_TRUE(told.events.empty()) << c.label;
    EXPECT_EQ(m_manager.unregistered, 0) << c.label << ": nothing was registered to release";
  }
}

// SetupAPI's interfaces, with each listing (one per search pass) counted.
class CountedInterfaces : public SetupApiInterfaces {
 public:
  std::vector<ListedInterface> List(std::uint16_t vendorId, std::uint16_t productId) override {
    ++listings;
    return SetupApiInterfaces::List(vendorId, productId);
  }
  std::atomic<int> listings{0};
};

class QuietDialog : public MonitorView {
 public:
  using MonitorView::MonitorView;
  void MonitorSetDeviceText(const std::string&) override {}
  void MonitorSetDeviceVersionText(const std::string&) override {}
  void MonitorEnableUpdate(bool) override {}
  void MonitorSetProgressPos(int) override {}
};

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The whole road on Windows: the system's thread tells the bus, the bus the
// monitor, and the monitor's one-second wait (30 s here, so that only the
// event can explain a search) ends in a search pass, while this thread, the
// window's in the program, takes no part.
TEST_F(HidNotificationsTest, AnArrivalTheSystemTellsStartsTheMonitorsSearchAtOnce) {
  using namespace std::chrono_literals;
  CountedInterfaces interfaces;
  WindowsHidBus bus(interfaces, MANAGER_FUNCTIONS);
  QuietDialog dialog(bus, MonitorTimings{.searchWait = 30s, .keepAliveWait = 30s});
  dialog.m_bRun = true;
  std::thread monitor([&] { DeviceMonitor(dialog); });
  dialog.m_pMonitor = &monitor;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::lock_guard<std::mutex> lock(m_manager.mutex);
        return m_manager.callback != nullptr;
      },
      5000ms));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(interfaces.listings, 0) << "a search came before anything arrived";

  const auto told = std::chrono::steady_clock::now();
  Notify(CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL);
  // The settle of a burst and one listing under Wine on a loaded machine;
  // far below the 30 s of the clock.
  EXPECT_TRUE(WaitUntil([&] { return interfaces.listings >= 1; }, 5000ms));
  const auto taken = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - told);
  RecordProperty("arrival_to_search_ms", static_cast<int>(taken.count()));

  dialog.m_bRun = false;
  dialog.UpdateEnded();  // ends the wait the monitor is in
  monitor.join();
  EXPECT_EQ(dialog.m_pMonitor.load(), nullptr);
  // The monitor stopped watching as it ended.
  EXPECT_EQ(m_manager.unregistered, 1);
  EXPECT_EQ(m_manager.released, std::vector<HCMNOTIFICATION>{m_manager.handed});
}

// The system's own functions: where cfgmgr32 has them, a registration that
// StopWatching releases; where it lacks them (Wine 8), no watching at all.
TEST(SystemHidNotificationsTest, WatchesExactlyWhereTheSystemHasTheNotifications) {
  HMODULE cfgmgr = LoadLibraryExA("cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const bool present = cfgmgr != nullptr &&
                       GetProcAddress(cfgmgr, "CM_Register_Notification") != nullptr &&
                       GetProcAddress(cfgmgr, "CM_Unregister_Notification") != nullptr;
  RecordProperty("CM_Register_Notification", present ? "present" : "absent");
  std::atomic<int> events{0};
  WindowsHidBus bus;
  EXPECT_EQ(bus.Watch([&](HidEvent) { ++events; }), present);
  bus.StopWatching();
  DeviceLink link(bus);
  EXPECT_FALSE(link.FindDevice());
}

}  // namespace
}  // namespace wzk
