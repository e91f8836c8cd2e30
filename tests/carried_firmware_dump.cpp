// Writes the firmware a program carries, as it is linked in: the image's
// bytes to the first file, the checksum table (one "0x%08X" entry a line) to
// the second. A test digests them itself and compares with what the program
// says it carries.
#include <cstdio>
#include <fstream>

#include "update/firmware_package.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: carried_firmware_dump IMAGE TABLE\n");
    return 2;
  }
  const wzk::FirmwarePackage& carried = wzk::CarriedFirmware();
  std::ofstream image(argv[1], std::ios::binary);
  image.write(reinterpret_cast<const char*>(carried.image.data()), static_cast<std::streamsize>(carried.image.size()));
  std::FILE* table = std::fopen(argv[2], "w");
  if (!table) return 1;
  for (const std::uint32_t entry : carried.expected) std::fprintf(table, "0x%08X\n", entry);
  const bool written = std::fclose(table) == 0 && image.flush().good();
  return written ? 0 : 1;
}
