#pragma once
// The controller's loader as the utility sees it: answers the five commands,
// keeps 56 KiB of application flash, deciphers the image bytes it is sent and
// reports checksums over what it wrote. It also counts erases and writes per
// block and notes every departure from the protocol as misuse.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/sim_device.h"

namespace wzk::sim {

class SimLoader : public SimDevice {
 public:
  // Starts with application firmware of `version` stamped in otherwise erased flash.
  explicit SimLoader(std::uint32_t version, std::string path = "sim:wzk6804-loader");

  std::vector<std::uint8_t> Flash() const;  // plain application area, 57,344 bytes
  int Erases(std::uint32_t block) const;
  int Programs(std::uint32_t block) const;

 protected:
  void Receive(const Report& report) override;
  bool InExchange() const override { return m_receiving; }
  void Reset() override;

 private:
  void Reply(Command code, std::uint32_t value = 0);
  void Erase(const Report& report);
  void Program();
  std::uint32_t Checksum(const Report& report);
  std::uint32_t StampedVersion() const;

  std::array<std::uint8_t, IMAGE_SIZE> m_flash{};
  std::array<int, BLOCK_COUNT> m_erases{};
  std::array<int, BLOCK_COUNT> m_programs{};
  bool m_receiving = false;
  std::uint32_t m_block = 0;
  std::vector<std::uint8_t> m_received;
};

// Firmware on the controller's IDs that is not the loader: it answers the
// version request with another marker and nothing else.
class SimOtherFirmware : public SimDevice {
 public:
  explicit SimOtherFirmware(std::string path = "sim:wzk6804-other");

 protected:
  void Receive(const Report& report) override;
};

}  // namespace wzk::sim
