#include "device/transfer_errno.h"

#include <cerrno>
#include <cstring>

namespace wzk {

TransferResult TransferFromErrno(int error) {
  TransferStatus status = TransferStatus::IO_ERROR;
  switch (error) {
    case ENODEV:
    case ENXIO:
    case ESHUTDOWN:
    case ENOENT: status = TransferStatus::GONE; break;
    case EACCES:
    case EPERM:
    case EPIPE: status = TransferStatus::REFUSED; break;
    case ETIMEDOUT: status = TransferStatus::TIMED_OUT; break;
    default: break;
  }
  // strerror's buffer may be shared: copied out at once, on the thread that failed.
  return TransferResult::Of(status, error, error != 0 ? std::strerror(error) : "");
}

}  // namespace wzk
