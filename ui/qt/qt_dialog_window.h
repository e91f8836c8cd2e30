#pragma once
// One window of the dialog layer on Qt Widgets, built from a template:
// controls placed where the template puts them, in dialog units measured on
// the dialog font as this desktop draws it.

#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/dialog_layer.h"
#include "ui/posted_changes.h"
#include "ui/progress_model.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/loop_wake.h"
#include "ui/qt/opaque_bar.h"

class QEventLoop;
class QLabel;
class QProgressBar;
class QWidget;

namespace wzk::ui::qt {

class DialogWidget;

class QtDialogWindow : public DialogWindow {
 public:
  QtDialogWindow(const DialogTemplate& dialog, QtDialogWindow* owner);
  ~QtDialogWindow() override;
  QtDialogWindow(const QtDialogWindow&) = delete;
  QtDialogWindow& operator=(const QtDialogWindow&) = delete;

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
  bool ShiftDown() const override { return m_shiftAtEvent; }
  void SetFixedNotice(const std::string& text) override;

  void Post(std::function<void()> change) override;
  void Wait(std::chrono::milliseconds duration) override;
  void Refresh() override;

  // --- Linux desktop additions, not part of the layer ---
  int TemplateId() const { return m_templateId; }
  QWidget* Widget() const;
  // What a control shows now.
  std::string ItemText(int id) const;
  bool ItemEnabled(int id) const;
  // A line of advice under the template's controls (and under the fixed
  // notice, if there is one); the window grows to show it and shrinks back
  // when it is cleared with "".
  void SetNotice(const std::string& text);
  // Clicks a push button as the user would (nothing when it is disabled).
  void ClickButton(int id);

 private:
  QWidget* Control(int id) const;
  // A control whose look a setter changed since the last Refresh, and for a
  // progress bar what it showed before.
  struct Changed {
    QPointer<QWidget> control;
    struct {
      int low = 0, high = 0, value = 0;
    } bar{};
  };
  // Remembers a control about to change, for the next Refresh.
  void MarkChanged(QWidget* control);
  QProgressBar* Bar(int id) const;
  // Shows what the bar `id` now holds (`now` null: `id` is no bar).
  void ShowBar(int id, const ProgressModel* now);
  void Deliver(const std::function<void(DialogEvents&)>& input);
  void LayOutNotice();

  const int m_templateId;
  QtDialogWindow* const m_owner;
  DialogUnits m_units;
  QSize m_templateSize;
  QPointer<DialogWidget> m_widget;  // deleted with the window
  std::map<int, QPointer<QWidget>> m_controls;
  ProgressBars m_bars;  // what each progress bar holds; the widget shows it
  std::vector<Changed> m_changed;  // since the last Refresh
  OpaqueBar m_opaqueBar;           // how Refresh paints a bar where it grew
  QLabel* m_fixedNotice = nullptr;  // first under the controls
  QLabel* m_notice = nullptr;       // the advice, under it
  DialogEvents* m_events = nullptr;
  QEventLoop* m_loop = nullptr;
  bool m_ended = false;
  int m_result = 0;
  bool m_shiftAtEvent = false;
  PostedChanges m_posted;
  LoopWake m_wake;  // runs m_posted in whichever loop the UI thread is in
};

}  // namespace wzk::ui::qt
