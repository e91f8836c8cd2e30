#pragma once
// A bus in front of another whose ports wait at most `longest` for a read,
// whatever limit the caller asks for: the program's own reads (an update, an
// identification, the monitor's) then time out as quickly as a test needs,
// with everything else passed through unchanged.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "device/hid_bus.h"

namespace wzk::testing {

class ShortReadPort : public HidPort {
 public:
  ShortReadPort(std::unique_ptr<HidPort> port, std::chrono::milliseconds longest)
      : m_port(std::move(port)), m_longest(longest) {}
  bool GetAttributes(std::uint16_t& vendorId, std::uint16_t& productId) override {
    return m_port->GetAttributes(vendorId, productId);
  }
  TransferResult Write(const Report& report) override { return m_port->Write(report); }
  TransferResult Read(Report& report, std::chrono::milliseconds limit) override {
    return m_port->Read(report, std::min(limit, m_longest));
  }

 private:
  std::unique_ptr<HidPort> m_port;
  std::chrono::milliseconds m_longest;
};

// Wraps `port` (nullptr stays nullptr).
inline std::unique_ptr<HidPort> ShortenReads(std::unique_ptr<HidPort> port, std::chrono::milliseconds longest) {
  if (!port) return port;
  return std::make_unique<ShortReadPort>(std::move(port), longest);
}

class ShortReads : public HidBus {
 public:
  // `bus` must outlive this one.
  ShortReads(HidBus& bus, std::chrono::milliseconds longest) : m_bus(bus), m_longest(longest) {}
  void EachMatch(std::uint16_t vendorId, std::uint16_t productId, const MatchVisitor& take) override {
    m_bus.EachMatch(vendorId, productId, [&](const std::string& path, std::unique_ptr<HidPort>& port) {
      std::unique_ptr<HidPort> shortened = ShortenReads(std::move(port), m_longest);
      return take(path, shortened);
    });
  }
  bool Watch(HidEventHandler onEvent) override { return m_bus.Watch(std::move(onEvent)); }
  void StopWatching() override { m_bus.StopWatching(); }

 private:
  HidBus& m_bus;
  std::chrono::milliseconds m_longest;
};

}  // namespace wzk::testing
