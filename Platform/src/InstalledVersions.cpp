/*
 * Finds the installed version of an app from its desktop id, by asking the packaging that its
 * desktop file belongs to: flatpak metainfo, a snap's snap.yaml or dpkg's records.
 * InstalledVersionIndex::version answers from its cache and otherwise calls lookUp, which chooses
 * the source by the folder of the desktop file. The parsing functions work on text alone and open
 * no files. The dpkg lists and status are read at first need and then kept, so an index does not
 * notice packages changed after that.
 */
#include "Platform/InstalledVersions.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "Platform/DesktopEntries.h"

namespace ombrelith::platform {

namespace {

// A whole file up to `limit` bytes; none when it cannot be read or is larger.
std::optional<std::string> versionsReadWhole(const std::filesystem::path& file, std::size_t limit) {
  std::error_code error;
  // The error_code overloads turn a missing or unreachable file into none instead of an exception,
  // and folders or pipes are turned away before the open.
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(file, error);
  if (error || size > limit) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // The size as it was a moment ago, and one byte more to see a file that grew.
  std::string text;
  text.resize(static_cast<std::size_t>(size) + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  // For a size of 100 the buffer holds 101 bytes; filling all of them means the file grew, and its
  // text would be cut short.
  if (got > size) return std::nullopt;
  // A file that shrank since the size was taken leaves fewer bytes, so the unused zeros are
  // dropped.
  text.resize(got);
  return text;
}

std::string_view versionsTrimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Calls each with every line, without its newline. An empty text gives one empty line, and a text
// ending in a newline gives an empty line last, which is why the loop runs while at equals the
// size.
template <class Each>
void versionsEachLine(std::string_view text, Each each) {
  std::size_t at = 0;
  while (at <= text.size()) {
    const auto end = text.find('\n', at);
    const auto line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    each(line);
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
}

// The value of an XML attribute inside one tag's text; none without it.
std::optional<std::string> versionsAttribute(std::string_view tag, std::string_view name) {
  std::size_t at = 0;
  while ((at = tag.find(name, at)) != std::string_view::npos) {
    // A blank must stand before the name, so looking for "version" does not match inside
    // "data-version".
    const bool starts = at > 0 && (tag[at - 1] == ' ' || tag[at - 1] == '\t' || tag[at - 1] == '\n');
    std::size_t next = at + name.size();
    while (next < tag.size() && (tag[next] == ' ' || tag[next] == '\t')) ++next;
    if (starts && next < tag.size() && tag[next] == '=') {
      ++next;
      while (next < tag.size() && (tag[next] == ' ' || tag[next] == '\t')) ++next;
      if (next < tag.size() && (tag[next] == '"' || tag[next] == '\'')) {
        const char quote = tag[next];
        const auto close = tag.find(quote, next + 1);
        if (close == std::string_view::npos) return std::nullopt;
        return std::string(tag.substr(next + 1, close - next - 1));
      }
    }
    // The search goes on behind the rejected name, which keeps it moving forward as long as the
    // name is not empty.
    at = next;
  }
  return std::nullopt;
}

// These limits are 256 MiB for the status file, 64 MiB for one package's file list and 1 MiB for a
// metainfo or snap.yaml; a larger file counts as unreadable.
constexpr std::size_t versionsStatusLimit = 256u << 20;
constexpr std::size_t versionsListLimit = 64u << 20;
constexpr std::size_t versionsSmallLimit = 1u << 20;

}  // namespace

InstalledVersionPlaces InstalledVersionPlaces::system() {
  // Only the data folders come from the environment; the other places keep the values a
  // default-constructed object has.
  InstalledVersionPlaces places;
  places.dataFolders = dataFoldersFromEnvironment();
  return places;
}

// Blocks are separated by empty lines. The three fields may come in any order within a block,
// because the entry is stored only when finish sees the block's end.
std::map<std::string, std::string> parseDpkgStatus(std::string_view text) {
  std::map<std::string, std::string> versions;
  std::string package, version;
  bool installed = false;
  const auto finish = [&] {
    // A later block with the same package name replaces the earlier version, since the map is
    // keyed by the name alone.
    if (installed && !package.empty() && !version.empty()) versions[package] = version;
    package.clear();
    version.clear();
    installed = false;
  };
  versionsEachLine(text, [&](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      finish();
      return;
    }
    // Skipping these keeps an indented description line such as " Version: 2" from being taken for
    // a field.
    if (line.front() == ' ' || line.front() == '\t') return;  // a continuation line
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const auto key = line.substr(0, colon);
    const auto value = versionsTrimmed(line.substr(colon + 1));
    if (key == "Package") {
      package = std::string(value);
    } else if (key == "Version") {
      version = std::string(value);
    } else if (key == "Status") {
      // "install ok installed" passes. "deinstall ok config-files" fails both tests, and "install
      // ok half-installed" fails the first, because the blank before "installed" is part of the
      // match.
      installed = value.ends_with(" installed") && value.starts_with("install ");
    }
  });
  // The last block may end without an empty line; if it was already finished, the fields are empty
  // and nothing is stored.
  finish();
  return versions;
}

// Takes the first release element in the order of the text and compares no versions or dates, so
// the result is the newest release only where the file lists that first.
std::optional<std::string> metainfoReleaseVersion(std::string_view text) {
  std::size_t at = 0;
  while ((at = text.find("<release", at)) != std::string_view::npos) {
    const auto after = at + 8;
    // "<releases>" is the list, not one release.
    if (after < text.size() && (text[after] == ' ' || text[after] == '\t' || text[after] == '\n' ||
                                text[after] == '\r' || text[after] == '/' || text[after] == '>')) {
      const auto close = text.find('>', after);
      if (close == std::string_view::npos) return std::nullopt;
      auto version = versionsAttribute(text.substr(after, close - after), "version");
      if (version && !version->empty()) return version;
      // A first release without a version ends the search, so an older release is not reported in
      // its place.
      return std::nullopt;
    }
    at = after;
  }
  return std::nullopt;
}

std::optional<std::string> snapYamlVersion(std::string_view text) {
  std::optional<std::string> found;
  versionsEachLine(text, [&](std::string_view line) {
    // The key must start the line, so an indented "version:" of a nested entry is passed over.
    // Once a value is found the remaining lines are ignored.
    if (found || !line.starts_with("version:")) return;
    // For "version: '1.2' # stable" the steps give "'1.2' # stable", then "'1.2'", then "1.2".
    auto value = versionsTrimmed(line.substr(8));
    if (const auto hash = value.find(" #"); hash != std::string_view::npos) value = versionsTrimmed(value.substr(0, hash));
    // At least two characters are needed, or a lone quote would serve as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (!value.empty()) found = std::string(value);
  });
  return found;
}

InstalledVersionIndex::InstalledVersionIndex(InstalledVersionPlaces places) : places_(std::move(places)) {}

std::optional<InstalledVersion> InstalledVersionIndex::version(std::string_view desktopID) {
  if (const auto known = answers_.find(desktopID); known != answers_.end()) return known->second;
  auto answer = lookUp(desktopID);
  // An absent version is remembered as well, so an unknown id does not repeat the file searches.
  answers_.emplace(std::string(desktopID), answer);
  return answer;
}

std::optional<InstalledVersion> InstalledVersionIndex::lookUp(std::string_view desktopID) {
  const auto file = findDesktopFile(desktopID, places_.dataFolders);
  if (!file) return std::nullopt;
  const auto folder = file->parent_path();
  // A flatpak exports its entries into <installation>/exports/share/applications.
  if (folder.filename() == "applications" && folder.parent_path().filename() == "share" &&
      folder.parent_path().parent_path().filename() == "exports") {
    // Three steps up from applications pass share and exports and arrive at the installation.
    const auto installation = folder.parent_path().parent_path().parent_path();
    const auto files = installation / "app" / std::string(desktopID) / "current" / "active" / "files" / "share";
    const std::string id(desktopID);
    // The metainfo name is tried before the appdata name; a file that cannot be read or yields no
    // version leads on to the next.
    for (const auto& candidate : {files / "metainfo" / (id + ".metainfo.xml"), files / "appdata" / (id + ".appdata.xml")})
      if (auto text = versionsReadWhole(candidate, versionsSmallLimit))
        if (auto release = metainfoReleaseVersion(*text))
          return InstalledVersion{std::move(*release), InstalledVersion::Source::flatpak};
    // A file in an exports folder is settled here and does not go on to the snap or dpkg lookup.
    return std::nullopt;
  }
  std::error_code error;
  // The folders are compared as file system objects, so another spelling or a link to the same
  // folder still matches; an error counts as no match.
  if (!places_.snapDesktop.empty() && std::filesystem::equivalent(folder, places_.snapDesktop, error)) {
    // "name_app" gives "name"; an id without an underscore is used whole.
    const auto name = desktopID.substr(0, desktopID.find('_'));
    // The name becomes one path component, so a slash or a leading dot, which includes "..", is
    // refused.
    if (name.empty() || name.find('/') != std::string_view::npos || name.front() == '.') return std::nullopt;
    if (auto text = versionsReadWhole(places_.snapRoot / std::string(name) / "current" / "meta" / "snap.yaml", versionsSmallLimit))
      if (auto found = snapYamlVersion(*text)) return InstalledVersion{std::move(*found), InstalledVersion::Source::snap};
    return std::nullopt;
  }
  const auto package = dpkgOwner(*file);
  if (!package) return std::nullopt;
  if (!statusVersions_) {
    auto text = versionsReadWhole(places_.dpkgStatus, versionsStatusLimit);
    // An unreadable status file is stored as an empty map, so the read is not tried again for the
    // next app.
    statusVersions_ = text ? parseDpkgStatus(*text) : std::map<std::string, std::string>{};
  }
  const auto found = statusVersions_->find(*package);
  if (found == statusVersions_->end()) return std::nullopt;
  return InstalledVersion{found->second, InstalledVersion::Source::dpkg};
}

std::optional<std::string> InstalledVersionIndex::dpkgOwner(const std::filesystem::path& desktopFile) {
  if (!listsRead_) readDpkgLists();
  // The match is on the exact path text, so the desktop file must be spelled as in the package's
  // list.
  const auto found = desktopOwners_.find(desktopFile.string());
  if (found == desktopOwners_.end()) return std::nullopt;
  return found->second;
}

void InstalledVersionIndex::readDpkgLists() {
  // Set before the folder is opened, so a failure is not retried at each lookup.
  listsRead_ = true;
  std::error_code error;
  std::filesystem::directory_iterator entries(places_.dpkgInfo, error);
  if (error) return;
  for (const auto& entry : entries) {
    const auto& path = entry.path();
    if (path.extension() != ".list") continue;
    auto text = versionsReadWhole(path, versionsListLimit);
    if (!text) continue;
    std::string package = path.stem().string();
    // "libfoo:amd64.list" gives "libfoo", the form of the Package field that the status map is
    // keyed by.
    if (const auto colon = package.find(':'); colon != std::string::npos) package.resize(colon);
    // When two lists name the same path, emplace keeps the first one met, and the folder's
    // iteration order is unspecified.
    versionsEachLine(*text, [&](std::string_view line) {
      // Only entries of the applications folders can stand for an app.
      if (line.ends_with(".desktop") && line.find("/applications/") != std::string_view::npos)
        desktopOwners_.emplace(std::string(line), package);
    });
  }
}

}  // namespace ombrelith::platform
