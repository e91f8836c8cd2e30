/*
 * Puts a transfer's result into words: a fixed name for scripts and a fuller cause for people.
 * System code and text are added only to refusals and I/O errors. For a short transfer the code is
 * a byte count, so it is worded separately and does not pass through CodeAndText.
 */
#include "device/transfer_result.h"

#include "device/report.h"

namespace wzk {

const char* TransferStatusName(TransferStatus status) {
  switch (status) {
    case TransferStatus::DONE: return "done";
    case TransferStatus::TIMED_OUT: return "timed-out";
    case TransferStatus::GONE: return "gone";
    case TransferStatus::REFUSED: return "refused";
    case TransferStatus::SHORT: return "short";
    case TransferStatus::IO_ERROR: return "io-error";
  }
  // Reached only by a value outside the enumeration, since the switch names every status.
  return "io-error";
}

namespace {

// " 5 (Input/output error)", " (text)" without a code, "" with neither.
std::string CodeAndText(const TransferResult& result) {
  std::string out;
  if (result.code != 0) out += " " + std::to_string(result.code);
  if (!result.text.empty()) out += " (" + result.text + ")";
  return out;
}

}  // namespace

std::string CauseText(const TransferResult& result) {
  switch (result.status) {
    case TransferStatus::DONE: return "";
    case TransferStatus::TIMED_OUT: return "timed out";
    case TransferStatus::GONE: return "gone";
    case TransferStatus::SHORT:
      return "short (" + std::to_string(result.code) + " of " + std::to_string(REPORT_SIZE) + " bytes)";
    case TransferStatus::REFUSED: return "refused" + CodeAndText(result);
    case TransferStatus::IO_ERROR: return "I/O error" + CodeAndText(result);
  }
  return "I/O error";
}

}  // namespace wzk
