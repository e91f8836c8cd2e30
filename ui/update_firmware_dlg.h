#pragma once
// The utility's one working window: the attached controller, its firmware
// version and the carried one, the Update button and the progress bar. It owns
// the device link and the monitor thread, and runs the update on a click.

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "monitor/device_monitor.h"
#include "ui/dialog_layer.h"
#include "update/firmware_package.h"
#include "update/run_log.h"
#include "update/run_update.h"
#include "update/update_view.h"

namespace wzk::ui {

struct DialogTimings {
  MonitorTimings monitor{};
  // The pause between taking the link from the monitor and finding the
  // controller afresh, part of the update's fixed timing. It is not what keeps
  // the two apart: a monitor pass under way holds the link's turn, and the
  // update waits for that turn after this pause.
  std::chrono::milliseconds handOverWait{100};
  // How often closing looks whether the monitor has stopped.
  std::chrono::milliseconds closePoll{100};
};

// Under the controls while the Device field is empty: what to do.
inline constexpr const char* NO_CONTROLLER_NOTICE =
    N_("No controller found: plug in the controller, and it shows here once it is found.");

class CUpdateFirmwareDlg : public Dialog, public MonitorView, public UpdateView {
 public:
  CUpdateFirmwareDlg(Platform& platform, HidBus& bus, const FirmwarePackage& package,
                     DialogTimings timings = {}, RunGuard* runGuard = nullptr, RunLog* runLog = nullptr);
  ~CUpdateFirmwareDlg() override;

  bool OnInitDialog() override;
  void OnSysCommand(unsigned command) override;
  void OnCommand(int controlId) override;
  void OnClose() override { StopMonitorAndEnd(ID_CANCEL); }
  void OnOK() override { StopMonitorAndEnd(ID_OK_BUTTON); }
  void OnCancel() override { StopMonitorAndEnd(ID_CANCEL); }
  void OnUpdateClicked();
  // Shown under the window's controls from the start ("" for none); set before DoModal.
  void SetNotice(const std::string& text) { m_notice = Tr(text.c_str()); }

  // UpdateView, on the UI thread.
  void BeginWaitCursor() override { Window().BeginWaitCursor(); }
  void EndWaitCursor() override { Window().EndWaitCursor(); }
  void ShowProgress(const UpdateProgress& progress) override;
  void SetDeviceVersionText(const std::string& text) override { Window().SetItemText(ID_DEVICE_VERSION_FIELD, text); }
  void ShowOutcome(const UpdateOutcome& outcome) override {
    Window().ShowMessage(LocalOutcomeText(outcome), LocalOutcomeCaption(outcome));
  }
  bool ShiftDownAtClick() override { return Window().ShiftDown(); }

  // MonitorView, from the monitor thread: posted to the UI thread.
  void MonitorSetDeviceText(const std::string& text) override;
  void MonitorSetDeviceVersionText(const std::string& text) override;
  void MonitorEnableUpdate(bool enabled) override;
  void MonitorSetProgressPos(int pos) override;

 private:
  void StopMonitorAndEnd(int result);
  // The line under the controls that says what the last run left the
  // controller in (update/update_outcome.h); "" for none.
  void ShowRecovery(const std::string& text);
  // The Device field and the line that explains it (empty: what to do;
  // "Unknown Device !": what it means).
  void ShowDevice(const std::string& text);
  // The lines under the controls, in order: the application's notice, what
  // the Device field means, what the last run left.
  void ShowNotice();
  void StopMonitor();
  void StepProgress();

  const FirmwarePackage& m_package;
  const DialogTimings m_dialogTimings;
  RunGuard* m_runGuard;  // held by every run, if the platform gives one
  RunLog* m_runLog;      // records every run, if given
  std::thread m_monitorThread;
  // The window's state of a run: kept for the window's lifetime although
  // nothing reads it back once a run has ended.
  UpdateRun m_run;
  bool m_inUpdate = false;
  int m_barDone = 0;  // the run's steps the bar has been stepped through
  std::string m_notice;
  std::string m_deviceLine;
  std::string m_recovery;
  std::string m_shownNotice;
};

}  // namespace wzk::ui
