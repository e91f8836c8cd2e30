#pragma once
// The layout of every HID report the controller's loader understands, for both
// sides: the host's requests and the loader's replies are written and read
// here, and this is the only place in the program that knows a byte offset of
// them.
//
// A report is 65 bytes: byte 0 is the HID report ID (always 0x00, the device
// uses no numbered reports) and bytes 1-64 are the report proper. All byte
// numbers here count from the report ID, so "byte 5" is the fifth byte after it.
//
// Setters write only the bytes they name. Every other byte keeps what the
// previous report left there: the link reuses one output buffer and never
// clears it, and the loader is known to accept the leftovers (a write request
// carries the tail of the block's last data report in bytes 5-64).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "device/controller_model.h"

namespace wzk {

// The controller's USB IDs: its loader is the HID interface that carries them.
inline constexpr std::uint16_t VENDOR_ID = MODEL.vendorId;
inline constexpr std::uint16_t PRODUCT_ID = MODEL.productId;

inline constexpr std::size_t REPORT_SIZE = 65;
using Report = std::array<std::uint8_t, REPORT_SIZE>;  // byte 0 is the report ID, always 0

enum Command : std::uint8_t {
  CMD_VERSION_READ = 0xE1,   // reply: marker in bytes 5-6, major/minor in 7-8
  CMD_KEEP_ALIVE = 0xE2,     // no reply
  CMD_ROM_ERASE = 0xE3,      // address in 5-8, block *index* in 9; one reply
  CMD_ROM_WRITE = 0xE4,      // header only; one reply
  CMD_CHECKSUM_READ = 0xE5,  // address in 5-8, block *count* in 9; checksum in reply 5-8
};

// Flash geometry of the application area the loader rewrites.
inline constexpr std::uint32_t APP_AREA_START = MODEL.appAreaStart;  // address of block 0
inline constexpr std::uint32_t BLOCK_SIZE = MODEL.blockSize;         // bytes per erase/write block
inline constexpr std::uint32_t BLOCK_COUNT = MODEL.blockCount;       // blocks 0-55, up to 0x10000
inline constexpr std::uint32_t CHUNK_SIZE = MODEL.chunkSize;         // image bytes per data report
inline constexpr std::uint32_t CHUNKS_PER_BLOCK = BLOCK_SIZE / CHUNK_SIZE;  // 16
inline constexpr std::uint32_t IMAGE_SIZE = BLOCK_SIZE * BLOCK_COUNT;       // 57,344

// What a loader puts in bytes 5-6 of its version reply; anything else on the
// controller's IDs is some other firmware.
inline constexpr std::uint16_t LOADER_REPLY_MARKER = 0x0016;

constexpr std::uint32_t BlockAddress(std::uint32_t block) {
  return APP_AREA_START + block * BLOCK_SIZE;
}

// Writers of an output report (the host's requests).
// Byte 0 <- 0x00, bytes 1-4 <- A5, code, 5A, ~code.
void SetCommand(Report& report, Command code);
// Bytes 5-8 <- address, little-endian: the block of an erase, the start of a checksum request.
void SetAddress(Report& report, std::uint32_t address);
// Byte 9 of an erase: the block's index in the application area (0 at 0x2000).
void SetBlockIndex(Report& report, std::uint8_t index);
// Byte 9 of a checksum request: how many blocks from the address it covers.
// The same byte as the erase's index, but a count: 1 for one block, 56 for all.
void SetBlockCount(Report& report, std::uint8_t count);
// Bytes 1-64 <- 64 image bytes, unchanged. A data report has no header.
void SetData(Report& report, std::span<const std::uint8_t, CHUNK_SIZE> bytes);

// Readers of an output report, as the loader (here: the simulated one) takes it.
// The command whose header fills bytes 1-4, or nothing when they are not the
// header of one of the five commands: then it is a data report.
std::optional<Command> RequestCommand(const Report& request);
std::uint32_t RequestAddress(const Report& request);    // bytes 5-8, little-endian
std::uint8_t RequestBlockIndex(const Report& request);  // byte 9 of an erase
std::uint8_t RequestBlockCount(const Report& request);  // byte 9 of a checksum request
std::span<const std::uint8_t, CHUNK_SIZE> RequestData(const Report& request);  // bytes 1-64

// Writers of an input report, for a loader's replies. Like the setters above
// they write only the bytes they name.
void SetReplyMarker(Report& reply, std::uint16_t marker);      // bytes 5-6, high byte first
void SetReplyVersion(Report& reply, std::uint32_t version);    // bytes 7-8: major, minor
void SetReplyChecksum(Report& reply, std::uint32_t checksum);  // bytes 5-8, little-endian

// Readers of an input report.
std::uint16_t ReplyMarker(const Report& reply);     // byte 5 * 256 + byte 6
std::uint32_t ReplyVersion(const Report& reply);    // byte 7 * 256 + byte 8
std::uint32_t ReplyChecksum(const Report& reply);   // bytes 5-8, little-endian

// "V%X.%02X" of (version >> 8) and (version & 0xFF): 0x0223 -> "V2.23".
std::string VersionText(std::uint32_t version);

}  // namespace wzk
