#pragma once
// Holds SIGINT, SIGTERM and SIGHUP while a run writes the controller, and lets
// them take effect once it is over. A process-directed signal may be delivered
// to any thread whose mask lets it through (the monitor, Qt's or hidapi's
// threads), and its default action ends the whole process at once; so the
// three are blocked in every thread from the start and taken, one at a time,
// by a watcher thread of our own with sigwait(), which acts at once outside a
// run and keeps the signal for Release() during one. One of the three that the
// process was started with ignored (nohup, trap '') stays ignored: Linux still
// queues a blocked signal whose action is to ignore it, so the watcher drops it.
//
// During a run SIGPIPE is ignored too: a write to a pipe whose reader has gone
// (`| tee` ended by the same Ctrl-C, `| head`) fails with EPIPE instead of
// ending the process between two blocks. After the run the action it had
// before comes back, so a later write to that pipe ends the process as usual.

#include <csignal>
#include <functional>
#include <mutex>
#include <thread>

#include "update/run_guard.h"

namespace wzk {

class SignalHold : public RunGuard {
 public:
  // Blocks the three signals in the calling thread. Construct it first thing
  // in main, before any other thread exists, so that every thread started
  // later inherits the mask.
  SignalHold();
  ~SignalHold() override;
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  void Hold() override;
  // A signal that came during the run takes effect here: the process ends as
  // the signal's default action ends it, unless a handler was given.
  void Release() override;

  // From now on a signal outside a run, or one kept until a run's end, calls
  // `handler` (on the watcher thread, or in Release()) instead of ending the
  // process. For front ends that end on their own, e.g. a bench between runs.
  void OnSignal(std::function<void(int)> handler);

 private:
  void Watch();
  void Act(int signal, const std::function<void(int)>& handler);

  sigset_t m_set{};
  sigset_t m_ignored{};  // of m_set, those the process was started with ignored
  struct sigaction m_pipeOutsideRuns {};
  std::mutex m_mutex;
  bool m_held = false;
  bool m_stopping = false;
  int m_pending = 0;
  std::function<void(int)> m_handler;
  std::thread m_watcher;
};

}  // namespace wzk
