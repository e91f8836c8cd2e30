#pragma once
// Keeps the machine from sleeping, suspending or shutting down while a run
// writes the controller: a logind inhibitor lock, taken over the system
// D-Bus at Hold and given back at Release. Where there is no system bus or
// no logind, the run goes on without the lock.

#include <chrono>
#include <string>

#include "i18n/tr.h"
#include "update/run_guard.h"

namespace wzk {

// What the lock says to the user who asks why the machine will not sleep.
inline constexpr const char* INHIBIT_WHY = N_("Updating the controller's firmware");  // shown in the owner's language
// Sleep and shutdown (log-off too: it ends the session the program runs in)
// and the idle action, which is often a suspend.
inline constexpr const char* INHIBIT_WHAT = "sleep:shutdown:idle";

// How long taking the lock may hold up the start of a run. logind answers in
// a few milliseconds; a bus that is stuck must not keep a run waiting, and a
// run without the lock is still a run.
inline constexpr std::chrono::milliseconds INHIBIT_CALL_LIMIT{250};

class LogindSleepInhibitor : public RunGuard {
 public:
  // `who` is the program's name as logind lists it. `busAddress` is a D-Bus
  // address such as "unix:path=/run/dbus/system_bus_socket"; empty means the
  // system bus (DBUS_SYSTEM_BUS_ADDRESS, or its standard socket).
  explicit LogindSleepInhibitor(std::string who, std::string busAddress = {});
  ~LogindSleepInhibitor() override;
  LogindSleepInhibitor(const LogindSleepInhibitor&) = delete;
  LogindSleepInhibitor& operator=(const LogindSleepInhibitor&) = delete;

  void Hold() override;     // takes the lock, if it can be had
  void Release() override;  // closes the lock's descriptor: logind drops it
  bool Holding() const { return m_lock >= 0; }

 private:
  std::string m_who;
  std::string m_busAddress;
  int m_lock = -1;  // the descriptor logind handed out; the lock lasts while it is open
};

}  // namespace wzk
