// wzk6804-update on Windows: the controller through SetupAPI and the HID
// library, the windows on Win32.
#include <windows.h>

#include "app/update/shutdown_gate_windows.h"
#include "i18n/tr.h"
#include "device/hid_bus_windows.h"
#include "system/execution_state_windows.h"
#include "system/shutdown_block_windows.h"
#include "system/run_log_location.h"
#include "ui/update_firmware_app.h"
#include "ui/win32/win32_platform.h"
#include "update/carried_image.h"
#include "update/firmware_package.h"
#include "update/run_guard.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  wzk::ChooseLanguage();  // the owner's language, before any text is made
  wzk::WindowsHidBus bus;
  // A window program has no console to say it on: a log that cannot be written is skipped.
  wzk::FileRunLog runLog(wzk::DefaultRunLogPath(), {}, &wzk::LogFileName);
  // No sleep, log-off or shutdown while a run writes the controller.
  wzk::ExecutionStateGuard awake;
  wzk::ShutdownBlock noShutdown;
  wzk::ShutdownGate endSession(noShutdown);
  wzk::RunGuards guards{&awake, &noShutdown};
  wzk::ui::win32::Win32Platform platform(instance, &endSession);
  wzk::ui::CUpdateFirmwareApp app(platform, bus, wzk::CarriedFirmware(), {}, &guards, &runLog);
  app.SetNotice(wzk::CarriedFirmwareNotice());  // says so if this build carries the stand-in
  app.InitInstance();  // false once the window has closed: there is no message loop to run
  return 0;
}
