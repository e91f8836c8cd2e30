#pragma once
// The HID bus over hidapi, whose listing and open work alike on every system
// it serves; on Linux its hidraw backend, one /dev/hidraw node per interface.
// A search asks hidapi once for the nodes listed with the IDs sought (on
// Linux from sysfs), and opens only those: the keyboards, mice, headsets and
// security keys beside the controller are never opened, so a search once a
// second neither wakes them from USB suspend nor disturbs their own programs.
//
// What hidapi leaves to the system, whether a node that would not open
// refuses this user and word of nodes coming and going, is in the system's
// own file: hid_bus_hidapi_linux.cpp (access to /dev/hidraw*, udev's events).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/hid_bus.h"
#include "device/hid_search.h"

namespace wzk {

// What the bus needs of the system: the listing, the open, and whether a
// node that would not open refuses this user.
class HidNodes : public InterfaceListing {
 public:
  virtual bool Refused(const std::string& path) = 0;
};

// The nodes as hidapi lists and opens them.
class HidapiNodes : public HidNodes {
 public:
  HidapiNodes();
  // hid_enumerate(vendorId, productId); 0 matches any, as in hidapi.
  std::vector<ListedInterface> List(std::uint16_t vendorId, std::uint16_t productId) override;
  std::unique_ptr<HidPort> Open(const ListedInterface& listed) override;
  // Asked after the open failed, of the node itself, because hidapi keeps
  // its reason only as text. The system's (hid_bus_hidapi_linux.cpp).
  bool Refused(const std::string& path) override;
};

// The system's word on nodes added and removed, any node, for as long as it
// lives: once destroyed, nobody is told.
class HidNodeEvents {
 public:
  virtual ~HidNodeEvents() = default;
  // Starts telling `onEvent` of each node added (Arrived) or removed
  // (Removed), on a thread of its own; nullptr where the system can't say
  // right now. The system's (hid_bus_hidapi_linux.cpp: udev's events).
  static std::unique_ptr<HidNodeEvents> Start(HidEventHandler onEvent);
};

// How one search of the bus ended: enough to tell a controller that is not
// there from one this user may not open.
struct HidapiSearch {
  std::uint64_t number = 0;  // searches ended so far, this one included; 0: none yet
  bool found = false;        // a node with the IDs sought was opened and kept
  // The nodes listed with the IDs sought that refused this user (on Linux
  // EACCES: no udev rule giving the seat access, or not replugged since it
  // was installed), in the order they were tried. Kept even when a later
  // node was taken.
  std::vector<std::string> refused;
};

using SearchEnded = std::function<void(const HidapiSearch&)>;

class HidapiHidBus : public HidBus {
 public:
  HidapiHidBus();
  // Over other nodes than hidapi's; `nodes` must outlive the bus.
  explicit HidapiHidBus(HidNodes& nodes);
  ~HidapiHidBus() override;
  HidapiHidBus(const HidapiHidBus&) = delete;
  HidapiHidBus& operator=(const HidapiHidBus&) = delete;

  // One enumeration of the IDs; the listed nodes are opened in hidapi's order
  // until one reads them. As it ends, the outcome is recorded and told.
  void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) override;

  // The system's word on nodes added and removed (HidNodeEvents), any node: a
  // new one is searched for by its IDs like any other. False where the system
  // can't say (on Linux: where udev isn't running).
  bool Watch(HidEventHandler onEvent) override;
  void StopWatching() override;

  // The search that ended last; any thread.
  HidapiSearch LastSearch() const;
  // `told` gets each search's outcome as it ends, on the thread that searched,
  // before EachMatch returns; it must not wait for another thread that may
  // search. Any thread; {} tells nobody. Once this returns, the one replaced
  // is not called again.
  void TellSearchEnded(SearchEnded told);

 private:
  std::unique_ptr<HidapiNodes> m_hidapi;  // when the bus is over hidapi's nodes
  HidNodes& m_nodes;
  mutable std::mutex m_lastMutex;
  HidapiSearch m_last;
  std::mutex m_toldMutex;  // held while `m_told` runs, so that replacing it waits for that
  SearchEnded m_told;
  std::unique_ptr<HidNodeEvents> m_events;  // while watching
};

}  // namespace wzk
