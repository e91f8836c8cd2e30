#pragma once
// The program's own small dialog layer: just what its two dialogs use. A
// platform (Win32, Qt, the web page's, or the in-memory one of the tests)
// implements DialogWindow and Platform; the dialogs are written once against
// Dialog.
//
// Threads: everything runs on the UI thread (the one that called DoModal),
// except DialogWindow::Post, which any thread may call.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "ui/dialog_template.h"

namespace wzk::ui {

// What a platform window reports to its dialog, on the UI thread.
class DialogEvents {
 public:
  virtual ~DialogEvents() = default;
  virtual bool OnInitDialog() = 0;                 // the window and its controls exist
  virtual void OnSysCommand(unsigned command) = 0; // a system-menu item (Qt: context menu; page: link, F1)
  virtual void OnCommand(int controlId) = 0;       // a button was clicked
  virtual void OnClose() = 0;                      // close box, Alt+F4, window manager
  virtual void OnOK() = 0;                         // Enter
  virtual void OnCancel() = 0;                     // Esc
};

// One window made from a template.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;

  // Creates the window and its controls, calls events.OnInitDialog(), and
  // runs a modal loop (the owner, if any, is disabled) until EndDialog.
  virtual int RunModal(DialogEvents& events) = 0;
  virtual void EndDialog(int result) = 0;

  virtual void SetItemText(int id, const std::string& text) = 0;
  virtual void EnableItem(int id, bool enabled) = 0;

  // The progress bar's own operations; StepIt wraps past the top as the
  // common progress control does.
  virtual void ProgressSetRange(int id, int low, int high) = 0;
  virtual void ProgressSetStep(int id, int step) = 0;
  virtual void ProgressSetPos(int id, int pos) = 0;
  virtual void ProgressStepIt(int id) = 0;

  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  // Modal, one OK button; returns when dismissed. Posted changes keep being
  // applied to every window meanwhile.
  virtual void ShowMessage(const std::string& text, const std::string& caption) = 0;

  // A separator and an item with `command` at the end of the system menu (on
  // a platform without one, wherever its users look for "About").
  virtual void AddAboutItem(unsigned command, const std::string& text) = 0;
  // Large and small. Where the platform paints a minimised window itself
  // (Win32), the window draws this icon centred then, and offers it as the
  // image to drag.
  virtual void SetIcon(int iconId) = 0;
  virtual void DefaultSysCommand(unsigned command) = 0;  // move, minimise, close, ...

  // Whether a Shift key, left or right, was down at the event being handled.
  virtual bool ShiftDown() const = 0;

  // A line of text under the template's controls that stays for the window's
  // life (what kind of build or program this is). The window grows to hold
  // it; the template's controls keep their places. "" shows none.
  virtual void SetFixedNotice(const std::string& text) = 0;

  // Any thread: `change` runs on the UI thread soon, in the order posted, and
  // never makes the caller wait for the UI thread. Changes still queued when
  // the window goes away are dropped.
  virtual void Post(std::function<void()> change) = 0;
  // UI thread, inside a handler: let `duration` pass while posted changes
  // are applied and the window repaints. Input that arrives meanwhile (clicks,
  // keys, close requests) is discarded, so that it cannot start anything.
  virtual void Wait(std::chrono::milliseconds duration) = 0;
  // The same without waiting: apply what is posted and repaint now.
  virtual void Refresh() = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;
  // `owner` is the window the new one is modal over, or nullptr.
  virtual std::unique_ptr<DialogWindow> CreateDialogWindow(const DialogTemplate& dialog,
                                                           DialogWindow* owner) = 0;
};

// Base of the program's dialogs, with the default handling a dialog gets
// unless it says otherwise: OK and Cancel end it, close means Cancel.
class Dialog : public DialogEvents {
 public:
  Dialog(Platform& platform, const DialogTemplate& dialog, Dialog* parent = nullptr)
      : m_platform(platform), m_template(dialog), m_parent(parent) {}
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  int DoModal();
  void EndDialog(int result) { m_window->EndDialog(result); }
  // The window while the dialog runs.
  DialogWindow& Window() { return *m_window; }

  bool OnInitDialog() override { return true; }
  void OnSysCommand(unsigned command) override { m_window->DefaultSysCommand(command); }
  void OnCommand(int controlId) override;
  void OnClose() override { OnCancel(); }
  void OnOK() override { EndDialog(ID_OK_BUTTON); }
  void OnCancel() override { EndDialog(ID_CANCEL); }

 protected:
  Platform& DialogPlatform() { return m_platform; }

 private:
  Platform& m_platform;
  const DialogTemplate& m_template;
  Dialog* m_parent;
  std::unique_ptr<DialogWindow> m_window;
};

}  // namespace wzk::ui
