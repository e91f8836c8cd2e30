/*
 * Finds HID interfaces by vendor and product ID and offers each match to a visitor, which ends the
 * search by returning true. Both searches own the port they opened and pass it by reference, so a
 * visitor that wants it must move it out. The IDs are read from the open port itself, even where a
 * listing has already stated them.
 */
#include "device/hid_search.h"

namespace wzk {
namespace {

bool Matches(HidPort& port, std::uint16_t vendorId, std::uint16_t productId) {
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  return port.GetAttributes(vid, pid) && vid == vendorId && pid == productId;
}

}  // namespace

void SearchEachIndex(IndexedInterfaces& interfaces, std::uint16_t vendorId, std::uint16_t productId,
                     const MatchVisitor& take) {
  for (std::uint32_t index = 0;; ++index) {
    const std::optional<std::string> path = interfaces.InterfacePath(index);
    if (!path) return;
    std::unique_ptr<HidPort> port = interfaces.Open(*path);
    if (port && Matches(*port, vendorId, productId) && take(*path, port)) return;
    // Not ours, or not kept: the port closes as it goes out of scope.
  }
}

void SearchListing(InterfaceListing& listing, std::uint16_t vendorId, std::uint16_t productId,
                   const MatchVisitor& take,
                   const std::function<void(const ListedInterface&)>& unopenable) {
  for (const ListedInterface& listed : listing.List(vendorId, productId)) {
    // A listing that ignores the IDs asked for must not get the others opened.
    if (listed.vendorId != vendorId || listed.productId != productId) continue;
    std::unique_ptr<HidPort> port = listing.Open(listed);
    if (!port) {
      if (unopenable) unopenable(listed);
      continue;
    }
    if (Matches(*port, vendorId, productId) && take(listed.path, port)) return;
  }
}

std::unique_ptr<HidPort> HidBus::OpenFirst(std::uint16_t vendorId, std::uint16_t productId,
                                             std::string* path) {
  std::unique_ptr<HidPort> first;
  // Moving the port into `first` is what keeps it open once the search is over. Without a match
  // this visitor is not called: the result is null and `path` keeps its old value.
  EachMatch(vendorId, productId, [&](const std::string& found, std::unique_ptr<HidPort>& port) {
    first = std::move(port);
    if (path) *path = found;
    return true;
  });
  return first;
}

}  // namespace wzk
