#pragma once
// Device-interface notifications of the HID class through the Configuration
// Manager (CM_Register_Notification). The functions are looked up in
// cfgmgr32.dll when the program runs, because Windows before 8, and Wine up
// to at least 8.0, do not have them: the program then goes by its clock.

// clang-format off
#include <windows.h>
#include <cfgmgr32.h>
// clang-format on

#include <mutex>

#include "device/hid_bus.h"

namespace wzk {

// MinGW's cfgmgr32.h has the types of these two but not their declarations.
using CmRegisterNotification = CONFIGRET(WINAPI*)(PCM_NOTIFY_FILTER filter, PVOID context,
                                                  PCM_NOTIFY_CALLBACK callback,
                                                  PHCMNOTIFICATION notification);
using CmUnregisterNotification = CONFIGRET(WINAPI*)(HCMNOTIFICATION notification);

struct HidNotifyFunctions {
  CmRegisterNotification registerNotification = nullptr;
  CmUnregisterNotification unregisterNotification = nullptr;

  // cfgmgr32.dll's, from the system folder only; both null where it lacks either.
  static HidNotifyFunctions FromSystem();
};

// One registration at a time, for the HID interface class.
class HidNotifications {
 public:
  explicit HidNotifications(const HidNotifyFunctions& functions) : m_functions(functions) {}
  ~HidNotifications() { Stop(); }
  HidNotifications(const HidNotifications&) = delete;
  HidNotifications& operator=(const HidNotifications&) = delete;

  // Registers, replacing any registration before; false when the functions
  // are missing or the registration fails, and `onEvent` is then never called.
  bool Start(HidEventHandler onEvent);
  // Unregisters; once it returns `onEvent` is not called again, even by a
  // notification the system had already under way.
  void Stop();

 private:
  static DWORD CALLBACK Notified(HCMNOTIFICATION notification, PVOID context,
                                 CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA data,
                                 DWORD size);

  HidNotifyFunctions m_functions;
  HCMNOTIFICATION m_registration = nullptr;
  std::mutex m_handlerMutex;  // held while the handler runs, so that Stop waits for it
  HidEventHandler m_handler;
};

}  // namespace wzk
