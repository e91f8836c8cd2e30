#pragma once
// The worker thread that notices the controller arriving and leaving,
// identifies it and keeps it alive, and shows what it finds in the window.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "device/controller_model.h"
#include "device/device_link.h"
#include "i18n/tr.h"
#include "monitor/device_events.h"

namespace wzk {

struct MonitorTimings {
  // How often to look for a controller while none is held.
  std::chrono::milliseconds searchWait{1000};
  // How often a held controller gets a keep-alive; a failed one means it has gone.
  std::chrono::milliseconds keepAliveWait{200};
};

inline constexpr const char* DEVICE_NAME = MODEL.name;  // the Device field's text once identified
inline constexpr const char* UNKNOWN_DEVICE = N_("Unknown Device !");
// What "Unknown Device !" means, said beside it (the window's line under its
// controls, a second line on the command line's standard error).
inline constexpr const char* NOT_LOADER_NOTICE =
    N_("This device has the controller's IDs and answers, but not as the controller's loader: it cannot be updated.");

// The monitor's view of the main dialog: the state the dialog shares with its
// monitor thread (the flags, the link and whose turn it is) and the window
// changes the monitor makes. The dialog is one (CUpdateFirmwareDlg, ui/).
class MonitorView {
 public:
  explicit MonitorView(HidBus& bus, MonitorTimings timings = {})
      : m_link(bus), m_timings(timings), m_bus(bus) {}
  virtual ~MonitorView() = default;
  MonitorView(const MonitorView&) = delete;
  MonitorView& operator=(const MonitorView&) = delete;

  std::atomic<bool> m_bRun{false};                // the monitor goes on while set
  std::atomic<std::thread*> m_pMonitor{nullptr};  // set while the monitor runs; it clears it last
  std::atomic<bool> m_bBusy{false};               // an update has the link; the monitor keeps off
  DeviceLink m_link;
  // Held by one monitor pass or one whole update: a discovery the monitor
  // began just before m_bBusy was set must finish before the update starts.
  std::mutex m_linkTurn;
  const MonitorTimings m_timings;

  // UI thread, after an update has cleared m_bBusy: the monitor, which may be
  // in the middle of a one-second search wait, looks at the link at once, so
  // that a controller the update found gets its keep-alives on time.
  void UpdateEnded() { m_events.Wake(); }
  // Monitor thread: the bus's events end its waits for as long as this lives.
  BusWatch WatchBus() { return BusWatch(m_bus, m_events); }
  // Monitor thread: waits `duration`, less if an event of `kind` comes while
  // no update has the link; true, and at once, if an update ended since the
  // last call.
  bool WaitUnlessUpdateEnded(std::chrono::milliseconds duration, HidEvent kind) {
    return m_events.Wait(duration, kind, [this] { return !m_bBusy; }) == DeviceEvents::End::Woken;
  }
  // Monitor thread, just before a pass that answers the events of `kind` so far.
  void EventsAnswered(HidEvent kind) { m_events.Take(kind); }

  // Window changes made from the monitor thread. They must reach the window
  // without waiting for the UI thread, which may be busy or waiting for us.
  virtual void MonitorSetDeviceText(const std::string& text) = 0;
  virtual void MonitorSetDeviceVersionText(const std::string& text) = 0;
  virtual void MonitorEnableUpdate(bool enabled) = 0;
  virtual void MonitorSetProgressPos(int pos) = 0;

 private:
  HidBus& m_bus;
  DeviceEvents m_events;
};

// The thread procedure. Returns 1 when m_bRun has been cleared.
int DeviceMonitor(MonitorView& dialog);

}  // namespace wzk
