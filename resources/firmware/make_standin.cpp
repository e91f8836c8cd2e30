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
#include <optional>
#include <string>
#include <vector>

#include "device/report.h"
#include "sim/loader_cipher.h"

namespace {

using wzk::BLOCK_COUNT;
using wzk::BLOCK_SIZE;

// The stand-in carries the model's version, and its table agrees with
// everything the model's entry knows of the real one (device/models.json).
constexpr std::uint32_t STANDIN_VERSION = wzk::MODEL.fileVersion;
constexpr std::uint32_t TABLE_TOTAL = wzk::KNOWN_CHECKSUM_TOTAL;
constexpr std::uint32_t MAX_BLOCK_SUM = BLOCK_SIZE * 255;
static_assert(wzk::sim::VERSION_STAMP_OFFSET + 4 <= wzk::IMAGE_SIZE, "the version stamp lies in the image");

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

// The table: the known rows as they are, the others random around an even
// share of what the total leaves them. Empty when no table of this model can
// meet its known rows and total with blocks of BLOCK_SIZE bytes.
std::optional<std::array<std::uint32_t, BLOCK_COUNT>> Table(Random& random) {
  std::array<std::uint32_t, BLOCK_COUNT> table{};
  std::array<bool, BLOCK_COUNT> fixed{};
  std::uint32_t remaining = TABLE_TOTAL;
  for (const wzk::KnownChecksum& row : wzk::KNOWN_CHECKSUMS) {
    table[row.block] = row.checksum;
    fixed[row.block] = true;
    remaining -= row.checksum;
  }
  std::vector<std::uint32_t> free;
  for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b)
    if (!fixed[b]) free.push_back(b);
  if (free.empty()) return remaining == 0 ? std::optional(table) : std::nullopt;
  const auto share = remaining / static_cast<std::uint32_t>(free.size());
  if (share < 20000 || share + 20000 > MAX_BLOCK_SUM) return std::nullopt;
  for (std::size_t i = 0; i + 1 < free.size(); ++i) {
    table[free[i]] = share - 20000 + random.Below(40000);
    remaining -= table[free[i]];
  }
  if (remaining > MAX_BLOCK_SUM) return std::nullopt;  // also when the others took more than the total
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
  const auto made = Table(random);
  if (!made) {
    std::fprintf(stderr, "make_standin: no table of %u blocks of %u bytes meets the model's known rows and total\n",
                 static_cast<unsigned>(BLOCK_COUNT), static_cast<unsigned>(BLOCK_SIZE));
    return 1;
  }
  const auto& table = *made;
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
  char block[32];
  if (BLOCK_SIZE % 1024 == 0)
    std::snprintf(block, sizeof block, "%u KiB", static_cast<unsigned>(BLOCK_SIZE / 1024));
  else
    std::snprintf(block, sizeof block, "%u-byte", static_cast<unsigned>(BLOCK_SIZE));
  sums << "# Checksum the controller reports for each " << block << " block once it is written,\n"
       << "# blocks 0 to " << BLOCK_COUNT - 1 << " in order. Stand-in development image, version ";
  char version[16];
  std::snprintf(version, sizeof version, "V%X.%02X", static_cast<unsigned>(STANDIN_VERSION >> 8),
                static_cast<unsigned>(STANDIN_VERSION & 0xFF));
  sums << version << ".\n";
  for (std::uint32_t b = 0; b < BLOCK_COUNT; ++b) {
    char line[16];
    std::snprintf(line, sizeof line, "0x%08X\n", table[b]);
    sums << line;
  }
  return image && sums ? 0 : 1;
}
