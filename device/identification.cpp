#include "device/identification.h"

namespace wzk {

std::atomic<std::uint32_t> g_deviceVersion{0};

bool IdentifyDevice(DeviceLink& link, bool* unwritable) {
  if (unwritable) *unwritable = false;
  const auto notWritten = [unwritable] {
    if (unwritable) *unwritable = true;
    return false;
  };
  SetCommand(link.Output(), CMD_VERSION_READ);
  if (!link.WriteReport()) return notWritten();
  // A device that stays silent would otherwise be shown as a controller whose
  // version is whatever the last one reported.
  if (!link.ReadReport()) return false;
  if (ReplyMarker(link.Input()) != LOADER_REPLY_MARKER) return false;
  g_deviceVersion = ReplyVersion(link.Input());

  // The loader expects the whole-area checksum request as part of being
  // identified; its reply carries nothing we use.
  Report& out = link.Output();
  SetCommand(out, CMD_CHECKSUM_READ);
  SetAddress(out, APP_AREA_START);
  SetBlockCount(out, static_cast<std::uint8_t>(BLOCK_COUNT));
  if (!link.WriteReport()) return notWritten();
  link.ReadReport();
  return true;
}

bool QueryVersion(DeviceLink& link, bool* answered) {
  SetCommand(link.Output(), CMD_VERSION_READ);
  if (!link.WriteReport()) return false;
  const bool replied = link.ReadReport();
  if (replied) g_deviceVersion = ReplyVersion(link.Input());
  if (answered) *answered = replied;
  return true;
}

bool KeepAlive(DeviceLink& link) {
  SetCommand(link.Output(), CMD_KEEP_ALIVE);
  return link.WriteReport();
}

}  // namespace wzk
