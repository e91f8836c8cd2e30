// The demo page: the same window in front of the simulated controller, which
// is plugged in a moment after the page starts; no device chooser, nothing
// leaves the page.
#include "i18n/tr.h"
#include "sim/demo_controller.h"
#include "ui/update_firmware_app.h"
#include "ui/web/web_platform.h"
#include "update/firmware_package.h"

int main() {
  wzk::ChooseLanguage();  // the owner's language, before any text is made
  wzk::demo::DemoController controller;
  wzk::ui::web::WebPlatform platform;
  wzk::ui::CUpdateFirmwareApp app(platform, controller.Bus(), wzk::CarriedFirmware());
  app.SetNotice(wzk::demo::DEMO_NOTICE);
  app.InitInstance();
  return 0;
}
