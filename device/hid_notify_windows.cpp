#include "device/hid_notify_windows.h"

// MinGW's hidsdi.h declares C functions without extern "C" of its own.
extern "C" {
#include <hidsdi.h>
}

namespace wzk {
namespace {

// GetProcAddress gives every function as one type; going through void (*)()
// tells the compiler the conversion to the real type is meant.
template <typename Function>
Function Lookup(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

HidNotifyFunctions HidNotifyFunctions::FromSystem() {
  // Loaded once and kept for the process's life: the pointers stay valid.
  // The system folder only, so that no cfgmgr32.dll beside the program or in
  // the current folder is loaded in its place.
  static const HidNotifyFunctions functions = [] {
    HidNotifyFunctions found;
    HMODULE module = LoadLibraryExA("cfgmgr32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return found;
    found.registerNotification =
        Lookup<CmRegisterNotification>(module, "CM_Register_Notification");
    found.unregisterNotification =
        Lookup<CmUnregisterNotification>(module, "CM_Unregister_Notification");
    if (!found.registerNotification || !found.unregisterNotification) return HidNotifyFunctions{};
    return found;
  }();
  return functions;
}

bool HidNotifications::Start(HidEventHandler onEvent) {
  Stop();
  if (!m_functions.registerNotification || !m_functions.unregisterNotification || !onEvent) {
    return false;
  }
  {
    // Set before registering: the first notification may come before the
    // registration has returned.
    const std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_handler = std::move(onEvent);
  }
  CM_NOTIFY_FILTER filter{};
  filter.cbSize = sizeof filter;
  filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
  HidD_GetHidGuid(&filter.u.DeviceInterface.ClassGuid);
  HCMNOTIFICATION registration = nullptr;
  if (m_functions.registerNotification(&filter, this, &HidNotifications::Notified,
                                       &registration) != CR_SUCCESS) {
    const std::lock_guard<std::mutex> lock(m_handlerMutex);
    m_handler = {};
    return false;
  }
  m_registration = registration;
  return true;
}

void HidNotifications::Stop() {
  if (m_registration != nullptr) {
    // Not under the handler's lock: unregistering waits for notifications
    // under way, and one of those may be waiting for the lock.
    m_functions.unregisterNotification(m_registration);
    m_registration = nullptr;
  }
  const std::lock_guard<std::mutex> lock(m_handlerMutex);
  m_handler = {};
}

DWORD CALLBACK HidNotifications::Notified(HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action,
                                          PCM_NOTIFY_EVENT_DATA, DWORD) {
  HidEvent event;
  switch (action) {
    case CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL:
      event = HidEvent::Arrived;
      break;
    case CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL:
      event = HidEvent::Removed;
      break;
    default:
      return ERROR_SUCCESS;  // not sent for an interface class; nothing to tell
  }
  auto* self = static_cast<HidNotifications*>(context);
  const std::lock_guard<std::mutex> lock(self->m_handlerMutex);
  if (self->m_handler) self->m_handler(event);
  return ERROR_SUCCESS;
}

}  // namespace wzk
