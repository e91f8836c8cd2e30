#pragma once
// The dialog layer in memory, for tests: windows are plain state, the UI
// thread is whichever thread calls DoModal, and a test on another thread
// clicks, closes, answers message boxes and reads what the windows show.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ui/dialog_layer.h"
#include "ui/progress_model.h"

namespace wzk::ui::testing {

struct WindowSnapshot {
  int templateId = 0;
  bool open = false;
  std::map<int, std::string> texts;
  std::map<int, bool> enabled;
  ProgressModel bar;
  int cursorDepth = 0;
  std::vector<std::pair<unsigned, std::string>> aboutItems;
  int icon = 0;
  std::string notice;  // the fixed line under the controls
};

struct MessageRecord {
  std::string text, caption;
};

// One window operation, in the order they happened.
struct WindowOp {
  int templateId;
  std::string what;  // "text", "enable", "pos", "range", "step", "stepit", ...
  int id;
  std::string value;
  std::thread::id thread;
};

class MemoryWindow;

class MemoryPlatform : public Platform {
 public:
  std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) override;

  // --- test side, any thread. Input goes to the window whose modal loop runs. ---
  void Click(int controlId, bool shift = false);  // ignored while the control is disabled
  void SysCommand(unsigned command);
  void Close();        // the close box
  void PressEnter();
  void PressEscape();
  void DismissMessage();  // the OK button of the message box shown now
  void SetAutoDismiss(bool on);

  std::optional<WindowSnapshot> Snapshot(int templateId) const;  // the newest window of that template
  std::vector<MessageRecord> Messages() const;
  std::vector<WindowOp> Ops() const;
  int DiscardedInput() const;
  bool MessageShowing() const;
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

 private:
  friend class MemoryWindow;
  struct Task {
    enum Kind { CHANGE, INPUT, DISMISS } kind;
    std::function<void()> change;                  // CHANGE
    std::function<void(MemoryWindow&)> input;      // INPUT, for the top window
    const MemoryWindow* window = nullptr;          // CHANGE: the window it belongs to
  };
  void Push(Task task);
  // UI thread: the next task, waiting until `deadline` (nullopt: forever).
  std::optional<Task> Pop(std::optional<std::chrono::steady_clock::time_point> deadline);
  void Record(const MemoryWindow& window, std::string what, int id, std::string value);
  void Forget(const MemoryWindow* window);

  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::deque<Task> m_queue;
  std::vector<MemoryWindow*> m_modal;       // windows whose modal loops run, innermost last
  std::vector<MemoryWindow*> m_windows;     // every live window
  std::map<int, WindowSnapshot> m_last;     // newest state per template, kept after the window goes
  std::vector<MessageRecord> m_messages;
  std::vector<WindowOp> m_ops;
  bool m_autoDismiss = false;
  bool m_messageShowing = false;
  int m_discarded = 0;
};

}  // namespace wzk::ui::testing
