#pragma once
// One window of the dialog layer on the page, built from a template: the
// controls where the template puts them, in dialog units measured on the
// dialog font as the browser draws it. The main window is part of the page;
// a window with an owner (the About box) is a modal <dialog> over it.
//
// The window keeps its bars' state on this side, so that a step never waits
// for the page to say where the bar is.

#include <chrono>
#include <map>
#include <set>
#include <string>

#include "ui/dialog_layer.h"
#include "ui/progress_model.h"
#include "ui/web/web_platform.h"

namespace wzk::ui::web {

class WebDialogWindow : public DialogWindow {
 public:
  WebDialogWindow(const DialogTemplate& dialog, WebDialogWindow* owner, WebPlatform& platform);
  ~WebDialogWindow() override;
  WebDialogWindow(const WebDialogWindow&) = delete;
  WebDialogWindow& operator=(const WebDialogWindow&) = delete;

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
  void SetFixedNotice(const std::string& text) override;
  bool ShiftDown() const override { return m_shiftAtEvent; }

  void Post(std::function<void()> change) override;
  void Wait(std::chrono::milliseconds duration) override;
  void Refresh() override;

 private:
  // Applies posted changes and throws input away, until `deadline` or, without
  // one, until nothing is queued.
  void Service(std::optional<std::chrono::steady_clock::time_point> deadline);
  void Deliver(const Input& input);
  // Shows what the bar `id` now holds (`now` null: `id` is no bar).
  void ShowBar(int id, const ProgressModel* now);

  WebPlatform& m_platform;
  const int m_handle;
  std::set<int> m_items;  // the controls with an ID
  ProgressBars m_bars;
  DialogEvents* m_events = nullptr;
  bool m_ended = false;
  int m_result = 0;
  bool m_shiftAtEvent = false;
  int m_messages = 0;  // message boxes shown, to tell their answers apart
};

}  // namespace wzk::ui::web
