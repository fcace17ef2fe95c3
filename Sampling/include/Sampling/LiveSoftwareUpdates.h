#pragma once

// The live software-update source on a Debian system. Installed updates come
// from apt's history (/var/log/apt/history.log and its plain rotation
// history.log.1): the system's own is an upgrade of "base-files", the
// package that carries the release, named with the system's name; an app's
// is an install or upgrade of the package that owns its desktop entry (found
// in dpkg's file lists). Pending updates come from PackageKit on the system
// bus; without it there are none.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Devices/SoftwareUpdates.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Platform/Bus.h"

namespace ombrelith::sampling {

// One run of apt as its history records it.
struct AptTransaction {
  struct Change {
    enum class Action { install, upgrade, downgrade, reinstall };
    Action action = Action::install;
    std::string package;  // without its architecture
    std::string version;  // the version it has after the run
    friend bool operator==(const Change&, const Change&) = default;
  };
  core::Date start;
  std::vector<Change> changes;
  friend bool operator==(const AptTransaction&, const AptTransaction&) = default;
};

// Where apt and dpkg keep their records.
struct SoftwareUpdatePlaces {
  std::filesystem::path aptLogs = "/var/log/apt";         // history.log, history.log.1
  std::filesystem::path dpkgInfo = "/var/lib/dpkg/info";  // <package>[:arch].list
};

class LiveSoftwareUpdates final : public core::SoftwareUpdateSource {
 public:
  using BusOpener = std::function<std::expected<platform::Bus, platform::BusError>()>;

  using Places = SoftwareUpdatePlaces;

  // The package whose release names the system.
  static constexpr std::string_view releasePackage = "base-files";
  // How long PackageKit may take to list the updates.
  static constexpr std::chrono::seconds packageKitLimit{10};

  explicit LiveSoftwareUpdates(Places places = {}, BusOpener openBus = platform::Bus::system,
                               core::LocalCalendar calendar = core::LocalCalendar::current());

  std::vector<core::PendingUpdate> pendingUpdates() override;
  std::vector<core::InstalledUpdate> installedUpdates(const std::vector<core::AppIdentity>& apps,
                                                      core::Date since) override;

  // The transactions of a history log, in file order. A block counts only
  // with a readable "Start-Date" (local time, in the calendar's zone); a
  // package entry that cannot be read is skipped, the rest of its line kept.
  static std::vector<AptTransaction> parseHistory(std::string_view text, const core::LocalCalendar& calendar);

  // The package that installed a file, from dpkg's lists; nothing when none did.
  static std::optional<std::string> owningPackage(const std::filesystem::path& file,
                                                  const std::filesystem::path& dpkgInfo);

 private:
  std::vector<AptTransaction> history() const;

  Places places_;
  BusOpener openBus_;
  core::LocalCalendar calendar_;
};

}  // namespace ombrelith::sampling
