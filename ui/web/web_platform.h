#pragma once
// The dialog layer on a web page's DOM. The program's UI thread is the
// page's main thread, or on the demo page a worker; it builds and changes the
// page through web_dialog.js (calls carried to the main thread from a
// worker), and the page's clicks and keys come back to it through one queue,
// together with the changes other threads post.

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "device/web_wait.h"
#include "ui/dialog_layer.h"

namespace wzk::ui::web {

// What the page reports, as the numbers web_dialog.js sends.
enum class InputKind : int {
  COMMAND = 1,       // a button: value = its control ID
  SYS_COMMAND = 2,   // the About link or F1: value = the command
  OK = 3,            // Enter in a window that has no default button of its own
  CANCEL = 4,        // Esc
  MESSAGE_DONE = 5,  // a message box was dismissed: value = its number
};

struct Input {
  int window;  // the window's page handle
  InputKind kind;
  int value;
  bool shift;  // a Shift key was down
};

// One item for the UI thread: an input, or a posted change of a window.
struct QueueItem {
  int window = 0;
  std::optional<Input> input;
  std::function<void()> change;
};

class EventQueue {
 public:
  void PushInput(const Input& input);
  void PushChange(int window, std::function<void()> change);
  // UI thread: the next item, waiting until `deadline` (for ever without one).
  std::optional<QueueItem> Next(std::optional<std::chrono::steady_clock::time_point> deadline);
  // Throws away the input queued so far; posted changes stay.
  void DropInput();

 private:
  std::mutex m_mutex;
  wzk::web::WaitPoint m_arrived;
  std::deque<QueueItem> m_items;
};

class WebPlatform : public Platform {
 public:
  WebPlatform();
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog, DialogWindow* owner) override;

  // --- for the windows, on the UI thread unless said ---
  EventQueue& Queue() { return m_queue; }  // any thread
  int NewHandle() { return m_nextHandle++; }
  void SetLive(int handle, bool live);
  // Runs a posted change if its window still exists; drops input.
  void ApplyChange(const QueueItem& item);

 private:
  EventQueue m_queue;
  std::set<int> m_live;
  int m_nextHandle = 1;
};

}  // namespace wzk::ui::web

extern "C" {
// Called by the page's script on the main thread: one click or key.
void wzk_ui_input(int window, int kind, int value, int shift);
}
