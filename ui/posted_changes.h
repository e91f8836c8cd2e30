#pragma once
// Window changes handed from any thread to the UI thread: a locked queue that
// the UI thread runs in the order posted. The platform gives the queue a way
// to wake its UI thread (a flag and a wake-up of Qt's event dispatcher, a
// message posted to the window on Win32); the queue asks for one wake-up per
// batch, so the UI thread's own queue stays short however fast changes come.
//
// Posting never waits for the UI thread: the lock is held only to move a
// change in or out, and a change runs outside it, so a change may post again
// and a poster is never stuck behind a change that is running.

#include <deque>
#include <functional>
#include <mutex>

namespace wzk::ui {

class PostedChanges {
 public:
  // Asks the UI thread to call Drain() soon; true if the request was made. It is
  // called with the queue's lock held, so it must not block or post, and none
  // is in progress once Close() has returned.
  using Wake = std::function<bool()>;

  PostedChanges() = default;
  PostedChanges(const PostedChanges&) = delete;
  PostedChanges& operator=(const PostedChanges&) = delete;

  // UI thread: from now on a batch is announced through `wake`; changes
  // posted before this are announced now.
  void Open(Wake wake);
  // UI thread: the owner is going. Changes still queued are dropped and
  // later ones are ignored.
  void Close();

  // Any thread.
  void Post(std::function<void()> change);
  // UI thread: runs what is queued, oldest first, one at a time outside the
  // lock. A change that posts another one gets it run in the same call.
  void Drain();

 private:
  void WakeLocked();

  std::mutex m_mutex;
  std::deque<std::function<void()>> m_queue;
  Wake m_wake;
  enum class State { NOT_OPEN, OPEN, CLOSED } m_state = State::NOT_OPEN;
  bool m_wakePending = false;  // asked for, and Drain() has not yet found the queue empty
};

}  // namespace wzk::ui
