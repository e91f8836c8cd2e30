#include "device/hid_events_linux.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace wzk {

bool UdevRunning() { return access(UDEV_CONTROL, F_OK) == 0; }

std::unique_ptr<HidrawEvents> HidrawEvents::Start(HidEventHandler onEvent, bool udevRunning) {
  if (!udevRunning) return nullptr;
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  // "udev": the events udevd sends on after its rules ran, not the kernel's.
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  int wake[2] = {-1, -1};
  if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0 || udev_monitor_get_fd(monitor) < 0 ||
      pipe2(wake, O_CLOEXEC) != 0) {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::unique_ptr<HidrawEvents>(new HidrawEvents(context, monitor, wake[0], wake[1], std::move(onEvent)));
}

HidrawEvents::HidrawEvents(udev* context, udev_monitor* monitor, int wakeRead, int wakeWrite,
                           HidEventHandler onEvent)
    : m_udev(context),
      m_monitor(monitor),
      m_wakeRead(wakeRead),
      m_wakeWrite(wakeWrite),
      m_onEvent(std::move(onEvent)),
      m_thread([this] { Run(); }) {}

HidrawEvents::~HidrawEvents() {
  const char stop = 1;
  while (write(m_wakeWrite, &stop, 1) < 0 && errno == EINTR) {
  }
  m_thread.join();
  close(m_wakeRead);
  close(m_wakeWrite);
  udev_monitor_unref(m_monitor);
  udev_unref(m_udev);
}

void HidrawEvents::Run() {
  pollfd fds[2] = {{udev_monitor_get_fd(m_monitor), POLLIN, 0}, {m_wakeRead, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;  // nothing more can be told; the clock still paces the passes
    }
    if (fds[1].revents != 0) return;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    // The socket doesn't block: each wake-up takes what has come, one at a time.
    for (;;) {
      errno = 0;
      udev_device* device = udev_monitor_receive_device(m_monitor);
      if (device == nullptr) {
        // The socket's buffer ran over and events were lost: the arrival or
        // the removal may be among them.
        if (errno == ENOBUFS) {
          m_onEvent(HidEvent::Arrived);
          m_onEvent(HidEvent::Removed);
          continue;
        }
        break;
      }
      const char* action = udev_device_get_action(device);
      if (action != nullptr && std::strcmp(action, "add") == 0)
        m_onEvent(HidEvent::Arrived);
      else if (action != nullptr && std::strcmp(action, "remove") == 0)
        m_onEvent(HidEvent::Removed);
      udev_device_unref(device);
    }
  }
}

}  // namespace wzk
