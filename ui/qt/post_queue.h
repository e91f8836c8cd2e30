#pragma once
// Changes posted to the UI thread from any thread. The queue is ours and
// guarded by a standard mutex; the UI thread is only woken through an
// eventfd that its event loop watches, so no Qt object is ever touched from
// another thread and a poster never waits on the UI thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace wzk::ui::qt {

class PostQueue {
 public:
  PostQueue();  // on the UI thread
  ~PostQueue();
  PostQueue(const PostQueue&) = delete;
  PostQueue& operator=(const PostQueue&) = delete;

  // A new tag for one window's changes.
  std::uint64_t NewOwner();
  // Any thread. Never blocks beyond the queue's short lock.
  void Push(std::uint64_t owner, std::function<void()> change);
  // UI thread: drops what `owner` still has queued (its window is going).
  void Forget(std::uint64_t owner);
  // UI thread: runs every queued change, oldest first.
  void Drain();

 private:
  struct Entry {
    std::uint64_t owner;
    std::function<void()> change;
  };
  void Wake();
  void ClearWake();

  int m_wakeFd;
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::mutex m_mutex;
  std::deque<Entry> m_entries;
  std::uint64_t m_nextOwner = 1;
};

}  // namespace wzk::ui::qt
