#pragma once

// Who keeps the machine or its display awake right now: the blocking
// inhibitor locks that logind holds for "sleep" and "shutdown" (the machine)
// and "idle" (the display), each attributed to the app of the process that
// took it. Delay locks, which only postpone a suspend for a moment, and locks
// on key and lid handling are left out, and so is the app's own Stay Awake
// lock. Every call reads the system afresh; nothing is cached.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Devices/SleepBlocker.h"
#include "Core/Devices/SleepBlockers.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/AppIdentity.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::grouping {

// One inhibitor lock as logind lists it.
struct Inhibitor {
  std::string what;  // what it holds off, ":"-separated: "shutdown", "sleep", "idle", "handle-lid-switch"...
  std::string who;   // how the holder names itself
  std::string why;   // the reason it gives
  std::string mode;  // "block" or "block-weak" hold it off; "delay" only postpones it
  std::uint32_t uid = 0;
  std::uint32_t pid = 0;

  friend bool operator==(const Inhibitor&, const Inhibitor&) = default;
};
OMBRELITH_RECORD(Inhibitor, what, who, why, mode, uid, pid);

// Why logind's list could not be read.
struct InhibitorReadError {
  std::string message;
  const std::string& describe() const { return message; }
};

class LiveSleepBlockers final : public core::SleepBlockerSource {
 public:
  struct Options {
    // Where /proc is.
    platform::SystemRoots roots;
    // The XDG data folders, most important first; absent: this process's
    // environment.
    std::optional<std::vector<std::filesystem::path>> dataFolders;
  };

  // The reason the app's own Stay Awake lock gives (it is left out).
  static constexpr std::string_view stayAwakeReason = "Ombrelith: Stay Awake";

  LiveSleepBlockers();
  explicit LiveSleepBlockers(Options options);

  // Sorted by app name, then reason (code-point order). Empty when logind
  // cannot be asked.
  std::vector<core::SleepBlocker> blockers() override;

  // logind's inhibitor locks, over the system bus, waiting at most 5 seconds.
  static std::expected<std::vector<Inhibitor>, InhibitorReadError> listInhibitors();

  using NameLookup = std::function<std::optional<std::string>(std::int32_t pid)>;
  using IdentityLookup = std::function<core::AppIdentity(std::int32_t pid, const std::string& processName)>;

  // The records for a list of locks, sorted. The process name of a holder
  // whose name cannot be read is "pid " and its pid. A record's id is the
  // pid, "-" and the reason, with "-2", "-3"... added to later records that
  // would repeat one.
  static std::vector<core::SleepBlocker> records(const std::vector<Inhibitor>& inhibitors,
                                                 const NameLookup& processName, const IdentityLookup& identity);

  // The holder's command name, absent when the process cannot be read.
  std::optional<std::string> processName(std::int32_t pid) const;

  // The holder's identity: "system:<name>" for the system's own processes
  // (kernel threads, system services, service managers), the app its unit
  // names when that has a desktop entry, else AppIdentity::other of the name.
  core::AppIdentity identity(std::int32_t pid, const std::string& processName) const;

 private:
  platform::SystemRoots roots_;
  std::vector<std::filesystem::path> dataFolders_;
};

}  // namespace ombrelith::grouping
