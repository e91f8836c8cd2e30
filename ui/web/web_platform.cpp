/*
 * Carries page input and posted window changes to the UI thread through one locked first-in,
 * first-out queue. wzk_ui_input reaches that queue through g_platform, which is set while a
 * WebPlatform lives. The window loops take items with Next and pass changes to ApplyChange, which
 * runs them only for windows marked live.
 */
#include "ui/web/web_platform.h"

#include <emscripten.h>

#include <atomic>

#include "ui/web/web_dialog_window.h"

namespace wzk::ui::web {
namespace {
// The page has one program, and so one platform, whose queue its script feeds.
std::atomic<WebPlatform*> g_platform{nullptr};
}  // namespace

void EventQueue::PushInput(const Input& input) {
  {
    std::lock_guard lock(m_mutex);
    m_items.push_back(QueueItem{.window = input.window, .input = input, .change = {}});
  }
  // Notified after the lock is released, so the woken thread need not block on it.
  m_arrived.NotifyAll();
}

void EventQueue::PushChange(int window, std::function<void()> change) {
  {
    std::lock_guard lock(m_mutex);
    m_items.push_back(QueueItem{.window = window, .input = std::nullopt, .change = std::move(change)});
  }
  m_arrived.NotifyAll();
}

std::optional<QueueItem> EventQueue::Next(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(m_mutex);
  m_arrived.Wait(lock, deadline, [this] { return !m_items.empty(); });
  // Callers must handle nullopt; a deadline of now turns the wait into a poll.
  if (m_items.empty()) return std::nullopt;
  QueueItem item = std::move(m_items.front());
  m_items.pop_front();
  return item;
}

void EventQueue::DropInput() {
  std::lock_guard lock(m_mutex);
  std::erase_if(m_items, [](const QueueItem& item) { return item.input.has_value(); });
}

WebPlatform::WebPlatform() { g_platform = this; }

WebPlatform::~WebPlatform() { g_platform = nullptr; }

std::unique_ptr<DialogWindow> WebPlatform::CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) {
  return std::make_unique<WebDialogWindow>(dialog, static_cast<WebDialogWindow*>(owner), *this);
}

void WebPlatform::SetLive(int handle, bool live) {
  if (live)
    m_live.insert(handle);
  else
    m_live.erase(handle);
}

void WebPlatform::ApplyChange(const QueueItem& item) {
  // Handles only count up, so a late change for destroyed window 2 cannot reach a later window 3.
  if (!item.input && m_live.contains(item.window)) item.change();
}

}  // namespace wzk::ui::web

extern "C" EMSCRIPTEN_KEEPALIVE void wzk_ui_input(int window, int kind, int value, int shift) {
  // Input that reaches a page before its program runs, or after, goes nowhere.
  wzk::ui::web::WebPlatform* platform = wzk::ui::web::g_platform;
  // Loaded once above, so check and use see the same pointer.
  if (platform == nullptr) return;
  platform->Queue().PushInput(
      {.window = window, .kind = static_cast<wzk::ui::web::InputKind>(kind), .value = value, .shift = shift != 0});
}
