#pragma once

// The installed developer software: Homebrew's formulae and casks (Linuxbrew
// here), runtimes kept by version managers, the language runtimes the system
// packages (Python and Ruby, at the versions dpkg records), and Homebrew
// itself; Homebrew's vulnerability check; and the preview and run of an
// upgrade of exactly the formulae the user confirmed. Apps are not listed
// for an update framework inside them: the framework whose known issues the
// list names ships in macOS apps only, and no Linux app carries it.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Developer/InstalledSoftwareSource.h"

namespace ombrelith::projects {

class LiveInstalledSoftware final : public core::InstalledSoftwareSource {
 public:
  static constexpr std::string_view brewPath = "/home/linuxbrew/.linuxbrew/bin/brew";
  static constexpr std::string_view brewSearchPath = "/home/linuxbrew/.linuxbrew/bin:/usr/bin:/bin:/usr/sbin:/sbin";
  static constexpr std::string_view dpkgQueryPath = "/usr/bin/dpkg-query";
  static constexpr std::size_t upgradeOutputKept = 2000;

  struct Finished {
    int status = 0;
    std::string output;
  };
  // Runs the package manager: program, arguments after it, environment, time
  // limit; absent when it could not run.
  using Runner =
      std::function<std::optional<Finished>(const std::string& program, const std::vector<std::string>& arguments,
                                            const std::vector<std::string>& environment, std::chrono::seconds limit)>;

  explicit LiveInstalledSoftware(std::string home, std::string brew = std::string(brewPath),
                                 Runner runner = runWithLimit, std::string dpkgQuery = std::string(dpkgQueryPath))
      : home_(std::move(home)), brew_(std::move(brew)), runner_(std::move(runner)), dpkgQuery_(std::move(dpkgQuery)) {}

  // Whether Homebrew is installed here: only then is anything asked of it.
  static bool homebrewInstalled(const std::string& brew = std::string(brewPath));

  std::vector<core::InstalledSoftware> inventory() override;
  std::optional<core::VulnerabilityScan> vulnerabilities() override;
  std::vector<std::string> upgradePlan(const std::vector<std::string>& formulae) override;
  // An empty confirmation upgrades nothing; names go after "--" and a name
  // that is no formula name (one starting with "-" among them) is refused.
  core::UpgradeResult upgrade(const core::UpgradeConfirmation& confirmation) override;

  std::vector<core::InstalledSoftware> versionManagerRuntimes() const;
  // "python3" and "ruby" as the system's packages install them, each only
  // when installed.
  std::vector<core::InstalledSoftware> appleRuntimes();
  // The upstream version of an installed system package ("3.11.2" of
  // "3.11.2-1+b1", "3.1" of "1:3.1"); none when it is not installed or dpkg
  // cannot be asked.
  std::optional<std::string> bundleVersion(std::string_view package);
  // The upstream part of a line of `dpkg-query` with the status and the
  // version separated by a tab; none unless the status says installed.
  static std::optional<std::string> installedPackageVersion(std::string_view output);
  static std::optional<std::string> homebrewVersion(std::string_view output);

  // The child-process runner: stdin and stderr on /dev/null, the exact
  // environment, SIGTERM at the limit.
  static std::optional<Finished> runWithLimit(const std::string& program, const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& environment, std::chrono::seconds limit);

 private:
  std::optional<Finished> brew(const std::vector<std::string>& arguments, std::chrono::seconds limit, bool quiet);

  std::string home_;
  std::string brew_;
  Runner runner_;
  std::string dpkgQuery_;
};

}  // namespace ombrelith::projects
