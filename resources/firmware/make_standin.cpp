// Makes the stand-in development image: firmware-like bytes enciphered the way
// the simulated loader deciphers them, and the table of checksums that loader
// reports once each block is written. The real image is a build input that
// comes with the controller's firmware; this one only exists so that the
// utility can be built, tested and demonstrated without it.
//
//   make_standin <output folder>    writes image.bin and checksums.txt
//
// The output is the same on every run: commit it, and rerun after changing
// anything here or in the simulated loader's cipher.

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "device/report.h"
#include "sim/loader_cipher.h"

namespace {

using wzk::BLOCK_COUNT;
using wzk::BLOCK_SIZE;

constexpr std::uint32_t STANDIN_VERSION = 0x0223;
constexpr std::uint32_t TABLE_TOTAL = 0x0035C446;

// Rows that must read as the real image's do; the others are free.
struct Row { std::uint32_t block, checksum; };
constexpr Row FIXED_ROWS[] = {
    {0, 0x00011578}, {1, 0x000113F9}, {47, 0x000098CE}, {48, 0x00003E5F}, {49, 0},
    {50, 0},         {51, 0},         {52, 0},          {53, 0x00001142}, {54, 0x0000365A},
    {55, 0x000000FF},
};

struct Random {  // xorshift64: small, and the same everywhere
  std::uint64_t s = 0x2017011402230001ull;
  std::uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return static_cast<std::uint32_t>(s >> 32);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }
};

std::array<std::uint32_t, BLOCK_COUNT> Table(Random& random) {
  std::array<std::uint32_t, BLOCK_COUNT> table{};
  std::array<bool, BLOCK_COUNT> fixed{};
  std::uint32_t remaining = TABLE_TOTAL;
  for (const Row& row : FIXED_ROWS) {
    table[row.block] = row.checksum;
    fixed[row.block] = true;
    remaining -= row.checksum;
  }
  std::vector<std::uint32_t> free;
  for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b)
    if (!fixed[b]) free.push_back(b);
  const auto share = remaining / static_cast<std::uint32_t>(free.size());
  for (std::size_t i = 0; i + 1 < free.size(); ++i) {
    table[free[i]] = share - 20000 + random.Below(40000);
    remaining -= table[free[i]];
  }
  table[free.back()] = remaining;
  return table;
}

// Plain bytes of one block whose byte sum is `target`; `keep` marks bytes already set.
void FillBlock(std::uint8_t* plain, const bool* keep, std::uint32_t target, Random& random) {
  const std::uint32_t mean = target / BLOCK_SIZE;
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i) {
    if (!keep[i]) plain[i] = static_cast<std::uint8_t>(mean == 0 ? 0 : random.Below(std::min(2 * mean + 1, 256u)));
    sum += plain[i];
  }
  while (sum != target) {
    const std::uint32_t i = random.Below(BLOCK_SIZE);
    if (keep[i]) continue;
    if (sum < target && plain[i] < 255) { ++plain[i]; ++sum; }
    else if (sum > target && plain[i] > 0) { --plain[i]; --sum; }
  }
}

// No plain sum over the stored bytes may give the table's entry.
bool SumsDiffer(const std::uint8_t* stored, std::uint32_t entry) {
  std::uint32_t bytes = 0, words16 = 0, words32 = 0;
  for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i) bytes += stored[i];
  for (std::uint32_t i = 0; i < BLOCK_SIZE; i += 2) words16 += static_cast<std::uint32_t>(stored[i] | stored[i + 1] << 8);
  for (std::uint32_t i = 0; i < BLOCK_SIZE; i += 4)
    words32 += static_cast<std::uint32_t>(stored[i] | stored[i + 1] << 8 | stored[i + 2] << 16) |
               static_cast<std::uint32_t>(stored[i + 3]) << 24;
  return bytes != entry && words16 != entry && words32 != entry;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_standin <output folder>\n");
    return 2;
  }
  const std::string out = argv[1];
  Random random;
  const auto table = Table(random);
  std::vector<std::uint8_t> plain(wzk::IMAGE_SIZE, 0);
  std::vector<bool> keepAll(wzk::IMAGE_SIZE, false);
  const std::uint8_t stamp[4] = {wzk::sim::VERSION_STAMP_TAG[0], wzk::sim::VERSION_STAMP_TAG[1],
                                 STANDIN_VERSION >> 8, STANDIN_VERSION & 0xFF};
  for (std::uint32_t i = 0; i < 4; ++i) {
    plain[wzk::sim::VERSION_STAMP_OFFSET + i] = stamp[i];
    keepAll[wzk::sim::VERSION_STAMP_OFFSET + i] = true;
  }

  std::vector<std::uint8_t> stored(wzk::IMAGE_SIZE);
  for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b) {
    bool keep[BLOCK_SIZE];
    for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i) keep[i] = keepAll[b * BLOCK_SIZE + i];
    std::uint8_t* p = &plain[b * BLOCK_SIZE];
    FillBlock(p, keep, table[b], random);
    for (;;) {
      for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i)
        stored[b * BLOCK_SIZE + i] = p[i] ^ wzk::sim::LoaderKeyByte(wzk::BlockAddress(b) + i);
      if (SumsDiffer(&stored[b * BLOCK_SIZE], table[b])) break;
      // Swap two unkept plain bytes: the block's plain sum stays, the stored sums move.
      const std::uint32_t i = random.Below(BLOCK_SIZE), j = random.Below(BLOCK_SIZE);
      if (!keep[i] && !keep[j]) std::swap(p[i], p[j]);
    }
  }

  std::ofstream image(out + "/image.bin", std::ios::binary);
  image.write(reinterpret_cast<const char*>(stored.data()), static_cast<std::streamsize>(stored.size()));
  std::ofstream sums(out + "/checksums.txt");
  sums << "# Checksum the controller reports for each 1 KiB block once it is written,\n"
          "# blocks 0 to 55 in order. Stand-in development image, version V2.23.\n";
  for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b) {
    char line[16];
    std::snprintf(line, sizeof line, "0x%08X\n", table[b]);
    sums << line;
  }
  return image && sums ? 0 : 1;
}
