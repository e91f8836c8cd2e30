// What the hidapi bus takes from Linux beside hidapi: whether a hidraw node
// refuses this user, and udev's word on hidraw nodes coming and going.
#include <unistd.h>

#include <cerrno>

#include "device/hid_bus_hidapi.h"
#include "device/hid_events_linux.h"

namespace wzk {

bool HidapiNodes::Refused(const std::string& path) {
  return access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

std::unique_ptr<HidNodeEvents> HidNodeEvents::Start(HidEventHandler onEvent) {
  return HidrawEvents::Start(std::move(onEvent));
}

}  // namespace wzk
