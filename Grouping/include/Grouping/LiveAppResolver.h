#pragma once

// The app each process of a pass belongs to, decided by the resolution rules
// over what this system tells about its processes: the app unit each process
// runs in (its control group), the desktop entry that unit names (standing in
// for the app's bundle: its name, whether the desktop shows it), and the
// system's own processes (kernel threads, system services, service managers).
//
// A process is resolved once for its whole life: the answer is cached under
// its pid, start time and executable, so a pass of known processes is one
// lookup each, with no system call. The control group and desktop file of a
// process instance are read once; a desktop file is looked at again at most
// every 300 seconds and re-read only when its modification time changed.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/AppResolver.h"
#include "Core/Records/ProcessReading.h"
#include "Grouping/AppResolution.h"
#include "Platform/SystemRoots.h"

namespace ombrelith::grouping {

class LiveAppResolver final : public core::AppResolver {
 public:
  struct Options {
    // Where /proc (and /etc, for the first regular user id) are.
    platform::SystemRoots roots;
    // The XDG data folders, most important first; absent: this process's
    // environment ($XDG_DATA_HOME, $XDG_DATA_DIRS).
    std::optional<std::vector<std::filesystem::path>> dataFolders;
    // The user's own account; absent: this process's user.
    std::optional<std::uint32_t> userID;
    // The continuous clock (keeps counting during sleep); absent: the real one.
    std::function<core::ContinuousClock::time_point()> now;
    // The process responsible for another; absent: this system's answer
    // (none, so the parent walk decides).
    std::function<std::optional<std::int32_t>(std::int32_t)> responsible;
  };

  // How long a desktop file's last look stands before its date is checked again.
  static constexpr std::chrono::seconds bundleRecheck{300};

  LiveAppResolver();
  explicit LiveAppResolver(Options options);
  ~LiveAppResolver() override;
  LiveAppResolver(const LiveAppResolver&) = delete;
  LiveAppResolver& operator=(const LiveAppResolver&) = delete;

  // One identity per pid of the pass, in a map kept from call to call: a
  // known process's entry is left as it stands. Calls run one at a time, and
  // the answer holds until the next.
  const std::unordered_map<std::int32_t, core::AppIdentity>& resolve(
      const std::vector<core::ProcessReading>& readings) override;

  // What the desktop file at a path says, through the cache; absent when the
  // path is no readable desktop entry. Its id is the file name without
  // ".desktop".
  std::optional<BundleInfo> bundleInfo(const std::string& path);

  // How many process instances have a cached identity.
  std::size_t cachedIdentityCount() const;

 private:
  struct State;
  mutable std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace ombrelith::grouping
