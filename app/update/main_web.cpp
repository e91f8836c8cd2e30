// The update page: the utility's window on the page, the controller over
// WebHID. The program runs on the page's main thread, where WebHID and the
// page are, and waits there without holding the browser up
// (device/web_wait.h); the monitor runs on a worker thread.
#include "app/access_hint.h"
#include "i18n/tr.h"
#include "device/hid_bus_web.h"
#include "device/web_wait.h"
#include "ui/update_firmware_app.h"
#include "ui/web/web_platform.h"
#include "update/carried_image.h"
#include "update/firmware_package.h"

namespace {

int Program() {
  wzk::WebHidBus bus;
  // A browser on Linux opens the controller with this user's rights, as the window does.
  bus.SetOpenRefusedNotice(wzk::Tr(wzk::ACCESS_HINT), wzk::Tr(wzk::BROWSER_OPEN_HINT));
  wzk::ui::web::WebPlatform platform;
  wzk::ui::CUpdateFirmwareApp app(platform, bus, wzk::CarriedFirmware());
  app.SetNotice(wzk::CarriedFirmwareNotice());  // says so if this build carries the stand-in
  app.InitInstance();
  return 0;
}

}  // namespace

int main() {
  wzk::ChooseLanguage();  // the owner's language, before any text is made
  wzk::web::StartOnMainThread(Program);
  return 0;
}
