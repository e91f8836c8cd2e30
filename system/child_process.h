#pragma once
// This program started again as a child of its own, with other arguments and
// no shell between: its standard output and standard error each come back on
// a pipe, its standard input and environment are ours. wzk6804-flash --all
// runs one child per controller this way, so that each run keeps the
// process-wide state of a single update to itself.

#include <memory>
#include <string>
#include <vector>

namespace wzk {

class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // Waits for more of the child's standard output (or error); false once it
  // has closed it. Each may be read from a thread of its own.
  virtual bool ReadOutput(std::string& chunk) = 0;
  virtual bool ReadErrors(std::string& chunk) = 0;
  // Waits for the child to end: its exit code, or 128 + the signal that ended it.
  virtual int Wait() = 0;
};

// Starts this program's own executable with `args` (without the program's
// name). Null, with `error` saying why, when it cannot be started.
std::unique_ptr<ChildProcess> StartSelf(const std::vector<std::string>& args, std::string& error);

}  // namespace wzk
