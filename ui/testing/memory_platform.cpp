/*
 * Runs dialogs with no screen by passing everything through one task queue shared by all windows
 * of a platform. Test-side calls such as Click push input, windows push posted changes, and the UI
 * thread pops both in RunModal, ShowMessage, Wait or Refresh, each of which treats input
 * differently. Setters change a window's state under the platform's mutex, copy it to the
 * per-template snapshots while the window is open, and log the operation. The mutex is not
 * recursive, so it is released before any task or dialog handler runs.
 */
#include "ui/testing/memory_platform.h"

#include <algorithm>

namespace wzk::ui::testing {

class MemoryWindow : public DialogWindow {
 public:
  MemoryWindow(MemoryPlatform& platform, const DialogTemplate& dialog) : m_platform(platform) {
    m_state.templateId = dialog.id;
    for (const ControlTemplate& c : dialog.controls) {
      if (c.id == ID_NONE) continue;
      m_state.texts[c.id] = c.text;
      m_state.enabled[c.id] = !c.disabled;
    }
  }
  // Drops this window's queued changes, whose callbacks may refer to a dialog that is going away.
  ~MemoryWindow() override { m_platform.Forget(this); }
  MemoryWindow(const MemoryWindow&) = delete;
  MemoryWindow& operator=(const MemoryWindow&) = delete;

  int RunModal(DialogEvents& events) override {
    {
      std::lock_guard lock(m_platform.m_mutex);
      m_events = &events;
      m_state.open = true;
      m_platform.m_windows.push_back(this);
      m_platform.m_modal.push_back(this);
      // Publishes what was set before the loop started, since Change copies the state only while
      // the window is open.
      m_platform.m_last[m_state.templateId] = m_state;
    }
    events.OnInitDialog();
    // Ending the dialog inside OnInitDialog skips the loop. Otherwise the flag is seen once the
    // current task returns, and later tasks stay queued for the next loop.
    while (!m_ended) {
      auto task = m_platform.Pop(std::nullopt);
      if (!task) continue;
      if (task->kind == MemoryPlatform::Task::CHANGE) {
        // Run whichever window posted it, so a window under a modal one keeps updating.
        task->change();
      } else if (task->kind == MemoryPlatform::Task::INPUT) {
        bool top;
        {
          std::lock_guard lock(m_platform.m_mutex);
          top = m_platform.m_modal.back() == this;
        }
        if (top) task->input(*this);  // input for a window under a modal one goes nowhere
      }
    }
    std::lock_guard lock(m_platform.m_mutex);
    m_platform.m_modal.pop_back();
    m_state.open = false;
    m_platform.m_last[m_state.templateId] = m_state;
    return m_result;
  }
  void EndDialog(int result) override {
    m_result = result;
    m_ended = true;
    m_platform.Record(*this, "end", result, "");
  }

  void SetItemText(int id, const std::string& text) override { Change("text", id, text, [&] { m_state.texts[id] = text; }); }
  void EnableItem(int id, bool enabled) override {
    Change("enable", id, enabled ? "1" : "0", [&] { m_state.enabled[id] = enabled; });
  }
  // What the window shows, for the test side; not part of the layer.
  bool ItemEnabled(int id) const {
    // Looks up with find, so an ID the template lacks reads as disabled and gains no entry.
    std::lock_guard lock(m_platform.m_mutex);
    auto it = m_state.enabled.find(id);
    return it != m_state.enabled.end() && it->second;
  }

  // The window has one bar, whichever ID it is given.
  void ProgressSetRange(int id, int low, int high) override {
    Change("range", id, std::to_string(low) + "-" + std::to_string(high), [&] { m_state.bar.SetRange(low, high); });
  }
  void ProgressSetStep(int id, int step) override { Change("step", id, std::to_string(step), [&] { m_state.bar.SetStep(step); }); }
  void ProgressSetPos(int id, int pos) override { Change("pos", id, std::to_string(pos), [&] { m_state.bar.SetPos(pos); }); }
  void ProgressStepIt(int id) override { Change("stepit", id, "", [&] { m_state.bar.StepIt(); }); }

  void BeginWaitCursor() override { Change("cursor", 0, "+", [&] { ++m_state.cursorDepth; }); }
  void EndWaitCursor() override { Change("cursor", 0, "-", [&] { --m_state.cursorDepth; }); }

  void ShowMessage(const std::string& text, const std::string& caption) override {
    {
      std::lock_guard lock(m_platform.m_mutex);
      m_platform.m_messages.push_back({text, caption});
      m_platform.m_messageShowing = !m_platform.m_autoDismiss;
      m_platform.m_changed.notify_all();
      // With auto-dismiss the message is recorded but no loop runs, so queued tasks wait for the
      // caller's next pop.
      if (m_platform.m_autoDismiss) return;
    }
    // Posted changes still run while the box is up; input popped here is dropped without being
    // counted in m_discarded.
    for (;;) {  // the message box's own modal loop
      auto task = m_platform.Pop(std::nullopt);
      if (!task) continue;
      if (task->kind == MemoryPlatform::Task::CHANGE) task->change();
      if (task->kind == MemoryPlatform::Task::DISMISS) break;
    }
    std::lock_guard lock(m_platform.m_mutex);
    m_platform.m_messageShowing = false;
    m_platform.m_changed.notify_all();
  }

  void AddAboutItem(unsigned command, const std::string& text) override {
    Change("about-item", static_cast<int>(command), text, [&] { m_state.aboutItems.emplace_back(command, text); });
  }
  void SetIcon(int iconId) override { Change("icon", iconId, "", [&] { m_state.icon = iconId; }); }
  void DefaultSysCommand(unsigned command) override { m_platform.Record(*this, "default-syscommand", static_cast<int>(command), ""); }
  bool ShiftDown() const override { return m_shift; }
  void SetFixedNotice(const std::string& text) override {
    Change("notice", 0, text, [&] { m_state.notice = text; });
  }

  void Post(std::function<void()> change) override {
    m_platform.Push({MemoryPlatform::Task::CHANGE, std::move(change), {}, this});
  }
  void Wait(std::chrono::milliseconds duration) override {
    // Fixed once, so serving tasks does not lengthen the wait: with 50 ms, a task served at 20 ms
    // leaves 30. Tasks already queued at the deadline are still served.
    const auto deadline = std::chrono::steady_clock::now() + duration;
    while (auto task = m_platform.Pop(deadline)) Serve(*task);
  }
  void Refresh() override {
    while (auto task = m_platform.Pop(std::chrono::steady_clock::now())) Serve(*task);
  }

  // Input delivered by the platform.
  void Deliver(bool shift, const std::function<void(DialogEvents&)>& input) {
    // Set just around the handler, so ShiftDown answers for the event being handled.
    m_shift = shift;
    input(*m_events);
    m_shift = false;
  }
  const WindowSnapshot& State() const { return m_state; }  // with the platform's lock held

 private:
  // Used while a handler holds the UI thread: changes run, but input is counted and thrown away,
  // so no handler starts inside another.
  void Serve(const MemoryPlatform::Task& task) {
    if (task.kind == MemoryPlatform::Task::CHANGE) {
      task.change();
    } else if (task.kind == MemoryPlatform::Task::INPUT) {
      std::lock_guard lock(m_platform.m_mutex);
      ++m_platform.m_discarded;
    }
  }
  // Applies a change and updates the snapshot under one lock, so a test never reads a half-made
  // state. Record takes the same mutex, so it must come after the inner block.
  // ProgressSetRange(id, 0, 40) is logged as "range" with "0-40".
  template <typename F>
  void Change(const char* what, int id, std::string value, F apply) {
    {
      std::lock_guard lock(m_platform.m_mutex);
      apply();
      if (m_state.open) m_platform.m_last[m_state.templateId] = m_state;
    }
    m_platform.Record(*this, what, id, std::move(value));
  }

  MemoryPlatform& m_platform;
  WindowSnapshot m_state;
  DialogEvents* m_events = nullptr;
  bool m_ended = false;
  int m_result = 0;
  bool m_shift = false;
};

std::unique_ptr<DialogWindow> MemoryPlatform::CreateDialogWindow(const DialogTemplate& dialog, DialogWindow*) {
  return std::make_unique<MemoryWindow>(*this, dialog);
}

void MemoryPlatform::Push(Task task) {
  std::lock_guard lock(m_mutex);
  m_queue.push_back(std::move(task));
  m_changed.notify_all();
}

std::optional<MemoryPlatform::Task> MemoryPlatform::Pop(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(m_mutex);
  if (deadline) {
    // The predicate is tested even when the deadline has passed, so Refresh, passing the present
    // time, drains the queue without sleeping.
    if (!m_changed.wait_until(lock, *deadline, [&] { return !m_queue.empty(); })) return std::nullopt;
  } else {
    m_changed.wait(lock, [&] { return !m_queue.empty(); });
  }
  // Moved out so that the caller runs it unlocked; a task may itself post or change windows.
  Task task = std::move(m_queue.front());
  m_queue.pop_front();
  return task;
}

// Call without the mutex held. The thread ID lets a test check which thread made the call.
void MemoryPlatform::Record(const MemoryWindow& window, std::string what, int id, std::string value) {
  std::lock_guard lock(m_mutex);
  m_ops.push_back({window.State().templateId, std::move(what), id, std::move(value), std::this_thread::get_id()});
  m_changed.notify_all();
}

void MemoryPlatform::Forget(const MemoryWindow* window) {
  std::lock_guard lock(m_mutex);
  std::erase(m_windows, window);
  // Input stays queued, as it belongs to no window until a modal loop pops it.
  std::erase_if(m_queue, [&](const Task& t) { return t.kind == Task::CHANGE && t.window == window; });
}

namespace {
using Input = std::function<void(DialogEvents&)>;
}

void MemoryPlatform::Click(int controlId, bool shift) {
  Push({Task::INPUT, {}, [=](MemoryWindow& w) {
          // Checked at delivery rather than when clicked, so a change queued earlier can still
          // enable or disable the control.
          if (w.ItemEnabled(controlId)) w.Deliver(shift, [&](DialogEvents& e) { e.OnCommand(controlId); });
        }});
}
void MemoryPlatform::SysCommand(unsigned command) {
  Push({Task::INPUT, {}, [=](MemoryWindow& w) { w.Deliver(false, [&](DialogEvents& e) { e.OnSysCommand(command); }); }});
}
void MemoryPlatform::Close() {
  Push({Task::INPUT, {}, [](MemoryWindow& w) { w.Deliver(false, [](DialogEvents& e) { e.OnClose(); }); }});
}
void MemoryPlatform::PressEnter() {
  Push({Task::INPUT, {}, [](MemoryWindow& w) { w.Deliver(false, [](DialogEvents& e) { e.OnOK(); }); }});
}
void MemoryPlatform::PressEscape() {
  Push({Task::INPUT, {}, [](MemoryWindow& w) { w.Deliver(false, [](DialogEvents& e) { e.OnCancel(); }); }});
}
// Only a message box's loop acts on this; other loops pop and ignore it, so wait for
// MessageShowing first.
void MemoryPlatform::DismissMessage() { Push({Task::DISMISS, {}, {}, nullptr}); }

void MemoryPlatform::SetAutoDismiss(bool on) {
  // Affects boxes shown from now on; one already waiting still needs DismissMessage.
  std::lock_guard lock(m_mutex);
  m_autoDismiss = on;
}

std::optional<WindowSnapshot> MemoryPlatform::Snapshot(int templateId) const {
  std::lock_guard lock(m_mutex);
  auto it = m_last.find(templateId);
  // Empty until a window of that template has entered RunModal.
  if (it == m_last.end()) return std::nullopt;
  return it->second;
}

std::vector<MessageRecord> MemoryPlatform::Messages() const {
  std::lock_guard lock(m_mutex);
  return m_messages;
}

std::vector<WindowOp> MemoryPlatform::Ops() const {
  std::lock_guard lock(m_mutex);
  return m_ops;
}

int MemoryPlatform::DiscardedInput() const {
  std::lock_guard lock(m_mutex);
  return m_discarded;
}

bool MemoryPlatform::MessageShowing() const {
  std::lock_guard lock(m_mutex);
  return m_messageShowing;
}

bool MemoryPlatform::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polls with the mutex free, so the condition may call Snapshot, Ops and the other locking
  // readers.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace wzk::ui::testing
