// The demo on Windows: the Win32 windows on a simulated controller that is
// plugged in a moment after start. WZK_DEMO_AUTOCLICK=1 clicks Update once,
// a moment after the controller is shown, for unattended screenshots, and
// writes "identified" and "clicked" to the file WZK_DEMO_EVENTS names.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "i18n/tr.h"
#include "app/demo/demo_autoclick_windows.h"
#include "sim/demo_controller.h"
#include "ui/update_firmware_app.h"
#include "ui/win32/win32_platform.h"
#include "update/firmware_package.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  wzk::ChooseLanguage();  // the owner's language, before any text is made
  wzk::demo::DemoController controller;
  wzk::ui::win32::Win32Platform platform(instance);
  std::optional<wzk::demo::DemoAutoClick> autoClick;
  if (const char* value = std::getenv("WZK_DEMO_AUTOCLICK"); value && std::strcmp(value, "1") == 0)
  {
    const char* events = std::getenv("WZK_DEMO_EVENTS");
    autoClick.emplace(GetCurrentThreadId(), events ? events : "");
  }
  wzk::ui::CUpdateFirmwareApp app(platform, controller.Bus(), wzk::CarriedFirmware());
  app.SetNotice(wzk::demo::DEMO_NOTICE);
  app.InitInstance();
  return 0;
}
