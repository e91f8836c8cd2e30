#include "device/report.h"

#include <algorithm>
#include <cstdio>

namespace wzk {

void SetCommand(Report& report, Command code) {
  report[0] = 0x00;
  report[1] = 0xA5;
  report[2] = code;
  report[3] = 0x5A;
  report[4] = static_cast<std::uint8_t>(code ^ 0xFF);
}

void SetAddress(Report& report, std::uint32_t address) {
  for (std::size_t i = 0; i < 4; ++i) report[5 + i] = static_cast<std::uint8_t>(address >> (8 * i));
}

void SetBlockIndex(Report& report, std::uint8_t index) { report[9] = index; }

void SetBlockCount(Report& report, std::uint8_t count) { report[9] = count; }

void SetData(Report& report, std::span<const std::uint8_t, CHUNK_SIZE> bytes) {
  std::copy(bytes.begin(), bytes.end(), report.begin() + 1);
}

std::uint16_t ReplyMarker(const Report& reply) {
  return static_cast<std::uint16_t>(reply[5] * 256 + reply[6]);
}

std::uint32_t ReplyVersion(const Report& reply) {
  return static_cast<std::uint32_t>(reply[7]) * 256 + reply[8];
}

std::uint32_t ReplyChecksum(const Report& reply) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | reply[5 + i];
  return value;
}

std::string VersionText(std::uint32_t version) {
  char text[16];  // "V" + up to 6 hex digits + "." + 2 digits + NUL fits easily
  std::snprintf(text, sizeof text, "V%X.%02X", static_cast<unsigned>(version >> 8),
                static_cast<unsigned>(version & 0xFF));
  return text;
}

}  // namespace wzk
