#pragma once
// The two ways a HidBus can search for a device by its IDs.
//
// Index by index: the system lists the interfaces afresh for every index, and
// each listed interface is opened to read its attributes. This is the form
// for a listing that carries no IDs.
//
// One listing: the system lists only the interfaces that carry the IDs (as
// hidapi does from sysfs, and SetupAPI from each interface's hardware IDs,
// without opening anything), and only those are opened. Nothing else on the
// bus is touched, however many devices it has.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/hid_bus.h"

namespace wzk {

class IndexedInterfaces {
 public:
  virtual ~IndexedInterfaces() = default;
  // Lists afresh and gives the path of interface `index`; nullopt ends a
  // search (no such index, or its path can't be fetched).
  virtual std::optional<std::string> InterfacePath(std::uint32_t index) = 0;
  // Shared read/write; nullptr when it can't be opened.
  virtual std::unique_ptr<HidPort> Open(const std::string& path) = 0;
};

// Opens interface 0, 1, 2, ... and hands those whose attributes match to
// `take` until it keeps one.
void SearchEachIndex(IndexedInterfaces& interfaces, std::uint16_t vendorId, std::uint16_t productId,
                     const MatchVisitor& take);

struct ListedInterface {
  std::string path;
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
};

class InterfaceListing {
 public:
  virtual ~InterfaceListing() = default;
  // One enumeration of the present interfaces listed with these IDs, in the
  // system's order.
  virtual std::vector<ListedInterface> List(std::uint16_t vendorId, std::uint16_t productId) = 0;
  // Shared read/write; nullptr when it can't be opened.
  virtual std::unique_ptr<HidPort> Open(const ListedInterface& listed) = 0;
};

// Lists once and opens the listed interfaces in order, each at most once,
// handing those whose attributes match to `take` until it keeps one (the
// listing is only what the system said a moment ago: a node can change hands
// before it is opened). `unopenable` is told of each listed interface that
// could not be opened.
void SearchListing(InterfaceListing& listing, std::uint16_t vendorId, std::uint16_t productId,
                   const MatchVisitor& take,
                   const std::function<void(const ListedInterface&)>& unopenable = {});

}  // namespace wzk
