#pragma once
// The application object: runs the main window modally, then lets the process end.
#include <string>
#include <utility>

#include "device/hid_bus.h"
#include "ui/dialog_layer.h"
#include "ui/update_firmware_dlg.h"
#include "update/firmware_package.h"

namespace wzk::ui {

class CUpdateFirmwareApp {
 public:
  CUpdateFirmwareApp(Platform& platform, HidBus& bus, const FirmwarePackage& package,
                     DialogTimings timings = {}, RunGuard* runGuard = nullptr, RunLog* runLog = nullptr)
      : m_platform(platform),
        m_bus(bus),
        m_package(package),
        m_timings(timings),
        m_runGuard(runGuard),
        m_runLog(runLog) {}

  // Runs the main dialog until it ends. Always false: there is no message
  // loop to enter afterwards, so the process ends.
  bool InitInstance();
  // A line the main window shows under its controls: what kind of program this is.
  void SetNotice(std::string text) { m_notice = std::move(text); }

 private:
  Platform& m_platform;
  HidBus& m_bus;
  const FirmwarePackage& m_package;
  const DialogTimings m_timings;
  RunGuard* m_runGuard;
  RunLog* m_runLog;
  std::string m_notice;
};

}  // namespace wzk::ui
