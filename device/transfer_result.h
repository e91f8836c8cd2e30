#pragma once
// What became of one report written to or read from a port. The procedures
// above the device link keep their yes or no; this is the cause that travels
// beside it, up to the run's outcome, the log, the JSON and the journal, so
// that a loose cable and a controller that stopped answering read apart.

#include <cstdint>
#include <string>

namespace wzk {

enum class TransferStatus : std::uint8_t {
  DONE,       // the whole report went out, or a whole one came in
  TIMED_OUT,  // nothing within the limit
  GONE,       // the interface is no longer there: the controller was pulled out
  REFUSED,    // the system or the controller turned the report down (no access, a stalled request)
  SHORT,      // fewer bytes than a whole report moved: it counts as not sent, or not received
  IO_ERROR,   // any other error, with the system's code and text
};

struct TransferResult {
  TransferStatus status = TransferStatus::DONE;
  // The system's error code (errno on Linux, GetLastError() on Windows) and
  // its own text for it; 0 and "" where the system gave none. For SHORT, the
  // code is the count of bytes that moved.
  long code = 0;
  std::string text;

  bool Done() const { return status == TransferStatus::DONE; }

  static TransferResult Ok() { return {}; }
  static TransferResult Of(TransferStatus status, long code = 0, std::string text = {}) {
    return {status, code, std::move(text)};
  }
};

// A short name for scripts: "done", "timed-out", "gone", "refused", "short", "io-error".
const char* TransferStatusName(TransferStatus status);

// The cause as people and logs read it: "timed out", "gone",
// "short (12 of 65 bytes)", "refused 13 (Permission denied)",
// "I/O error 5 (Input/output error)". "" for DONE.
std::string CauseText(const TransferResult& result);

}  // namespace wzk
