#pragma once
// The advice the Linux programs give when the controller is plugged in but
// this user may not open it: what to install and that the controller must be
// plugged in again. The window shows it under its own fields, whose texts
// stay what they are for every other state; the command line prints it when
// it finds no controller.

#include <functional>
#include <string>

#include "app/access_hint.h"
#include "device/hid_bus_hidapi.h"
#include "i18n/tr.h"

namespace wzk {

namespace ui::qt {
class QtDialogWindow;
}

// The advice to show now ("" for none), as a search ends: only when that
// search found no controller and was refused the controller's node, and the
// Device field shows none (after an Update click that found nothing the field
// keeps the controller it showed, and so does the window).
inline std::string AccessHint(const HidapiSearch& ended, const std::string& deviceText) {
  if (ended.found || ended.refused.empty() || !deviceText.empty()) return "";
  return Tr(ACCESS_HINT);
}

// The hook for QtPlatform that keeps the main window's advice line up to
// date: each search of `bus` that ends posts the advice for it to the window,
// in order with the monitor's own changes. `bus` must outlive the windows.
std::function<void(ui::qt::QtDialogWindow&)> AccessHintHook(HidapiHidBus& bus);

}  // namespace wzk
