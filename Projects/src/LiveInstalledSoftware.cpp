/*
 * Collects the software installed on the machine and carries out confirmed Homebrew upgrades. The
 * inventory joins Homebrew's own listing, the folders of version managers under the home folder,
 * and the system packages that dpkg-query reports. Commands are started through runner_, and those
 * for Homebrew first pass through brew(), which sets the environment. Their output is handed to
 * InstalledSoftwareParsing or to the small parsers here. A source that is absent or fails adds
 * nothing and does not stop the others.
 */
#include "Projects/LiveInstalledSoftware.h"

#include <unistd.h>

#include <filesystem>

#include "Core/Developer/HomebrewUpgrade.h"
#include "Core/Developer/KnownIssues.h"
#include "Core/Foundation/Log.h"
#include "Platform/ChildProcess.h"
#include "Platform/ProcessFiles.h"
#include "Platform/TextFields.h"
#include "Projects/InstalledSoftwareParsing.h"

namespace ombrelith::projects {

namespace {

std::shared_ptr<spdlog::logger> softwareLog() { return core::logger("projects", "software"); }

// One invalid sequence empties the whole text; nothing is repaired. A plan then has no lines, and
// an upgrade loses its output but keeps its status.
std::string softwareUTF8(std::string text) { return platform::isValidUTF8(text) ? text : std::string(); }

// The folder's entries; links among them only when `withLinks`.
std::vector<std::string> softwareEntries(const std::filesystem::path& folder, bool withLinks) {
  std::vector<std::string> names;
  std::error_code error;
  // The overloads with an error code keep a missing or unreadable folder from throwing: the loop
  // just ends, and the caller gets an empty list for a version manager that is not there.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!withLinks && it->is_symlink(error)) continue;
    names.push_back(it->path().filename().string());
  }
  return names;
}

}  // namespace

// An empty result means that the child gave no usable ending. A child that ran and failed still
// returns its status and output, so callers must look at the status if it matters to them.
std::optional<LiveInstalledSoftware::Finished> LiveInstalledSoftware::runWithLimit(
    const std::string& program, const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
    std::chrono::seconds limit) {
  platform::ChildRequest request;
  request.path = program;
  request.arguments = arguments;
  request.environment = environment;
  request.timeout = limit;
  auto result = platform::runChild(request);
  if (!result || result->ending == platform::ChildResult::Ending::unknown) return std::nullopt;
  if (result->timedOut)
    softwareLog()->warn("{} ran past its limit; stopping it", std::filesystem::path(program).filename().string());
  // Follows the shell's convention for a child ended by a signal: signal 9 gives 137 and signal 15
  // gives 143, so such an ending never looks like success.
  const int status = result->ending == platform::ChildResult::Ending::exited ? result->exitCode : 128 + result->signal;
  return Finished{status, std::move(result->output)};
}

bool LiveInstalledSoftware::homebrewInstalled(const std::string& brew) { return ::access(brew.c_str(), X_OK) == 0; }

std::optional<LiveInstalledSoftware::Finished> LiveInstalledSoftware::brew(const std::vector<std::string>& arguments,
                                                                           std::chrono::seconds limit, bool quiet) {
  // Without an executable at this path the answer is the same empty result as for a failed run, so
  // callers handle both in one way.
  if (::access(brew_.c_str(), X_OK) != 0) return std::nullopt;
  std::vector<std::string> environment{"HOME=" + home_,       "PATH=" + std::string(brewSearchPath),
                                       "LANG=en_US.UTF-8",    "HOMEBREW_NO_ENV_HINTS=1",
                                       "HOMEBREW_NO_COLOR=1", "HOMEBREW_NO_EMOJI=1"};
  // Queries are quiet: Homebrew then answers from the data it already has instead of updating
  // itself first. The upgrade passes false and leaves both settings to Homebrew's defaults.
  if (quiet) {
    environment.push_back("HOMEBREW_NO_AUTO_UPDATE=1");
    environment.push_back("HOMEBREW_NO_ANALYTICS=1");
  }
  return runner_(brew_, arguments, environment, limit);
}

std::vector<core::InstalledSoftware> LiveInstalledSoftware::versionManagerRuntimes() const {
  std::vector<core::InstalledSoftware> items;
  for (const auto& place : InstalledSoftwareParsing::places()) {
    const std::filesystem::path folder = std::filesystem::path(home_) / place.path;
    // Here the entries are the versions themselves, as in ".pyenv/versions/3.12.1". Links are
    // accepted, and names that are not versions are dropped by runtime().
    if (place.kind) {
      for (const auto& name : softwareEntries(folder, true))
        if (auto item = InstalledSoftwareParsing::runtime(name, *place.kind, place.origin)) items.push_back(*item);
      continue;
    }
    // Here a tool's folder comes first, as in ".asdf/installs/nodejs/20.11.0". The tool folder may
    // be a link, but links among its versions are skipped.
    for (const auto& tool : softwareEntries(folder, true)) {
      auto kind = InstalledSoftwareParsing::kind(tool);
      if (!kind) continue;
      // Aliases such as a "latest" link name a version listed already.
      for (const auto& name : softwareEntries(folder / tool, false))
        if (auto item = InstalledSoftwareParsing::runtime(name, *kind, place.origin)) items.push_back(*item);
    }
  }
  return items;
}

// Expects the status, a tab and the version, as bundleVersion requests them. "install ok
// installed", a tab and "1:3.2~ubuntu1" give "3.2": the epoch goes first, since otherwise the
// digits would end at the colon and leave only "1", which cleanVersion refuses.
std::optional<std::string> LiveInstalledSoftware::installedPackageVersion(std::string_view output) {
  if (!platform::isValidUTF8(output)) return std::nullopt;
  const auto line = output.substr(0, output.find('\n'));
  const auto tab = line.find('\t');
  // The status must match in full, so a removed package whose configuration files remain does not
  // count as installed.
  if (tab == std::string_view::npos || line.substr(0, tab) != "install ok installed") return std::nullopt;
  auto version = line.substr(tab + 1);
  // Debian's epoch before the colon and its own revision and repackaging
  // marks after the upstream numbers are not the runtime's version.
  if (const auto colon = version.find(':'); colon != std::string_view::npos) version.remove_prefix(colon + 1);
  const auto end = version.find_first_not_of("0123456789.");
  return InstalledSoftwareParsing::cleanVersion(version.substr(0, end));
}

// The format string must keep its tab and newline, because installedPackageVersion splits on them.
// The "--" makes sure that the package is read as a name and not as an option.
std::optional<std::string> LiveInstalledSoftware::bundleVersion(std::string_view package) {
  if (::access(dpkgQuery_.c_str(), X_OK) != 0) return std::nullopt;
  // A package that is not installed makes dpkg-query fail; its output then says nothing installed.
  auto answer = runner_(dpkgQuery_, {"--show", "--showformat=${Status}\t${Version}\n", "--", std::string(package)},
                        {"LANG=C", "PATH=/usr/bin:/bin"}, std::chrono::seconds(10));
  if (!answer) return std::nullopt;
  return installedPackageVersion(answer->output);
}

std::vector<core::InstalledSoftware> LiveInstalledSoftware::appleRuntimes() {
  std::vector<core::InstalledSoftware> items;
  for (const auto& [package, kind] :
       {std::pair{"python3", core::Runtime::Kind::python}, std::pair{"ruby", core::Runtime::Kind::ruby}}) {
    auto version = bundleVersion(package);
    if (!version) continue;
    core::InstalledSoftware item;
    // The package's name is kept, so this item is called "python3" and not by the name that
    // runtime() takes from the kind.
    item.name = package;
    item.version = *version;
    item.origin = core::InstalledSoftware::Origin::apple;
    item.onRequest = true;
    if (auto cycle = core::Runtime::cycleOf(*version, kind)) item.runtime = core::Runtime{kind, *cycle};
    items.push_back(std::move(item));
  }
  return items;
}

std::optional<std::string> LiveInstalledSoftware::homebrewVersion(std::string_view output) {
  if (!platform::isValidUTF8(output)) return std::nullopt;
  std::optional<std::string> version;
  bool seen = false;
  platform::forEachLine(output, [&](std::string_view line) {
    // Returning ends the work for one line only, not the walk over the lines, so the flag makes
    // the first non-empty line decide. "Homebrew 4.2.0" gives "4.2.0"; if another text comes
    // first, there is no version.
    if (seen || line.empty()) return;
    seen = true;
    if (line.starts_with("Homebrew ")) version = std::string(line.substr(9));
  });
  return version;
}

std::vector<core::InstalledSoftware> LiveInstalledSoftware::inventory() {
  std::vector<core::InstalledSoftware> items;
  // The exit status is not consulted: output that does not parse simply yields no items.
  if (auto listed = brew({"info", "--json=v2", "--installed"}, std::chrono::seconds(60), true))
    items = InstalledSoftwareParsing::installed(listed->output);
  auto runtimes = versionManagerRuntimes();
  items.insert(items.end(), runtimes.begin(), runtimes.end());
  auto system = appleRuntimes();
  items.insert(items.end(), system.begin(), system.end());
  if (auto printed = brew({"--version"}, std::chrono::seconds(30), true)) {
    if (auto version = homebrewVersion(printed->output)) {
      core::InstalledSoftware item;
      item.name = "Homebrew";
      item.version = *version;
      item.origin = core::InstalledSoftware::Origin::homebrewItself;
      item.onRequest = true;
      // Known issues of Homebrew itself are looked up by version right here, while those of
      // formulae come from the separate and much slower vulnerabilities() call.
      item.vulnerabilities = core::KnownIssues::homebrew(*version);
      items.push_back(std::move(item));
    }
  }
  return items;
}

std::optional<core::VulnerabilityScan> LiveInstalledSoftware::vulnerabilities() {
  auto report = brew({"vulns", "--json"}, std::chrono::seconds(300), true);
  // Empty both when brew could not run and when its report is unreadable, which is different from
  // a scan without findings.
  if (!report) return std::nullopt;
  return InstalledSoftwareParsing::vulnerabilityScan(report->output);
}

std::vector<std::string> LiveInstalledSoftware::upgradePlan(const std::vector<std::string>& formulae) {
  auto command = core::HomebrewUpgrade::planArguments(brew_, formulae);
  if (!command) return {};
  // The first element of the command is the program, which brew() supplies itself, so only the
  // rest is passed on.
  auto plan = brew(std::vector<std::string>(command->begin() + 1, command->end()), std::chrono::seconds(60), true);
  if (!plan) return {};
  return InstalledSoftwareParsing::upgradeLines(softwareUTF8(std::move(plan->output)));
}

core::UpgradeResult LiveInstalledSoftware::upgrade(const core::UpgradeConfirmation& confirmation) {
  // Exactly what was confirmed: nothing for an empty list, never "everything".
  auto command = core::HomebrewUpgrade::upgradeArguments(brew_, confirmation.formulae);
  if (!command) return {false, command.error().describe()};
  auto finished =
      brew(std::vector<std::string>(command->begin() + 1, command->end()), std::chrono::seconds(1800), false);
  // An empty message tells that brew gave no result at all; a refused list of formulae returns a
  // description instead.
  if (!finished) return {false, ""};
  std::string text = softwareUTF8(std::move(finished->output));
  std::string names;
  for (const auto& formula : confirmation.formulae) names += (names.empty() ? "" : " ") + formula;
  softwareLog()->info("brew upgrade {}: {}", names, finished->status);
  // Compares bytes, which is enough as a first test: a text has at most as many characters as
  // bytes, so a shorter one needs no cut.
  if (text.size() > upgradeOutputKept) {
    // The last characters, not bytes: never begin inside a UTF-8 sequence.
    std::size_t start = text.size();
    std::size_t kept = 0;
    // Walks back from the end and counts only bytes that begin a character. With a limit of 2,
    // "aé→b" stops at the first byte of the arrow and keeps "→b". A text with many bytes but few
    // characters reaches the start and stays whole.
    while (start > 0 && kept < upgradeOutputKept) {
      --start;
      if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++kept;
    }
    text.erase(0, start);
  }
  return {finished->status == 0, std::move(text)};
}

}  // namespace ombrelith::projects
