#include "ui/update_firmware_dlg.h"

#include "ui/about_dlg.h"
#include "update/recorded_run.h"

namespace wzk::ui {
namespace {
// How often the Update handler looks again while a monitor pass holds the link.
constexpr std::chrono::milliseconds TURN_POLL{10};
// How the window's runs are named in the log.
constexpr const char* PROGRAM_NAME = "wzk6804-update";
}  // namespace

CUpdateFirmwareDlg::CUpdateFirmwareDlg(Platform& platform, HidBus& bus, const FirmwarePackage& package,
                                       DialogTimings timings, RunGuard* runGuard, RunLog* runLog)
    : Dialog(platform, MainDialogTemplate()),
      MonitorView(bus, timings.monitor),
      m_package(package),
      m_dialogTimings(timings),
      m_runGuard(runGuard),
      m_runLog(runLog) {}

CUpdateFirmwareDlg::~CUpdateFirmwareDlg() {
  // Only reached with the monitor running if the window ended some other way.
  m_bRun = false;
  if (m_monitorThread.joinable()) m_monitorThread.join();
}

bool CUpdateFirmwareDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  if (const char* about = ResourceText(ID_ABOUT_STRING); about && *about)
    Window().AddAboutItem(ABOUT_COMMAND, Tr(about));
  Window().SetIcon(ID_APP_ICON);

  m_bRun = true;
  m_link.CloseDevice();
  m_bBusy = false;
  m_monitorThread = std::thread([this] { DeviceMonitor(*this); });
  m_pMonitor = &m_monitorThread;

  ShowDevice("");
  Window().SetItemText(ID_DEVICE_VERSION_FIELD, "");
  Window().SetItemText(ID_FILE_VERSION_FIELD, VersionText(FILE_VERSION));
  return true;
}

void CUpdateFirmwareDlg::OnSysCommand(unsigned command) {
  if ((command & 0xFFF0) == ABOUT_COMMAND) {
    CAboutDlg about(DialogPlatform(), this);
    about.DoModal();
  } else {
    Dialog::OnSysCommand(command);
  }
}

void CUpdateFirmwareDlg::OnCommand(int controlId) {
  if (controlId == ID_UPDATE_BUTTON)
    OnUpdateClicked();
  else
    Dialog::OnCommand(controlId);
}

void CUpdateFirmwareDlg::OnUpdateClicked() {
  if (m_inUpdate) return;  // the layer discards input during a run; never start a second one
  m_inUpdate = true;
  m_bBusy = true;
  Window().Wait(m_dialogTimings.handOverWait);
  // A discovery or identification the monitor began before the flag was set
  // finishes first; after that the monitor keeps off until the flag clears.
  std::unique_lock turn(m_linkTurn, std::defer_lock);
  while (!turn.try_lock()) Window().Wait(TURN_POLL);
  if (m_link.FindDevice()) {
    ShowRecovery("");  // the last run's line goes as this one starts
    UpdateOutcome outcome;
    if (m_runLog) {
      RecordedRun recorded(*this, m_runGuard, *m_runLog, PROGRAM_NAME, m_link.Path());
      outcome = RunUpdate(m_link, m_package, recorded, m_run, &recorded);
    } else {
      outcome = RunUpdate(m_link, m_package, *this, m_run, m_runGuard);
    }
    ShowRecovery(LocalRecoveryText(outcome));
  }
  turn.unlock();
  m_bBusy = false;
  UpdateEnded();
  m_inUpdate = false;
}

void CUpdateFirmwareDlg::ShowRecovery(const std::string& text) {
  m_recovery = text;
  ShowNotice();
}

void CUpdateFirmwareDlg::ShowDevice(const std::string& text) {
  // The monitor's texts are English; the window shows them in the owner's language.
  Window().SetItemText(ID_DEVICE_FIELD, Tr(text.c_str()));
  if (text.empty())
    m_deviceLine = Tr(NO_CONTROLLER_NOTICE);
  else if (text == UNKNOWN_DEVICE)
    m_deviceLine = Tr(NOT_LOADER_NOTICE);
  else
    m_deviceLine.clear();
  ShowNotice();
}

void CUpdateFirmwareDlg::ShowNotice() {
  std::string lines;
  for (const std::string* line : {&m_notice, &m_deviceLine, &m_recovery}) {
    if (line->empty()) continue;
    if (!lines.empty()) lines += '\n';
    lines += *line;
  }
  if (lines == m_shownNotice) return;
  m_shownNotice = lines;
  Window().SetFixedNotice(lines);
}

void CUpdateFirmwareDlg::StepProgress() {
  Window().ProgressStepIt(ID_PROGRESS_BAR);
  Window().Refresh();  // the run holds the UI thread: let the bar show each block
}

// The bar is driven as the common progress control is: its range is the
// run's steps, and it is stepped once for each.
void CUpdateFirmwareDlg::ShowProgress(const UpdateProgress& progress) {
  if (progress.done == 0) {
    Window().ProgressSetRange(ID_PROGRESS_BAR, 0, progress.total);
    Window().ProgressSetStep(ID_PROGRESS_BAR, 1);
    Window().ProgressSetPos(ID_PROGRESS_BAR, 0);
    m_barDone = 0;
  }
  for (; m_barDone < progress.done; ++m_barDone) StepProgress();
}

void CUpdateFirmwareDlg::MonitorSetDeviceText(const std::string& text) {
  Window().Post([this, text] { ShowDevice(text); });
}

void CUpdateFirmwareDlg::MonitorSetDeviceVersionText(const std::string& text) {
  Window().Post([this, text] { Window().SetItemText(ID_DEVICE_VERSION_FIELD, text); });
}

void CUpdateFirmwareDlg::MonitorEnableUpdate(bool enabled) {
  Window().Post([this, enabled] { Window().EnableItem(ID_UPDATE_BUTTON, enabled); });
}

void CUpdateFirmwareDlg::MonitorSetProgressPos(int pos) {
  Window().Post([this, pos] { Window().ProgressSetPos(ID_PROGRESS_BAR, pos); });
}

void CUpdateFirmwareDlg::StopMonitor() {
  m_bRun = false;
  // The monitor may be in the middle of a pass (a search and an
  // identification take up to a few read limits). Waiting through the layer
  // rather than in a bare join keeps the window painted meanwhile and throws
  // away what the user clicks or types; posting never blocks the monitor, so
  // it is not waiting for us.
  while (m_pMonitor) Window().Wait(m_dialogTimings.closePoll);
  if (m_monitorThread.joinable()) m_monitorThread.join();
}

void CUpdateFirmwareDlg::StopMonitorAndEnd(int result) {
  if (m_inUpdate) return;  // a run is writing flash: it is not to be cut short
  StopMonitor();
  m_link.CloseDevice();
  EndDialog(result);
}

}  // namespace wzk::ui
