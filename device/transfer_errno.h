#pragma once
// How an errno that a failed transfer left becomes its cause, where the
// system reports errors by errno (Linux's hidraw nodes, through hidapi).

#include "device/transfer_result.h"

namespace wzk {

// ENODEV, ENXIO, ESHUTDOWN, ENOENT: the node's device has gone; EACCES,
// EPERM, EPIPE (a stalled request): refused; ETIMEDOUT: timed out; anything
// else an I/O error. The code and strerror's text come along.
TransferResult TransferFromErrno(int error);

}  // namespace wzk
