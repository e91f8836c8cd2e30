#pragma once
// The dialog layer's window on Win32: a modal dialog made at run time from the
// shared template, and a dialog procedure that forwards to the events, as a
// WTL message map would. What only Windows asks of a window stays in here: a
// window given an icon draws it while minimised and offers it as the image
// to drag.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "ui/dialog_layer.h"
#include "ui/posted_changes.h"
#include "ui/win32/end_session_gate.h"
#include "ui/win32/win32_dialog_template.h"

namespace wzk::ui::win32 {

class Win32DialogWindow : public DialogWindow {
 public:
  // `instance` holds the icon resources; `owner` is disabled while this one
  // runs; `endSession`, if given, answers WM_QUERYENDSESSION for this window.
  Win32DialogWindow(HINSTANCE instance, const DialogTemplate& dialog, HWND owner,
                    EndSessionGate* endSession = nullptr);
  ~Win32DialogWindow() override;
  Win32DialogWindow(const Win32DialogWindow&) = delete;
  Win32DialogWindow& operator=(const Win32DialogWindow&) = delete;

  HWND Handle() const { return m_hwnd; }

  int RunModal(DialogEvents& events) override;
  void EndDialog(int result) override;

  void SetItemText(int id, const std::string& text) override;
  void EnableItem(int id, bool enabled) override;

  void ProgressSetRange(int id, int low, int high) override;
  void ProgressSetStep(int id, int step) override;
  void ProgressSetPos(int id, int pos) override;
  void ProgressStepIt(int id) override;

  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void ShowMessage(const std::string& text, const std::string& caption) override;

  void AddAboutItem(unsigned command, const std::string& text) override;
  void SetIcon(int iconId) override;
  void DefaultSysCommand(unsigned command) override;

  bool ShiftDown() const override;
  void SetFixedNotice(const std::string& text) override;

  void Post(std::function<void()> change) override;
  void Wait(std::chrono::milliseconds duration) override;
  void Refresh() override;

 private:
  // What the message being handled asked of the dialog manager: whether its
  // default handling is to run after the handler; and for a click, whether a
  // Shift key was down when it was dispatched. Taken then: a handler that
  // waits pumps messages, and removing a key message changes what
  // GetKeyState says, so a later reading would belong to a later key.
  struct Handling {
    UINT message;
    bool toDefault;
    bool shift;
  };

  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam);
  // Dispatches what is queued for this thread, discarding input. False once WM_QUIT was seen.
  bool PumpDiscardingInput();
  LRESULT SendItem(int id, UINT message, WPARAM wParam, LPARAM lParam) const;
  // WM_PAINT of a minimised window: its icon on the icon's background, centred.
  void PaintMinimizedIcon();

  const HINSTANCE m_instance;
  const Win32DialogTemplate m_template;
  const int m_templateWidth, m_templateHeight;  // dialog units
  const HWND m_owner;
  EndSessionGate* const m_endSession;
  HWND m_hwnd = nullptr;
  DialogEvents* m_events = nullptr;
  Handling* m_handling = nullptr;  // the innermost message being handled
  PostedChanges m_posted;
  int m_waitDepth = 0;
  HCURSOR m_cursorBeforeWait = nullptr;
  HICON m_smallIcon = nullptr;
  int m_iconId = 0;  // given to SetIcon; 0: none, and the system's default look when minimised
};

}  // namespace wzk::ui::win32
