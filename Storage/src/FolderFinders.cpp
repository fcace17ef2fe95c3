/*
 * Looks through known folders for what a clean-up can offer: downloads, screen captures, device
 * backups, mail downloads, the Trash and message attachments. The finders keep apart a folder that
 * is not there from one that cannot be listed, then filter names or walk entries, read the facts
 * of what remains and sort the result. Sizes are the bytes of the blocks held, summed over the
 * contents for folders, except for device update files, which report their length. Dates that
 * cannot be read mostly become cleanupDistantPast, which makes an entry look very old. The code
 * only reads; removal is left to the caller.
 */
#include "Storage/FolderFinders.h"

#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>

#include "Core/Foundation/Paths.h"
#include "Core/Foundation/UnicodeText.h"
#include "FinderFiles.h"
#include "NameText.h"
#include "Storage/CategoryRules.h"
#include "Storage/CleanupScope.h"

namespace ombrelith::storage {

namespace fs = std::filesystem;
namespace ff = finderfiles;

namespace {

// The text after the last "." of the last component, as written; empty
// when there is none (or only a leading dot).
std::string finderExtension(const std::string& path) {
  // "photos.tar.gz" gives "gz" and ".profile" gives nothing. A name ending in a dot gives an empty
  // text too, because the cut starts at its end.
  const std::string name = lastComponent(path);
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string joinedPath(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Positive when `to` is the later date; a date ahead of `now` therefore gives a negative age.
double secondsBetween(core::Date from, core::Date to) {
  return core::referenceSeconds(to) - core::referenceSeconds(from);
}

// Largest first, equal sizes by path: a full order, so the result never
// depends on the order the folder was listed in.
template <class T>
void sortLargestFirst(std::vector<T>& items) {
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) {
    if (a.size != b.size) return a.size > b.size;
    return a.path < b.path;
  });
}

// An extension without a known type answers false. Otherwise one matching type anywhere in the
// lineage is enough, so a type can pass through a relative and not just by its own name.
bool lineageHas(const MimeDatabase& types, std::string_view extension, const auto& test) {
  auto type = types.typeForExtension(extension);
  if (!type) return false;
  for (const auto& t : types.lineage(*type))
    if (test(t)) return true;
  return false;
}

}  // namespace

// Walks with the default options, so hidden files and the contents of packages count as well. The
// blocks of the folders themselves are left out. A folder that cannot be walked gives 0, the same
// as an empty one.
std::uint64_t allocatedSize(const fs::path& folder) {
  std::uint64_t total = 0;
  ff::walk(folder.string(), {}, [&](const std::string&, const ff::EntryFacts& facts) {
    if (facts.isRegular) total += facts.allocated;
  });
  return total;
}

bool isPackageFolder(const fs::path& folder) {
  static constexpr std::array<std::string_view, 8> packageEndings{"app",    "photoslibrary", "bundle", "framework",
                                                                  "plugin", "kext",          "pkg",    "rtfd"};
  const std::string ending = core::unicode::asciiLowercased(finderExtension(folder.string()));
  // The ending is tested before the disk is touched: walks that skip packages ask this for each
  // folder they meet, and most names are settled by text alone.
  if (ending.empty() || std::find(packageEndings.begin(), packageEndings.end(), ending) == packageEndings.end())
    return false;
  // A regular file named "Setup.pkg" is no package in this sense, nor is a link to one, since
  // links are not followed.
  auto facts = ff::factsOf(folder.string());
  return facts && facts->isDirectory;
}

bool FileTypeRules::isMovie(std::string_view extension, const MimeDatabase& types) {
  return lineageHas(types, extension, [](const std::string& t) { return t.starts_with("video/"); });
}

// ---- Downloads ----------------------------------------------------------

bool DownloadLeftover::isPreselected(core::Date now) const {
  // Unfinished downloads are preselected after one day (86'400 seconds), the other kinds after 30
  // days (30 × 86'400 = 2'592'000). Both limits are strict, so an age of exactly one day is not
  // yet enough.
  const double age = secondsBetween(added, now);
  return kind == Kind::unfinished ? age > 86'400 : age > 2'592'000;
}

fs::path DownloadsLeftovers::folder(const std::string& home) { return fs::path(home) / "Downloads"; }

std::optional<DownloadLeftover::Kind> DownloadsLeftovers::kind(std::string_view fileName) {
  using K = DownloadLeftover::Kind;
  // Endings are written in lower case and without the dot, because the name is lowercased before
  // the exact comparison; an entry with capitals would never match.
  static const std::array<std::pair<std::string_view, K>, 19> byEnding{{{"dmg", K::diskImage},
                                                                        {"iso", K::diskImage},
                                                                        {"sparseimage", K::diskImage},
                                                                        {"ipsw", K::diskImage},
                                                                        {"pkg", K::installer},
                                                                        {"mpkg", K::installer},
                                                                        {"zip", K::archive},
                                                                        {"xip", K::archive},
                                                                        {"tar", K::archive},
                                                                        {"gz", K::archive},
                                                                        {"tgz", K::archive},
                                                                        {"bz2", K::archive},
                                                                        {"xz", K::archive},
                                                                        {"7z", K::archive},
                                                                        {"rar", K::archive},
                                                                        {"download", K::unfinished},
                                                                        {"crdownload", K::unfinished},
                                                                        {"part", K::unfinished},
                                                                        {"partial", K::unfinished}}};
  // "Setup.DMG" becomes "dmg" and is a disk image. Only the last ending counts, so
  // "film.mp4.crdownload" is unfinished and "source.tar.gz" is an archive through "gz".
  const std::string ending = finderExtension(core::unicode::lowercased(fileName));
  for (const auto& [text, k] : byEnding)
    if (ending == text) return k;
  return std::nullopt;
}

std::expected<std::vector<DownloadLeftover>, ProtectedFolderError> DownloadsLeftovers::find(const fs::path& folder) {
  const std::string base = folder.string();
  // Asked before the listing, which gives nothing both for an absent folder and for an unreadable
  // one. Without this test an absent folder would be reported as noAccess.
  if (!ff::exists(base)) return std::vector<DownloadLeftover>{};
  auto names = ff::namesIn(base);
  if (!names) return std::unexpected(ProtectedFolderError::noAccess);
  std::vector<DownloadLeftover> found;
  for (const auto& name : *names) {
    if (ff::isHiddenName(name)) continue;
    // Judged by name alone, so a folder called "film.download" is listed as well as a file.
    auto kind = DownloadsLeftovers::kind(name);
    if (!kind) continue;
    const std::string path = joinedPath(base, name);
    DownloadLeftover leftover{path, *kind, 0, cleanupDistantPast};
    // Unreadable values leave the entry listed with size 0 and the distant
    // past, so it is preselected rather than hidden.
    if (auto facts = ff::factsOf(path)) {
      // A folder's own blocks say nothing about its contents, so those are summed instead.
      leftover.size = facts->isDirectory ? allocatedSize(path) : facts->allocated;
      // No "added to this folder" date is kept here: the creation date stands in.
      leftover.added = facts->created.value_or(cleanupDistantPast);
    }
    found.push_back(std::move(leftover));
  }
  sortLargestFirst(found);
  return found;
}

bool UnopenedDownload::isPreselected(core::Date now) const {
  // The limit itself counts here: an age of exactly preselectAge is preselected.
  return secondsBetween(added, now) >= UnopenedDownloads::preselectAge;
}

UnopenedDownloads::IndexRecord UnopenedDownloads::noIndex(const std::string&) { return {}; }

bool UnopenedDownloads::isUnopened(std::string_view name, bool indexed, const std::optional<core::Date>& lastUsed,
                                   core::Date added, core::Date now) {
  // A missing last-used date means something only for an indexed file. For one that is not
  // indexed, it says nothing about whether the file was opened.
  if (!indexed || lastUsed) return false;
  if (secondsBetween(added, now) < minimumAge) return false;
  if (core::unicode::asciiLowercased(finderExtension(std::string(name))) == "app") return false;
  // Names with a leftover kind belong to DownloadsLeftovers::find; leaving them out here keeps one
  // file from being offered by both finders.
  return !DownloadsLeftovers::kind(name);
}

std::expected<std::vector<UnopenedDownload>, ProtectedFolderError> UnopenedDownloads::find(const fs::path& folder,
                                                                                           core::Date now,
                                                                                           const IndexLookup& index) {
  const std::string base = folder.string();
  if (!ff::exists(base)) return std::vector<UnopenedDownload>{};
  auto names = ff::namesIn(base);
  if (!names) return std::unexpected(ProtectedFolderError::noAccess);
  std::vector<UnopenedDownload> found;
  for (const auto& name : *names) {
    if (ff::isHiddenName(name)) continue;
    const std::string path = joinedPath(base, name);
    auto facts = ff::factsOf(path);
    // No file here is a cloud item, so the ubiquitous test never excludes one.
    if (!facts || !facts->isRegular) continue;
    // The lookup comes after the facts, so folders, links and unreadable entries never reach it.
    const IndexRecord record = index(path);
    // The folder keeps no date of arrival here, so only the index's counts.
    if (!record.added) continue;
    if (!isUnopened(name, record.indexed, record.lastUsed, *record.added, now)) continue;
    found.push_back(UnopenedDownload{path, facts->allocated, *record.added});
  }
  sortLargestFirst(found);
  return found;
}

// ---- Screen captures ----------------------------------------------------

bool ScreenCaptures::hasCaptureName(const std::string& path) {
  // The match is case-sensitive and tied to the start of the file name: "Screenshot_1.png" passes,
  // "My Screenshot_1.png" does not.
  const std::string name = fs::path(path).filename().string();
  return name.starts_with("Screenshot from ") || name.starts_with("Screencast from ") ||
         name.starts_with("Screenshot_");
}

std::string ScreenCaptures::liveUserDirs(const std::string& home) {
  fs::path config = fs::path(home) / ".config";
  // Only an absolute path replaces ~/.config. An empty or relative value is ignored, as the XDG
  // base directory rules ask.
  if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && value[0] == '/') config = value;
  std::ifstream file(config / "user-dirs.dirs");
  if (!file) return {};
  // Reads at most 65'536 bytes. A shorter file makes the read end in a failed state, but gcount
  // still tells how many bytes arrived, and the text is cut to that length.
  std::string text(1 << 16, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return text;
}

// Takes each place from the user-dirs text, or the usual English folder name under home when the
// key gives nothing. The order here is the order in which find later searches the folders.
std::vector<fs::path> ScreenCaptures::folders(const std::string& home, std::string_view userDirs) {
  const auto named = [&](std::string_view key, const char* fallback) {
    return core::userDirectory(userDirs, key, home).value_or(fs::path(home) / fallback);
  };
  const fs::path pictures = named("XDG_PICTURES_DIR", "Pictures");
  std::vector<fs::path> folders;
  for (auto folder : {pictures / "Screenshots", pictures, named("XDG_VIDEOS_DIR", "Videos") / "Screencasts",
                      named("XDG_DESKTOP_DIR", "Desktop")}) {
    // Normalised by text alone, without touching the disk, so that spellings such as
    // "/home/x/./Pictures" and "/home/x/Pictures" compare equal and the folder is kept once. This
    // matters when two keys name the same place.
    folder = folder.lexically_normal();
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(std::move(folder));
  }
  return folders;
}

std::expected<std::vector<ScreenCapture>, ProtectedFolderError> ScreenCaptures::find(
    const std::vector<fs::path>& folders, const MarkTest& isMarked) {
  return find(folders, isMarked, MimeDatabase::system());
}

std::expected<std::vector<ScreenCapture>, ProtectedFolderError> ScreenCaptures::find(
    const std::vector<fs::path>& folders, const MarkTest& isMarked, const MimeDatabase& types) {
  std::vector<ScreenCapture> found;
  std::vector<std::string> taken;
  for (const auto& folder : folders) {
    const std::string base = folder.string();
    if (!ff::exists(base)) continue;
    auto names = ff::namesIn(base);
    // One folder that is there but cannot be listed ends the whole search with an error, dropping
    // what earlier folders gave. An absent folder is merely passed over.
    if (!names) return std::unexpected(ProtectedFolderError::noAccess);
    for (const auto& name : *names) {
      if (ff::isHiddenName(name)) continue;
      const std::string path = joinedPath(base, name);
      // Keeps a file from being listed twice when the caller passes the same folder more than
      // once. Paths are compared as text.
      if (std::find(taken.begin(), taken.end(), path) != taken.end()) continue;
      // The caller's test decides what counts as a capture; the name or location is not checked
      // here.
      if (!isMarked(path)) continue;
      auto facts = ff::factsOf(path);
      if (!facts || !facts->isRegular) continue;
      taken.push_back(path);
      // Lowercased first, so "Clip.WEBM" is looked up as "webm". An extension with no known type
      // leaves the capture marked as not a recording.
      const bool recording = FileTypeRules::isMovie(core::unicode::asciiLowercased(finderExtension(name)), types);
      found.push_back(ScreenCapture{path, recording, facts->allocated, facts->created.value_or(cleanupDistantPast)});
    }
  }
  sortLargestFirst(found);
  return found;
}

// ---- Device backups and update files ------------------------------------

std::string DeviceUpdateFile::name() const { return lastComponent(path); }

fs::path DeviceBackups::backupsFolder(const std::string& home) {
  return fs::path(home) / "Library/Application Support/MobileSync/Backup";
}

std::vector<fs::path> DeviceBackups::updateFolders(const std::string& home) {
  const fs::path itunes = fs::path(home) / "Library/iTunes";
  return {itunes / "iPhone Software Updates", itunes / "iPad Software Updates", itunes / "iPod Software Updates"};
}

// Either dictionary may be null. Values come from `info` first and from `manifest` as the
// fallback, so a backup with just one readable file is still described. The size is passed in
// because measuring it means walking the whole folder.
DeviceBackup DeviceBackups::backup(const std::string& path, const PlistDictionary* info,
                                   const PlistDictionary* manifest, std::uint64_t size) {
  // Taken out once, since both the device name and the system version may fall back to it.
  std::optional<PlistDictionary> lockdown = manifest ? manifest->dictionary("Lockdown") : std::nullopt;
  auto fromInfo = [&](const char* key) { return info ? info->text(key) : std::nullopt; };
  DeviceBackup b;
  b.path = path;
  if (auto name = fromInfo("Display Name")) {
    b.deviceName = *name;
  } else if (auto device = fromInfo("Device Name")) {
    b.deviceName = *device;
  } else if (auto locked = lockdown ? lockdown->text("DeviceName") : std::nullopt) {
    b.deviceName = *locked;
  } else {
    // The folder name is the last resort, so a backup without any recorded name can still be told
    // apart.
    b.deviceName = lastComponent(path);
  }
  b.productName = fromInfo("Product Name");
  b.systemVersion = fromInfo("Product Version");
  if (!b.systemVersion && lockdown) b.systemVersion = lockdown->text("ProductVersion");
  b.date = info ? info->date("Last Backup Date") : std::nullopt;
  if (!b.date && manifest) b.date = manifest->date("Date");
  b.size = size;
  // False also covers the case where the manifest or its value is absent, so it does not prove
  // that the backup is unencrypted.
  b.isEncrypted = manifest ? manifest->boolean("IsEncrypted").value_or(false) : false;
  return b;
}

std::expected<DeviceBackupsScan, ProtectedFolderError> DeviceBackups::scan(const std::string& home) {
  DeviceBackupsScan result;
  const std::string backups = backupsFolder(home).string();
  if (ff::exists(backups)) {
    auto names = ff::namesIn(backups);
    if (!names) return std::unexpected(ProtectedFolderError::noAccess);
    for (const auto& name : *names) {
      if (ff::isHiddenName(name)) continue;
      const std::string path = joinedPath(backups, name);
      auto info = readPlistDictionary(path + "/Info.plist");
      auto manifest = readPlistDictionary(path + "/Manifest.plist");
      // One readable property list is enough to count as a backup. The test comes before
      // allocatedSize, so other folders are not walked in full.
      if (!info && !manifest) continue;
      result.backups.push_back(
          backup(path, info ? &*info : nullptr, manifest ? &*manifest : nullptr, allocatedSize(path)));
    }
    // Newest first. Backups without a date are compared as cleanupDistantPast and so go to the
    // end; equal dates keep the listing order.
    std::stable_sort(result.backups.begin(), result.backups.end(), [](const DeviceBackup& a, const DeviceBackup& b) {
      return a.date.value_or(cleanupDistantPast) > b.date.value_or(cleanupDistantPast);
    });
  }
  for (const auto& folder : updateFolders(home)) {
    auto names = ff::namesIn(folder.string());
    // Unlike the backups folder, an update folder that is absent or cannot be listed is skipped
    // without an error.
    if (!names) continue;
    for (const auto& name : *names) {
      if (core::unicode::asciiLowercased(finderExtension(name)) != "ipsw") continue;
      const std::string path = joinedPath(folder.string(), name);
      // A file whose facts cannot be read is still listed, with size 0 and the distant past as its
      // date.
      auto facts = ff::factsOf(path);
      result.updates.push_back(DeviceUpdateFile{
          path, facts ? facts->length : 0, facts ? facts->modified.value_or(cleanupDistantPast) : cleanupDistantPast});
    }
  }
  // Equal sizes keep the order of updateFolders, then that of each listing.
  std::stable_sort(result.updates.begin(), result.updates.end(),
                   [](const DeviceUpdateFile& a, const DeviceUpdateFile& b) { return a.size > b.size; });
  return result;
}

// ---- Mail downloads and the Trash ---------------------------------------

fs::path MailDownloads::folder(const std::string& home) {
  return fs::path(home) / "Library/Containers/com.apple.mail/Data/Library/Mail Downloads";
}

std::expected<std::vector<MailDownload>, ProtectedFolderError> MailDownloads::find(const fs::path& folder) {
  const std::string base = folder.string();
  if (!ff::exists(base)) return std::vector<MailDownload>{};
  // Listed here just to report lack of access; the result of the walk below can then be ignored.
  if (!ff::namesIn(base)) return std::unexpected(ProtectedFolderError::noAccess);
  std::vector<MailDownload> found;
  ff::walk(base, {.skipHidden = true, .skipPackageContents = true},
           [&](const std::string& path, const ff::EntryFacts& facts) {
             // A package is offered as one item and not entered, so "Letter.rtfd" with two files
             // inside appears once, with their sizes added together. Ordinary folders are not
             // listed, but the walk goes on into them.
             const bool package = facts.isDirectory && isPackageFolder(path);
             if (!facts.isRegular && !package) return;
             const std::uint64_t size = package ? allocatedSize(path) : facts.allocated;
             // Mail's saving date is not kept here: the creation date, else
             // the modification date stands in.
             const core::Date date = facts.created ? *facts.created : facts.modified.value_or(cleanupDistantPast);
             found.push_back(MailDownload{path, size, date});
           });
  sortLargestFirst(found);
  return found;
}

fs::path TrashFolder::folder(const std::string& home) {
  auto env = core::processEnvironment()("XDG_DATA_HOME");
  // An empty or relative XDG_DATA_HOME is ignored in favour of ~/.local/share.
  const fs::path dataHome = env && env->starts_with('/') ? fs::path(*env) : fs::path(home) / ".local/share";
  return dataHome / "Trash";
}

std::optional<std::uint64_t> TrashFolder::size(const fs::path& folder) {
  // Nothing means the folder is absent or cannot be listed, which keeps that case apart from an
  // empty Trash with size 0.
  if (!ff::namesIn(folder.string())) return std::nullopt;
  return allocatedSize(folder);
}

// ---- Messages attachments -----------------------------------------------

std::string MessageAttachment::name() const { return lastComponent(path); }

// Tests the whole lineage for one kind before moving to the next, and the first match decides. An
// image type that also descends from a text type is therefore a photo, not a document.
MessageAttachment::Kind MessageAttachment::kindOf(std::string_view pathExtension, const MimeDatabase& types) {
  const std::string ending = core::unicode::lowercased(pathExtension);
  auto type = types.typeForExtension(ending);
  if (!type) return Kind::other;
  const auto lineage = types.lineage(*type);
  auto any = [&](auto test) { return std::any_of(lineage.begin(), lineage.end(), test); };
  if (any([](const std::string& t) { return t.starts_with("image/"); })) return Kind::photo;
  if (any([](const std::string& t) { return t.starts_with("video/"); })) return Kind::video;
  if (any([](const std::string& t) { return t.starts_with("audio/"); })) return Kind::audio;
  // Searching for the words inside the type covers names such as
  // "application/vnd.oasis.opendocument.spreadsheet". The two older Microsoft types contain
  // neither word and are compared in full.
  const bool document = any([](const std::string& t) {
    return t == "application/pdf" || t.starts_with("text/") || t.find("presentation") != std::string::npos ||
           t.find("spreadsheet") != std::string::npos || t == "application/vnd.ms-powerpoint" ||
           t == "application/vnd.ms-excel";
  });
  // Archives are counted as documents here; there is no separate kind for them in this choice.
  if (document || types.category(*type) == StorageCategory::archives) return Kind::document;
  return Kind::other;
}

// An attachment must pass every condition that is set, and the kept ones stay in the order given.
std::vector<MessageAttachment> MessageAttachmentFilter::apply(const std::vector<MessageAttachment>& attachments,
                                                              core::Date now) const {
  std::optional<double> cutoff;
  // With 30 days the cutoff lies 2'592'000 seconds before `now`.
  if (olderThanDays) cutoff = core::referenceSeconds(now) - static_cast<double>(*olderThanDays) * 86'400.0;
  std::vector<MessageAttachment> kept;
  for (const auto& a : attachments) {
    // Strictly older: an attachment dated exactly at the cutoff is dropped. The size limit below
    // is inclusive, so a size equal to minimumBytes is kept.
    if (cutoff && !(core::referenceSeconds(a.date) < *cutoff)) continue;
    if (kind && a.kind != *kind) continue;
    if (a.size < minimumBytes) continue;
    kept.push_back(a);
  }
  return kept;
}

fs::path MessagesAttachments::folder(const std::string& home) {
  return fs::path(home) / "Library/Messages/Attachments";
}

std::expected<std::vector<MessageAttachment>, MessagesAttachmentsError> MessagesAttachments::find(
    const fs::path& folder) {
  return find(folder, MimeDatabase::system());
}

std::expected<std::vector<MessageAttachment>, MessagesAttachmentsError> MessagesAttachments::find(
    const fs::path& folder, const MimeDatabase& types) {
  const std::string base = folder.string();
  std::error_code ec;
  // The error code form does not throw; a status that cannot be read also ends as notFound. This
  // must precede the listing, whose failure would otherwise be taken for noAccess.
  if (!fs::is_directory(folder, ec)) return std::unexpected(MessagesAttachmentsError::notFound);
  if (!ff::namesIn(base)) return std::unexpected(MessagesAttachmentsError::noAccess);
  std::vector<MessageAttachment> found;
  ff::walk(base, {.skipHidden = true, .skipPackageContents = true},
           [&](const std::string& path, const ff::EntryFacts& facts) {
             // Packages are neither listed as one item, as mail downloads are, nor entered.
             if (!facts.isRegular) return;
             const core::Date date = facts.created ? *facts.created : facts.modified.value_or(cleanupDistantPast);
             // The extension is passed as written, because kindOf lowercases it itself.
             found.push_back(MessageAttachment{path, facts.allocated, date,
                                               MessageAttachment::kindOf(finderExtension(path), types)});
           });
  sortLargestFirst(found);
  return found;
}

std::map<MessageAttachment::Kind, MessagesAttachments::KindTotal> MessagesAttachments::totalsByKind(
    const std::vector<MessageAttachment>& attachments) {
  std::map<MessageAttachment::Kind, KindTotal> totals;
  for (const auto& a : attachments) {
    // The first attachment of a kind creates its entry with zero totals. A kind with no
    // attachments has no entry, so callers must not expect every kind in the map. Two photos of
    // 100 and 50 bytes give a count of 2 and 150 bytes.
    auto& t = totals[a.kind];
    t.count += 1;
    t.bytes += a.size;
  }
  return totals;
}

}  // namespace ombrelith::storage
