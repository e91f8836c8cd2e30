#include "monitor/device_monitor.h"

#include "device/identification.h"

namespace wzk {
namespace {

void Search(MonitoredDialog& d) {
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

void KeepAlive(MonitoredDialog& d) {
  SetCommand(d.m_link.Output(), CMD_KEEP_ALIVE);
  if (d.m_link.WriteReport()) return;
  d.m_link.CloseDevice();
  d.MonitorSetDeviceText("");
  d.MonitorSetDeviceVersionText("");
  d.MonitorEnableUpdate(false);
  d.MonitorSetProgressPos(0);
}

}  // namespace

int DeviceMonitor(MonitoredDialog& d) {
  bool held = false;  // whether the link held a controller after the last pass
  while (d.m_bRun) {
    std::this_thread::sleep_for(held ? d.m_timings.keepAliveWait : d.m_timings.searchWait);
    // The Update handler holds the turn for a whole run; never wait for it.
    std::unique_lock turn(d.m_linkTurn, std::try_to_lock);
    if (!turn.owns_lock() || d.m_bBusy || !d.m_bRun) continue;
    // An update may have run during the wait and found the controller again,
    // or not: go by what the link holds now.
    if (d.m_link.HoldsDevice())
      KeepAlive(d);
    else
      Search(d);
    held = d.m_link.HoldsDevice();
  }
  d.m_pMonitor = nullptr;
  return 1;
}

}  // namespace wzk
