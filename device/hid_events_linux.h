#pragma once
// Hidraw nodes coming and going, as udev tells of them once it has applied
// its rules: by then an arrived node has the access the seat's rules give it,
// so the search that the event starts can open it. Events straight from the
// kernel would come before that and find the node still root's.

#include <memory>
#include <string>
#include <thread>

#include "device/hid_bus.h"
#include "device/hid_bus_hidapi.h"

struct udev;
struct udev_monitor;

namespace wzk {

// Where udevd keeps its control socket while it runs. Without udevd (a
// container, an initramfs) nothing would ever come from udev's side, and
// libudev itself refuses such a monitor there.
inline constexpr const char* UDEV_CONTROL = "/run/udev/control";

bool UdevRunning();

// The hidapi bus's HidNodeEvents on Linux.
class HidrawEvents : public HidNodeEvents {
 public:
  // Starts telling `onEvent` of each hidraw node added (Arrived) or removed
  // (Removed), on a thread of its own. nullptr where udev is not running
  // (`udevRunning` false) or its monitor can't be made; then nothing is told.
  static std::unique_ptr<HidrawEvents> Start(HidEventHandler onEvent, bool udevRunning = UdevRunning());
  // Stops the thread: once this returns, `onEvent` is not called again.
  ~HidrawEvents() override;
  HidrawEvents(const HidrawEvents&) = delete;
  HidrawEvents& operator=(const HidrawEvents&) = delete;

 private:
  HidrawEvents(udev* context, udev_monitor* monitor, int wakeRead, int wakeWrite, HidEventHandler onEvent);
  void Run();

  udev* m_udev;
  udev_monitor* m_monitor;
  int m_wakeRead;   // readable once the destructor wants the thread to end
  int m_wakeWrite;
  HidEventHandler m_onEvent;
  std::thread m_thread;
};

}  // namespace wzk
