// The page's input reports, of any length and report ID, as the page's bus
// takes them from the browser: what the program then reads is exactly the
// report's ID and first 64 bytes, zeroed past a short one, and nothing of the
// report before it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "device/webhid_input.h"

namespace {

[[noreturn]] void Broken(const char* what) {
  std::fprintf(stderr, "broken check: %s\n", what);
  std::abort();
}

}  // namespace

// The input: the report ID, then the report's data as the device sent it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t reportId = data[0];
  // In a buffer of its own, so that AddressSanitizer sees any read past the data.
  const std::size_t length = size - 1;
  auto* copy = static_cast<std::uint8_t*>(std::malloc(length ? length : 1));
  if (copy == nullptr) return 0;
  std::copy(data + 1, data + size, copy);

  wzk::Report report;
  report.fill(0xA5);  // the previous report
  wzk::ReportFromWebHidInput(reportId, std::span<const std::uint8_t>(copy, length), report);
  if (report[0] != reportId) Broken("the report ID not in byte 0");
  for (std::size_t i = 1; i < report.size(); ++i) {
    const std::uint8_t expected = i - 1 < length ? copy[i - 1] : 0;
    if (report[i] != expected) Broken("a byte that is not the report's");
  }
  std::free(copy);
  return 0;
}
