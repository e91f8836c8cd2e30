/*
 * Writes and reads the fields of a report at fixed offsets and keeps no state of its own. Request
 * setters and reply readers serve the host, the other functions the loader's side. SetCommand and
 * the parameter setters touch separate bytes, so their order is free, but SetData covers the
 * header and parameters too, and a command must be set anew after it. Addresses and checksums go
 * lowest byte first, marker and version highest byte first.
 */
#include "device/report.h"

#include <algorithm>
#include <cstdio>

namespace wzk {
namespace {

// Where the fields lie, counted from the report ID.
constexpr std::size_t HEADER = 1;        // bytes 1-4: A5, code, 5A, ~code
constexpr std::size_t PARAMETER = 5;     // bytes 5-8: address of a request, marker or checksum of a reply
constexpr std::size_t BLOCK_BYTE = 9;    // byte 9: block index of an erase, block count of a checksum request
constexpr std::size_t VERSION = 7;       // bytes 7-8 of a version reply: major, minor
constexpr std::size_t DATA = 1;          // bytes 1-64 of a data report
constexpr std::uint8_t HEADER_LEAD = 0xA5;
constexpr std::uint8_t HEADER_MIDDLE = 0x5A;

// The address 0x2000 written at byte 5 gives 00 20 00 00 in bytes 5-8.
void PutLittleEndian32(Report& report, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) report[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t LittleEndian32(const Report& report, std::size_t at) {
  std::uint32_t value = 0;
  // Starts with the highest byte. The test comes before the decrement, so the body sees 3, 2, 1, 0
  // and the unsigned index never wraps inside it.
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | report[at + i];
  return value;
}

// Bits above the low 16 are dropped: 0x12345 is stored as 23 45.
void PutBigEndian16(Report& report, std::size_t at, std::uint32_t value) {
  report[at] = static_cast<std::uint8_t>(value >> 8);
  report[at + 1] = static_cast<std::uint8_t>(value);
}

std::uint32_t BigEndian16(const Report& report, std::size_t at) {
  return static_cast<std::uint32_t>(report[at]) * 256 + report[at + 1];
}

}  // namespace

void SetCommand(Report& report, Command code) {
  report[0] = 0x00;
  report[HEADER] = HEADER_LEAD;
  report[HEADER + 1] = code;
  report[HEADER + 2] = HEADER_MIDDLE;
  report[HEADER + 3] = static_cast<std::uint8_t>(code ^ 0xFF);
}

void SetAddress(Report& report, std::uint32_t address) { PutLittleEndian32(report, PARAMETER, address); }

void SetBlockIndex(Report& report, std::uint8_t index) { report[BLOCK_BYTE] = index; }

void SetBlockCount(Report& report, std::uint8_t count) { report[BLOCK_BYTE] = count; }

void SetData(Report& report, std::span<const std::uint8_t, CHUNK_SIZE> bytes) {
  std::copy(bytes.begin(), bytes.end(), report.begin() + DATA);
}

std::optional<Command> RequestCommand(const Report& request) {
  const std::uint8_t code = request[HEADER + 1];
  // All four header bytes must fit together, as in A5 E1 5A 1E, because a data report may hold any
  // values in the same place.
  if (request[HEADER] != HEADER_LEAD || request[HEADER + 2] != HEADER_MIDDLE ||
      request[HEADER + 3] != static_cast<std::uint8_t>(code ^ 0xFF))
    return std::nullopt;
  // Relies on the command codes running from E1 to E5 without a gap; a command added outside that
  // range would be taken for a data report.
  if (code < CMD_VERSION_READ || code > CMD_CHECKSUM_READ) return std::nullopt;
  return static_cast<Command>(code);
}

std::uint32_t RequestAddress(const Report& request) { return LittleEndian32(request, PARAMETER); }

std::uint8_t RequestBlockIndex(const Report& request) { return request[BLOCK_BYTE]; }

std::uint8_t RequestBlockCount(const Report& request) { return request[BLOCK_BYTE]; }

std::span<const std::uint8_t, CHUNK_SIZE> RequestData(const Report& request) {
  return std::span<const std::uint8_t, CHUNK_SIZE>(request.data() + DATA, CHUNK_SIZE);
}

void SetReplyMarker(Report& reply, std::uint16_t marker) { PutBigEndian16(reply, PARAMETER, marker); }

void SetReplyVersion(Report& reply, std::uint32_t version) { PutBigEndian16(reply, VERSION, version); }

// Fills the same bytes as marker and version together, so a reply can carry either those two or a
// checksum.
void SetReplyChecksum(Report& reply, std::uint32_t checksum) { PutLittleEndian32(reply, PARAMETER, checksum); }

std::uint16_t ReplyMarker(const Report& reply) {
  return static_cast<std::uint16_t>(BigEndian16(reply, PARAMETER));
}

std::uint32_t ReplyVersion(const Report& reply) { return BigEndian16(reply, VERSION); }

std::uint32_t ReplyChecksum(const Report& reply) { return LittleEndian32(reply, PARAMETER); }

std::string VersionText(std::uint32_t version) {
  char text[16];  // "V" + up to 6 hex digits + "." + 2 digits + NUL fits easily
  // The minor part is padded to two digits, so 0x0105 reads V1.05 and not V1.5.
  std::snprintf(text, sizeof text, "V%X.%02X", static_cast<unsigned>(version >> 8),
                static_cast<unsigned>(version & 0xFF));
  return text;
}

}  // namespace wzk
