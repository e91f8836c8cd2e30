// The update page: the utility's window on the page, the controller over
// WebHID. The program runs on a worker thread of the page (its "UI thread");
// the page's own thread stays free for the browser, WebHID and the DOM.
#include "device/hid_bus_web.h"
#include "ui/update_firmware_app.h"
#include "ui/web/web_platform.h"
#include "update/carried_image.h"
#include "update/firmware_package.h"

int main() {
  wzk::WebHidBus bus;
  wzk::ui::web::WebPlatform platform;
  wzk::ui::CUpdateFirmwareApp app(platform, bus, wzk::CarriedFirmware());
  app.SetNotice(wzk::CarriedFirmwareNotice());  // says so if this build carries the stand-in
  app.InitInstance();
  return 0;
}
