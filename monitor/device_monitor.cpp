#include "monitor/device_monitor.h"

#include <utility>

#include "device/identification.h"

namespace wzk {
namespace {

void Search(MonitorView& d) {
  if (!d.m_link.FindDevice()) return;
  if (IdentifyDevice(d.m_link)) {
    d.MonitorSetDeviceText(DEVICE_NAME);
    d.MonitorSetDeviceVersionText(VersionText(g_deviceVersion));
    d.MonitorEnableUpdate(true);
  } else {
    // Held all the same: it gets keep-alives, and its removal clears the window.
    d.MonitorSetDeviceText(UNKNOWN_DEVICE);
  }
}

void KeepAliveOrClear(MonitorView& d) {
  if (KeepAlive(d.m_link)) return;
  d.m_link.CloseDevice();
  d.MonitorSetDeviceText("");
  d.MonitorSetDeviceVersionText("");
  d.MonitorEnableUpdate(false);
  d.MonitorSetProgressPos(0);
}

void Passes(MonitorView& d) {
  bool held = false;     // whether the link held a controller after the last pass
  bool skipped = false;  // whether the last pass left the link to an update
  while (d.m_bRun) {
    // After a skipped pass the link may hold a controller that the update
    // found, whatever it held before: look again at the keep-alive pace. An
    // update that ends during a wait ends the wait, so that a controller it
    // found gets its keep-alives on time even from the one-second search wait.
    // Something plugged in ends a search wait, something pulled out a
    // keep-alive wait: the pass that follows is what tells whether it was
    // the controller.
    const bool holding = held || skipped;
    if (d.WaitUnlessUpdateEnded(holding ? d.m_timings.keepAliveWait : d.m_timings.searchWait,
                                holding ? HidEvent::Removed : HidEvent::Arrived))
      skipped = true;
    // The Update handler holds the turn for a whole run; never wait for it.
    std::unique_lock turn(d.m_linkTurn, std::try_to_lock);
    if (!turn.owns_lock() || d.m_bBusy || !d.m_bRun) {
      skipped = true;
      continue;
    }
    // Go by what the link holds now, not by what it held before the update.
    const bool unsure = std::exchange(skipped, false);
    if (d.m_link.HoldsDevice()) {
      // Arrivals stay unanswered: after a replug the controller that came
      // back is searched for as soon as this keep-alive has failed.
      d.EventsAnswered(HidEvent::Removed);
      KeepAliveOrClear(d);
    } else if (unsure) {
      // The update left nothing held: search again at the search pace, the
      // full search wait from now, or sooner if something arrives.
      held = false;
      continue;
    } else {
      // Whatever went before this search is not what it finds.
      d.EventsAnswered(HidEvent::Arrived);
      d.EventsAnswered(HidEvent::Removed);
      Search(d);
    }
    held = d.m_link.HoldsDevice();
  }
}

}  // namespace

int DeviceMonitor(MonitorView& d) {
  {
    // Where the bus has no events, the clock alone paces the passes.
    const BusWatch watch = d.WatchBus();
    Passes(d);
  }  // the bus tells nobody from here on: the dialog may go once the flag below clears
  d.m_pMonitor = nullptr;
  return 1;
}

}  // namespace wzk
