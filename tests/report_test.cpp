// The bytes the controller sees: command headers, parameters, stale leftovers
// of the never-cleared buffer, and the readers of its replies; and the same
// bytes from the loader's side, as the simulated one reads requests and writes
// replies.
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "device/report.h"

namespace wzk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Both ends count, so Slice(r, 1, 4) yields four bytes: the + 1 turns the last index into the
// past-the-end iterator. `to` may be 64 at most, the last index of a report, and `from` must not
// lie past it.
Bytes Slice(const Report& r, std::size_t from, std::size_t to) {  // bytes from..to inclusive
  return Bytes(r.begin() + static_cast<std::ptrdiff_t>(from), r.begin() + static_cast<std::ptrdiff_t>(to) + 1);
}

TEST(ReportTest, CommandHeaders) {
  // Each header is two pairs that add up to 0xFF: 0xA5 with 0x5A, and the code with its
  // complement, as 0xE1 + 0x1E for the version request. `word` is the same four bytes read with
  // byte 1 lowest.
  const struct { Command code; Bytes header; std::uint32_t word; } cases[] = {
      {CMD_VERSION_READ, {0xA5, 0xE1, 0x5A, 0x1E}, 0x1E5AE1A5},
      {CMD_KEEP_ALIVE, {0xA5, 0xE2, 0x5A, 0x1D}, 0x1D5AE2A5},
      {CMD_ROM_ERASE, {0xA5, 0xE3, 0x5A, 0x1C}, 0x1C5AE3A5},
      {CMD_ROM_WRITE, {0xA5, 0xE4, 0x5A, 0x1B}, 0x1B5AE4A5},
      {CMD_CHECKSUM_READ, {0xA5, 0xE5, 0x5A, 0x1A}, 0x1A5AE5A5},
  };
  for (const auto& c : cases) {
    Report r;
    // 0x77 stands in no header, so a byte that SetCommand skips or writes too far shows. Byte 0
    // must turn from 0x77 to 0, so the command writer sets the report ID as well.
    r.fill(0x77);
    SetCommand(r, c.code);
    EXPECT_EQ(r[0], 0x00);
    EXPECT_EQ(Slice(r, 1, 4), c.header) << std::hex << int{c.code};
    // Widening before the shifts keeps the arithmetic unsigned up to bit 31. For the version
    // request it gives 0xA5 | 0xE100 | 0x5A0000 | 0x1E000000 = 0x1E5AE1A5.
    const std::uint32_t word = std::uint32_t{r[1]} | std::uint32_t{r[2]} << 8 | std::uint32_t{r[3]} << 16 |
                               std::uint32_t{r[4]} << 24;
    EXPECT_EQ(word, c.word);
    EXPECT_EQ(Slice(r, 5, 64), Bytes(60, 0x77)) << "a header must leave the rest alone";
  }
}

TEST(ReportTest, EraseAndChecksumParameters) {
  // Bytes 5-8 hold the address, low byte first, and byte 9 the block value. Blocks are 0x400 bytes
  // from 0x2000 on, so block 55 starts at 0x2000 + 55 * 0x400 = 0xFC00, which is stored as 00 FC
  // 00 00.
  const struct { Command code; std::uint32_t address; std::uint8_t block; Bytes expected; } cases[] = {
      {CMD_ROM_ERASE, BlockAddress(0), 0, {0x00, 0x20, 0x00, 0x00, 0x00}},
      {CMD_ROM_ERASE, BlockAddress(55), 55, {0x00, 0xFC, 0x00, 0x00, 0x37}},
      {CMD_CHECKSUM_READ, BlockAddress(55), 1, {0x00, 0xFC, 0x00, 0x00, 0x01}},
      {CMD_CHECKSUM_READ, APP_AREA_START, BLOCK_COUNT, {0x00, 0x20, 0x00, 0x00, 0x38}},
  };
  for (const auto& c : cases) {
    Report r{};
    SetCommand(r, c.code);
    SetAddress(r, c.address);
    // Both setters write byte 9; the command decides its meaning. An erase names one block by
    // index, 0 to 55, while a checksum request counts blocks from its address, up to 56 (0x38) for
    // the whole area.
    if (c.code == CMD_ROM_ERASE) SetBlockIndex(r, c.block);
    else SetBlockCount(r, c.block);
    EXPECT_EQ(Slice(r, 5, 9), c.expected) << std::hex << c.address;
  }
  // The last block ends exactly at 64 KiB, so the end address no longer fits in 16 bits.
  EXPECT_EQ(BlockAddress(55) + BLOCK_SIZE, 0x10000u);
}

TEST(ReportTest, DataReportCarriesChunkUnchangedAndLeavesStaleBytesForTheNextCommand) {
  Report r{};
  std::array<std::uint8_t, CHUNK_SIZE> chunk;
  // The 64 values run from 0xC0 to 0xFF without wrapping, so each is distinct and a shifted or
  // swapped byte shows.
  std::iota(chunk.begin(), chunk.end(), std::uint8_t{0xC0});
  SetData(r, chunk);
  EXPECT_EQ(r[0], 0x00);
  EXPECT_EQ(Slice(r, 1, 64), Bytes(chunk.begin(), chunk.end()));

  // A write request after a data report carries that report's bytes 5-64.
  std::array<std::uint8_t, CHUNK_SIZE> ff;
  ff.fill(0xFF);
  SetData(r, ff);
  // The header replaces only the first four data bytes; the other 60 go out again with the write
  // request.
  SetCommand(r, CMD_ROM_WRITE);
  EXPECT_EQ(Slice(r, 5, 64), Bytes(60, 0xFF));
  // So do a version request and a keep-alive after an erase: the address and index stay.
  SetCommand(r, CMD_ROM_ERASE);
  // Block 3 starts at 0x2000 + 3 * 0x400 = 0x2C00, hence 00 2C 00 00 and then index 03 below.
  SetAddress(r, BlockAddress(3));
  SetBlockIndex(r, 3);
  // One report serves both commands in turn, so the second also proves that the first left the
  // tail alone. Bytes 10-64 still hold 0xFF from the data report, three commands back by the end.
  for (Command code : {CMD_VERSION_READ, CMD_KEEP_ALIVE}) {
    SetCommand(r, code);
    EXPECT_EQ(Slice(r, 5, 9), (Bytes{0x00, 0x2C, 0x00, 0x00, 0x03}));
    EXPECT_EQ(Slice(r, 10, 64), Bytes(55, 0xFF));
  }
}

// The leftover rule: a field's writer touches its own bytes and no other.
TEST(ReportTest, EveryWriterWritesOnlyTheBytesItNames) {
  std::array<std::uint8_t, CHUNK_SIZE> chunk;
  std::iota(chunk.begin(), chunk.end(), std::uint8_t{1});
  // The ranges are inclusive. The command's starts at 0 because it sets the report ID, whereas the
  // data's starts at 1: SetData leaves byte 0 as it finds it, so the ID must be 0 already when a
  // data report is sent.
  const struct { const char* name; std::function<void(Report&)> write; std::size_t from, to; } cases[] = {
      {"command", [](Report& r) { SetCommand(r, CMD_ROM_ERASE); }, 0, 4},
      {"address", [](Report& r) { SetAddress(r, 0x12345678); }, 5, 8},
      {"block index", [](Report& r) { SetBlockIndex(r, 55); }, 9, 9},
      {"block count", [](Report& r) { SetBlockCount(r, 1); }, 9, 9},
      {"data", [&](Report& r) { SetData(r, chunk); }, 1, 64},
      {"reply marker", [](Report& r) { SetReplyMarker(r, 0x0016); }, 5, 6},
      {"reply version", [](Report& r) { SetReplyVersion(r, 0x0223); }, 7, 8},
      {"reply checksum", [](Report& r) { SetReplyChecksum(r, 0x0035C446); }, 5, 8},
  };
  for (const auto& c : cases) {
    Report r;
    r.fill(0xEE);  // in no field's written value above
    c.write(r);
    for (std::size_t i = 0; i < REPORT_SIZE; ++i) {
      // Checked in both directions: a byte inside the range that keeps the fill was missed, and
      // one outside that lost it was overwritten.
      if (i >= c.from && i <= c.to) EXPECT_NE(r[i], 0xEE) << c.name << ": byte " << i << " not written";
      else EXPECT_EQ(r[i], 0xEE) << c.name << ": byte " << i << " changed";
    }
  }
}

// What the loader takes from a request, read from literal bytes.
TEST(ReportTest, RequestReaders) {
  // A command is recognised only if all four header bytes fit: 0xE3 with 0x1D fails, as the pair
  // makes 0x100, and 0xE6 with 0x19 is well paired but is no command. The address and block
  // readers don't look at the header, so the data row still yields 0x88776655 and 0x99.
  const struct { const char* name; Bytes bytes1to9; std::optional<Command> command; std::uint32_t address;
                 std::uint8_t block; } cases[] = {
      {"erase of block 55", {0xA5, 0xE3, 0x5A, 0x1C, 0x00, 0xFC, 0x00, 0x00, 0x37}, CMD_ROM_ERASE, 0xFC00, 55},
      {"whole-area checksum", {0xA5, 0xE5, 0x5A, 0x1A, 0x00, 0x20, 0x00, 0x00, 0x38}, CMD_CHECKSUM_READ, 0x2000, 56},
      {"keep-alive", {0xA5, 0xE2, 0x5A, 0x1D, 0x78, 0x56, 0x34, 0x12, 0x09}, CMD_KEEP_ALIVE, 0x12345678, 9},
      {"version request", {0xA5, 0xE1, 0x5A, 0x1E, 0, 0, 0, 0, 0}, CMD_VERSION_READ, 0, 0},
      {"write request", {0xA5, 0xE4, 0x5A, 0x1B, 0, 0, 0, 0, 0}, CMD_ROM_WRITE, 0, 0},
      {"complement wrong", {0xA5, 0xE3, 0x5A, 0x1D, 0, 0, 0, 0, 0}, std::nullopt, 0, 0},
      {"first byte wrong", {0xA4, 0xE3, 0x5A, 0x1C, 0, 0, 0, 0, 0}, std::nullopt, 0, 0},
      {"third byte wrong", {0xA5, 0xE3, 0x5B, 0x1C, 0, 0, 0, 0, 0}, std::nullopt, 0, 0},
      {"a header of no command", {0xA5, 0xE6, 0x5A, 0x19, 0, 0, 0, 0, 0}, std::nullopt, 0, 0},
      {"below the commands", {0xA5, 0xE0, 0x5A, 0x1F, 0, 0, 0, 0, 0}, std::nullopt, 0, 0},
      {"data", {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99}, std::nullopt, 0x88776655, 0x99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Report r{};
    // Byte 0 is the report ID, so the nine literal bytes start at index 1.
    std::copy(c.bytes1to9.begin(), c.bytes1to9.end(), r.begin() + 1);
    EXPECT_EQ(RequestCommand(r), c.command);
    EXPECT_EQ(RequestAddress(r), c.address);
    EXPECT_EQ(RequestBlockIndex(r), c.block);
    EXPECT_EQ(RequestBlockCount(r), c.block);
  }
  Report data{};
  // 65 distinct values, 0x40 to 0x80: reading from the report ID instead of byte 1 would start
  // with 0x40 rather than 0x41.
  std::iota(data.begin(), data.end(), std::uint8_t{0x40});
  const auto taken = RequestData(data);
  EXPECT_EQ(Bytes(taken.begin(), taken.end()), Slice(data, 1, 64)) << "a data report's 64 bytes follow the report ID";
}

// A loader's replies, written to literal bytes.
TEST(ReportTest, ReplyWriters) {
  Report r{};
  SetReplyMarker(r, LOADER_REPLY_MARKER);
  SetReplyVersion(r, 0x0223);
  // Marker and version go high byte first, unlike the address and the checksum, which go low byte
  // first.
  EXPECT_EQ(Slice(r, 5, 8), (Bytes{0x00, 0x16, 0x02, 0x23}));
  SetReplyVersion(r, 0x0A05);
  EXPECT_EQ(Slice(r, 7, 8), (Bytes{0x0A, 0x05}));
  // The checksum takes bytes 5-8, the same ones as marker and version, so a reply can carry either
  // but not both.
  SetReplyChecksum(r, 0x00011578);
  EXPECT_EQ(Slice(r, 5, 8), (Bytes{0x78, 0x15, 0x01, 0x00}));
}

TEST(ReportTest, ReplyReaders) {
  Report r{};
  r[5] = 0x78; r[6] = 0x15; r[7] = 0x01; r[8] = 0x00;
  EXPECT_EQ(ReplyChecksum(r), 0x00011578u);
  // The same four positions read as two big-endian pairs: 00 16 is the marker, 02 23 the version.
  r[5] = 0x00; r[6] = 0x16; r[7] = 0x02; r[8] = 0x23;
  EXPECT_EQ(ReplyMarker(r), 0x0016);
  EXPECT_EQ(ReplyVersion(r), 0x0223u);
  r[5] = 0xFF; r[6] = 0xFF; r[7] = 0xFF; r[8] = 0xFF;
  EXPECT_EQ(ReplyChecksum(r), 0xFFFFFFFFu) << "unsigned, no sign extension";
}

TEST(ReportTest, VersionText) {
  // The version's bytes are printed in hex: the high one without a leading zero, the low one with
  // two digits, so 0x0A05 becomes VA.05 and not V10.5.
  const struct { std::uint32_t version; const char* text; } cases[] = {
      {0x0223, "V2.23"}, {0x0A05, "VA.05"}, {0x0000, "V0.00"}, {0xFFFF, "VFF.FF"}, {0x0300, "V3.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(VersionText(c.version), c.text);
}

}  // namespace
}  // namespace wzk
