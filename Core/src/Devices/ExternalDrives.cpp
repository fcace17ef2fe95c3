/*
 * Finds external drives among the mounts, judges their health and keeps a remembered list of them
 * on disk. candidates filters the mounts, report pairs a drive with its detailed health report,
 * and health turns that or the plain SMART status into a state. merged joins the connected drives
 * with those remembered, and saveRemembered writes a list that readRemembered can load again. The
 * read result tells a missing file from an unreadable one, and moveAside renames a file so that a
 * later save does not overwrite it.
 */
#include "Core/Devices/ExternalDrives.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/SortKey.h"
#include "Core/Foundation/TextCompare.h"
#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::core {

namespace {

// The logger is created on first use and shared by later calls.
auto& fileLog() {
  static auto log = logger("sensors", "external-drives");
  return log;
}

}  // namespace

std::vector<MountEntry> ExternalDrives::candidates(const std::vector<MountEntry>& mounts,
                                                   const std::vector<std::string>& prefixes) {
  std::vector<MountEntry> out;
  for (const auto& m : mounts) {
    const bool underPrefix = std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
      // The path must be longer than the prefix, so with "/Volumes/" the path "/Volumes/Disk"
      // passes and "/Volumes/" itself does not. An empty prefix would match every path and is
      // ignored.
      return !prefix.empty() && m.path.size() > prefix.size() && m.path.starts_with(prefix);
    });
    if (m.isLocal && m.isBrowsable && underPrefix && m.source.starts_with("/dev/")) out.push_back(m);
  }
  return out;
}

// Reports are tied to drives by model name alone, so the match counts only when it is unambiguous:
// one external report and one mounted drive of that model. With two identical drives, neither gets
// a report, since one could be shown the other's health.
std::optional<DriveHealth> ExternalDrives::report(const std::optional<std::string>& model,
                                                  const std::vector<DriveHealth>& reports,
                                                  const std::vector<std::optional<std::string>>& mountedModels) {
  if (!model) return std::nullopt;
  const DriveHealth* found = nullptr;
  int matches = 0;
  for (const auto& r : reports) {
    if (!r.isInternal && r.model == *model) {
      found = &r;
      ++matches;
    }
  }
  if (matches != 1) return std::nullopt;
  const auto mounted = std::count(mountedModels.begin(), mountedModels.end(), model);
  if (mounted != 1) return std::nullopt;
  return *found;
}

ExternalDrives::HealthReading ExternalDrives::health(const std::optional<std::string>& smartStatus,
                                                     const std::optional<DriveHealth>& report) {
  using Health = ExternalDrive::Health;
  // A detailed report takes precedence and the SMART status is then not looked at. Failing is
  // tested before wearing, so a worn drive with media errors reads as failing.
  if (report) {
    // The spare test applies only with a threshold of at least 1: a spare of 5 against a threshold
    // of 10 is failing, while a threshold of 0 says nothing.
    const bool failing = (report->criticalWarning & failingWarningBits) != 0 ||
                         (report->spareThreshold >= 1 && report->availableSpare < report->spareThreshold) ||
                         report->mediaErrors != 0;
    if (failing) return {Health::failing, report->percentUsed};
    if (report->percentUsed >= wearingFromPercentUsed) return {Health::wearing, report->percentUsed};
    return {Health::good, report->percentUsed};
  }
  if (!smartStatus) return {Health::notReported, std::nullopt};
  // SMART status texts are ASCII words.
  const std::string status = unicode::asciiLowercased(*smartStatus);
  if (status == "verified") return {Health::good, std::nullopt};
  if (status == "failing" || status == "about to fail") return {Health::failing, std::nullopt};
  // An unfamiliar status is treated like a missing one rather than as good or failing.
  return {Health::notReported, std::nullopt};
}

// Connected drives come first by name, then remembered ones, most recently seen first. The limit
// cuts only remembered drives: with a limit of 5, three connected drives leave room for two
// remembered, and six connected drives are all kept.
std::vector<ExternalDrive> ExternalDrives::merged(const std::vector<ExternalDrive>& remembered,
                                                  const std::vector<ExternalDrive>& connected, std::int64_t limit) {
  std::vector<ExternalDrive> drives = connected;
  std::stable_sort(drives.begin(), drives.end(),
                   [](const ExternalDrive& a, const ExternalDrive& b) { return canonicalLess(a.name, b.name); });

  std::vector<ExternalDrive> kept;
  for (const auto& drive : remembered) {
    const bool isConnectedNow =
        std::any_of(connected.begin(), connected.end(), [&](const ExternalDrive& c) { return c.id == drive.id; });
    // The fresh entry of a connected drive replaces its remembered one, so an id in both lists
    // does not appear twice.
    if (isConnectedNow) continue;
    kept.push_back(drive);
    kept.back().isConnected = false;
  }
  std::stable_sort(kept.begin(), kept.end(), [](const ExternalDrive& a, const ExternalDrive& b) {
    const double ra = sortKey(a.lastSeen), rb = sortKey(b.lastSeen);
    if (ra != rb) return ra > rb;
    return canonicalLess(a.name, b.name);
  });

  const auto keep = std::max<std::int64_t>(limit, static_cast<std::int64_t>(drives.size()));
  for (auto& drive : kept) {
    if (static_cast<std::int64_t>(drives.size()) >= keep) break;
    drives.push_back(std::move(drive));
  }
  return drives;
}

namespace {

// The drives of the text; nothing when it holds no JSON list at all.
std::optional<std::vector<ExternalDrive>> decodeRememberedList(std::string_view text) {
  std::vector<ExternalDrive> drives;
  auto document = json::parse(text);
  // An empty list is a valid result and differs from nothing, which readRemembered reports as
  // unreadable.
  if (!document || !document->is_array()) {
    fileLog()->warn("Remembered external drives unreadable: {}", document ? "not a list" : document.error().describe());
    return std::nullopt;
  }
  for (std::size_t i = 0; i < document->size(); ++i) {
    auto drive = json::decode<ExternalDrive>((*document)[i]);
    if (drive) {
      drives.push_back(std::move(*drive));
    } else {
      // One damaged entry must not cost the others: the next save would
      // otherwise write back an empty list.
      fileLog()->warn("Skipping remembered external drive {}: {}", i, drive.error().describe());
    }
  }
  return drives;
}

}  // namespace

// Unreadable text gives an empty list here, so a caller that may save afterwards needs
// readRemembered to tell the two apart.
std::vector<ExternalDrive> ExternalDrives::decodeRemembered(std::string_view text) {
  return decodeRememberedList(text).value_or(std::vector<ExternalDrive>{});
}

std::string ExternalDrives::encodeRemembered(const std::vector<ExternalDrive>& drives) {
  return json::encodeText(drives);
}

std::vector<ExternalDrive> ExternalDrives::loadRemembered(const std::filesystem::path& file) {
  return readRemembered(file).drives;
}

ExternalDrives::RememberedRead ExternalDrives::readRemembered(const std::filesystem::path& file) {
  using State = RememberedRead::State;
  auto text = readFile(file);
  if (!text) {
    // Only a file that does not exist counts as missing. Any other error may hide a list that is
    // still there, so it is reported as unreadable.
    if (text.error() == std::errc::no_such_file_or_directory) return {State::missing, {}};
    fileLog()->warn("Remembered external drives unreadable: {}", text.error().message());
    return {State::unreadable, {}};
  }
  auto drives = decodeRememberedList(*text);
  if (!drives) return {State::unreadable, {}};
  return {State::read, std::move(*drives)};
}

std::expected<std::filesystem::path, std::error_code> ExternalDrives::moveAside(const std::filesystem::path& file,
                                                                                Date now) {
  // A clock far off (or not a number) still gives a plain name.
  const double unix = ReferenceClock::toUnixSeconds(now);
  // The clamp keeps the value within the integer's range, and a time before 1970 becomes 0. A file
  // drives.json moved at 1700000000.9 becomes drives.json.unreadable-1700000000.
  const auto seconds = std::isfinite(unix) ? static_cast<std::int64_t>(std::clamp(unix, 0.0, 1e12)) : 0;
  auto aside = file;
  aside += ".unreadable-" + std::to_string(seconds);
  // rename, not a copy: the damaged bytes stay exactly as they were, and a
  // name already taken (two moves in one second) is not overwritten.
  std::error_code error;
  // rename can replace an existing file, as it does on POSIX systems, so a taken name has to be
  // refused first.
  if (std::filesystem::exists(aside, error)) return std::unexpected(std::make_error_code(std::errc::file_exists));
  std::filesystem::rename(file, aside, error);
  if (error) return std::unexpected(error);
  fileLog()->warn("Moved unreadable remembered external drives aside to {}", aside.string());
  return aside;
}

std::expected<void, std::error_code> ExternalDrives::saveRemembered(const std::filesystem::path& file,
                                                                    const std::vector<ExternalDrive>& drives) {
  // The folder is made first, since the write needs it to exist; if that fails, the old file is
  // left untouched.
  if (auto error = createPrivateDirectories(file.parent_path())) return std::unexpected(error);
  return writeFileAtomically(file, encodeRemembered(drives));
}

}  // namespace ombrelith::core
