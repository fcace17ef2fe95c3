/*
 * Finds files that cloud services keep on this disk, measures cloud folders, and reads the dates
 * of local snapshots from a command's output. What is known about a file's cloud state comes from
 * a reader function the caller passes in; without an answer from it a file is neither listed nor
 * removed. Listing walks the visible files of a folder, keeps large ones that are uploaded and
 * current, and sorts them by size. Removal first checks the path against a scope of cloud folders
 * and only then asks for the state.
 */
#include "Storage/CloudFinders.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "FinderFiles.h"
#include "Platform/ChildProcess.h"
#include "Storage/CleanupScope.h"

namespace ombrelith::storage {

namespace fs = std::filesystem;
namespace ff = finderfiles;

namespace {

constexpr std::uint64_t cloudMinimumBytes = 1'000'000;

// The path settles equal sizes, so the order does not depend on how the walk met the files.
void sortCloudDownloads(std::vector<ICloudDownload>& list) {
  std::sort(list.begin(), list.end(), [](const ICloudDownload& a, const ICloudDownload& b) {
    if (a.size != b.size) return a.size > b.size;
    return a.path < b.path;
  });
}

void collectCloudDownloads(const std::string& folder, const std::string& place, const CloudItemStateReader& state,
                           std::vector<ICloudDownload>& into) {
  ff::walk(folder, {.skipHidden = true, .skipPackageContents = true}, [&](const std::string& path, const auto&) {
    if (auto download = ICloudDownloads::downloaded(path, place, state)) into.push_back(std::move(*download));
  });
}

// The scope comes first, so the state reader is never asked about a path outside the cloud
// folders. An unknown state gives unavailable, while a file not yet uploaded, or uploading at the
// moment, gives notPermitted because the local copy may be the only full one.
std::expected<void, CloudRemovalError> removeCloudCopy(const CleanupScope& scope, const std::string& path,
                                                       const CloudItemStateReader& state) {
  if (!scope.contains(path)) return std::unexpected(CloudRemovalError::notPermitted);
  auto item = state(path);
  if (!item) return std::unexpected(CloudRemovalError::unavailable);
  if (!item->uploaded || item->uploading) return std::unexpected(CloudRemovalError::notPermitted);
  // Even a file that is safe in the cloud keeps its copy: nothing here can
  // turn it into a placeholder.
  return std::unexpected(CloudRemovalError::unavailable);
}

// Also false for a missing folder, which usage relies on.
bool readableFolder(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

}  // namespace

// The reader for when nothing is known: with it, downloaded turns down every file and removal ends
// in an error.
std::optional<CloudItemState> noCloudItemState(const std::string&) { return std::nullopt; }

fs::path ICloudDownloads::mobileDocumentsFolder(const std::string& home) {
  return fs::path(home) / "Library/Mobile Documents";
}

// The last piece between tildes that is not empty names the place: "com~example~Notes" gives
// "Notes", and so does "com~example~Notes~". A name made of tildes alone is returned whole.
std::string ICloudDownloads::place(std::string_view container, const std::string& driveName) {
  if (container == "com~apple~CloudDocs") return driveName;
  std::string last;
  for (std::string_view rest = container; !rest.empty();) {
    const auto tilde = rest.find('~');
    if (auto piece = rest.substr(0, tilde); !piece.empty()) last = std::string(piece);
    rest = tilde == std::string_view::npos ? std::string_view() : rest.substr(tilde + 1);
  }
  return last.empty() ? std::string(container) : last;
}

std::optional<ICloudDownload> ICloudDownloads::downloaded(const std::string& path, const std::string& place,
                                                          const CloudItemStateReader& state) {
  auto facts = ff::factsOf(path);
  // The length is tested before the state reader is called, so small files cost no query.
  if (!facts || !facts->isRegular || facts->length < cloudMinimumBytes) return std::nullopt;
  auto item = state(path);
  if (!item || !item->downloadedAndCurrent || !item->uploaded) return std::nullopt;
  // Length and allocation differ for a file whose contents are not all on disk: one of 5,000,000
  // bytes with nothing allocated passes the first test and stops here. The reported size is the
  // allocation, the space the copy really takes.
  if (facts->allocated < cloudMinimumBytes) return std::nullopt;
  return ICloudDownload{path, place, facts->allocated};
}

std::expected<std::vector<ICloudDownload>, ProtectedFolderError> ICloudDownloads::find(
    const std::string& home, const std::string& driveName, const CloudItemStateReader& state) {
  const std::string base = mobileDocumentsFolder(home).string();
  // A missing base folder means there are no downloads and gives an empty list; one that exists
  // but cannot be listed is an error, so the caller can tell the two apart.
  if (!ff::exists(base)) return std::vector<ICloudDownload>{};
  auto names = ff::namesIn(base);
  if (!names) return std::unexpected(ProtectedFolderError::noAccess);
  std::vector<ICloudDownload> found;
  for (const auto& name : *names) {
    if (ff::isHiddenName(name)) continue;
    // The drive's own container is walked from its top, other containers only in their Documents
    // folder. Containers without that folder are passed over.
    const std::string folder = base + "/" + name + (name == "com~apple~CloudDocs" ? "" : "/Documents");
    if (!ff::exists(folder)) continue;
    collectCloudDownloads(folder, place(name, driveName), state, found);
  }
  sortCloudDownloads(found);
  return found;
}

std::expected<void, CloudRemovalError> ICloudDownloads::removeDownload(const std::string& path, const std::string& home,
                                                                       const CloudItemStateReader& state) {
  return removeCloudCopy(CleanupScope({mobileDocumentsFolder(home)}, CleanupScope::Depth::anywhere), path, state);
}

fs::path CloudFolders::storageFolder(const std::string& home) { return fs::path(home) / "Library/CloudStorage"; }

const std::vector<std::string>& CloudFolders::syncFolderNames() {
  static const std::vector<std::string> names{"Nextcloud", "ownCloud", "Dropbox", "MEGA", "OneDrive", "pCloudDrive"};
  return names;
}

// Splits at the first dash only: "OneDrive-Personal" becomes "OneDrive (Personal)", and
// "OneDrive-A-B" becomes "OneDrive (A-B)". With an empty half the other half stands alone, so
// "-Work" gives "Work", and "-" is returned as it is.
std::string CloudFolders::displayName(std::string_view folderName) {
  std::vector<std::string_view> pieces;
  const auto dash = folderName.find('-');
  for (auto piece :
       {folderName.substr(0, dash), dash == std::string_view::npos ? std::string_view() : folderName.substr(dash + 1)})
    if (!piece.empty()) pieces.push_back(piece);
  std::string provider(pieces.empty() ? folderName : pieces.front());
  if (provider == "GoogleDrive") provider = "Google Drive";
  // Compared after the provider was renamed, so a second half that equals the shown name is not
  // repeated in parentheses.
  if (pieces.size() == 2 && pieces[1] != provider) return provider + " (" + std::string(pieces[1]) + ")";
  return provider;
}

// The order is fixed: the iCloud folder, then the storage folder's entries sorted by their raw
// names, then the known sync folders in home that are directories. A storage folder that cannot be
// listed simply adds nothing.
std::vector<CloudFolder> CloudFolders::folders(const std::string& home, const std::string& iCloudName) {
  std::vector<CloudFolder> list;
  const std::string mobile = ICloudDownloads::mobileDocumentsFolder(home).string();
  if (ff::exists(mobile)) list.push_back(CloudFolder{iCloudName, mobile, true});
  const std::string storage = storageFolder(home).string();
  auto names = ff::namesIn(storage).value_or(std::vector<std::string>{});
  std::erase_if(names, [](const std::string& n) { return ff::isHiddenName(n); });
  std::sort(names.begin(), names.end());
  for (const auto& name : names) list.push_back(CloudFolder{displayName(name), storage + "/" + name, false});
  for (const auto& name : syncFolderNames()) {
    const std::string path = (fs::path(home) / name).string();
    if (auto facts = ff::factsOf(path); facts && facts->isDirectory) list.push_back(CloudFolder{name, path, false});
  }
  return list;
}

std::expected<CloudFolderUsage, ProtectedFolderError> CloudFolders::usage(const CloudFolder& folder,
                                                                          const std::string& home,
                                                                          const std::string& iCloudName,
                                                                          const CloudItemStateReader& state) {
  CloudFolderUsage usage{folder, 0, {}};
  if (folder.isICloud) {
    // The iCloud folder has its own search because its containers need their place names; find
    // also returns its list sorted.
    auto downloads = ICloudDownloads::find(home, iCloudName, state);
    if (!downloads) return std::unexpected(downloads.error());
    usage.downloads = std::move(*downloads);
  } else if (ff::exists(folder.path)) {
    if (!readableFolder(folder.path)) return std::unexpected(ProtectedFolderError::noAccess);
    collectCloudDownloads(folder.path, folder.name, state, usage.downloads);
    sortCloudDownloads(usage.downloads);
  }
  // A folder that vanished since it was listed cannot be measured either.
  if (!readableFolder(folder.path)) return std::unexpected(ProtectedFolderError::noAccess);
  usage.localBytes = allocatedSize(folder.path);
  return usage;
}

// The scope covers the same three kinds of place that folders lists, so a new kind of cloud folder
// has to be added in both.
std::expected<void, CloudRemovalError> CloudFolders::removeDownload(const std::string& path, const std::string& home,
                                                                    const CloudItemStateReader& state) {
  std::vector<fs::path> roots{ICloudDownloads::mobileDocumentsFolder(home), storageFolder(home)};
  for (const auto& name : syncFolderNames()) roots.push_back(fs::path(home) / name);
  return removeCloudCopy(CleanupScope(roots, CleanupScope::Depth::anywhere), path, state);
}

// Takes one date from a line at most and returns the dates oldest first. Lines without a stamp, or
// with an impossible one, are skipped without an error.
std::vector<core::Date> LocalSnapshots::parse(std::string_view text, const core::LocalCalendar& calendar) {
  std::vector<core::Date> dates;
  // Gives -1 for a character that is not a digit or a range past the end; real values are never
  // negative, so the two cannot be confused.
  auto digitsAt = [](std::string_view s, std::size_t at, std::size_t count) {
    if (at + count > s.size()) return -1;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (s[i] < '0' || s[i] > '9') return -1;
      value = value * 10 + (s[i] - '0');
    }
    return value;
  };
  for (std::string_view rest = text; !rest.empty();) {
    const auto newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    // The first place where "dddd-dd-dd-dddddd" stands.
    for (std::size_t at = 0; at + 17 <= line.size(); ++at) {
      const int year = digitsAt(line, at, 4), month = digitsAt(line, at + 5, 2), day = digitsAt(line, at + 8, 2),
                hms = digitsAt(line, at + 11, 6);
      if (year < 0 || month < 0 || day < 0 || hms < 0 || line[at + 4] != '-' || line[at + 7] != '-' ||
          line[at + 10] != '-')
        continue;
      // The six digits were read as one number and are taken apart here: 142530 gives 142530 /
      // 10000 = 14, 1425 % 100 = 25 and 142530 % 100 = 30.
      const int hour = hms / 10000, minute = hms / 100 % 100, second = hms % 100;
      // The month is tested first, so daysInMonth is asked only about months 1 to 12.
      if (month >= 1 && month <= 12 && day >= 1 && day <= calendar.daysInMonth(year, month) && hour < 24 &&
          minute < 60 && second < 60)
        dates.push_back(calendar.date(year, month, day, hour, minute, second));
      break;  // only the first match of a line counts, valid or not
    }
  }
  std::sort(dates.begin(), dates.end());
  return dates;
}

std::vector<core::Date> LocalSnapshots::dates(const core::LocalCalendar& calendar) {
  platform::ChildRequest request;
  request.path = std::string(tool);
  request.arguments = {"listlocalsnapshots", "/"};
  request.timeout = std::chrono::seconds(10);
  // A command that could not be run looks the same to the caller as a machine without snapshots:
  // an empty list.
  auto run = platform::runChild(request);
  if (!run) return {};
  return parse(run->output, calendar);
}

}  // namespace ombrelith::storage
