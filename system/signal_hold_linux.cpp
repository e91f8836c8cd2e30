#include "system/signal_hold_linux.h"

#include <pthread.h>
#include <unistd.h>

namespace wzk {

SignalHold::SignalHold() {
  sigemptyset(&m_set);
  sigaddset(&m_set, SIGINT);
  sigaddset(&m_set, SIGTERM);
  sigaddset(&m_set, SIGHUP);
  sigemptyset(&m_ignored);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) sigaddset(&m_ignored, signal);
  }
  pthread_sigmask(SIG_BLOCK, &m_set, nullptr);
  m_watcher = std::thread([this] { Watch(); });
}

SignalHold::~SignalHold() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  // Directed at the watcher alone, so no other thread sees it.
  pthread_kill(m_watcher.native_handle(), SIGHUP);
  m_watcher.join();
}

void SignalHold::Watch() {
  for (;;) {
    int signal = 0;
    if (sigwait(&m_set, &signal) != 0) continue;
    std::function<void(int)> handler;
    {
      std::lock_guard lock(m_mutex);
      if (m_stopping) return;
      if (sigismember(&m_ignored, signal)) continue;
      if (m_held) {
        if (m_pending == 0) m_pending = signal;  // the first one decides
        continue;
      }
      handler = m_handler;
    }
    Act(signal, handler);
  }
}

void SignalHold::Hold() {
  std::lock_guard lock(m_mutex);
  if (m_held) return;
  m_held = true;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &m_pipeOutsideRuns);
}

void SignalHold::Release() {
  int signal = 0;
  std::function<void(int)> handler;
  {
    std::lock_guard lock(m_mutex);
    if (!m_held) return;
    m_held = false;
    sigaction(SIGPIPE, &m_pipeOutsideRuns, nullptr);
    signal = m_pending;
    m_pending = 0;
    handler = m_handler;
  }
  if (signal != 0) Act(signal, handler);
}

void SignalHold::OnSignal(std::function<void(int)> handler) {
  std::lock_guard lock(m_mutex);
  m_handler = std::move(handler);
}

void SignalHold::Act(int signal, const std::function<void(int)>& handler) {
  if (handler) {
    handler(signal);
    return;
  }
  // The default action, as if the signal had never been blocked: sent to this
  // thread only and let through here, it ends the process with that signal.
  std::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  raise(signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + signal);  // not reached: the three signals' default action is to end the process
}

}  // namespace wzk
