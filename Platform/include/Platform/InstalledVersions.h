#pragma once

// The version of an installed desktop app, as the package manager that
// installed it records it: dpkg's status for an entry a Debian package owns,
// the newest release of a flatpak's metainfo, the "version:" of a snap's
// snap.yaml. Never the entry's own Version= key, which is the version of the
// desktop-entry format. Apps installed any other way have none.
//
// One index answers one round of questions: it reads each database at most
// once, on first need, and remembers every answer, found or not. It reads
// files, so it is built and asked off the interface thread.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::platform {

struct InstalledVersion {
  enum class Source { dpkg, flatpak, snap };
  std::string version;
  Source source = Source::dpkg;
  friend bool operator==(const InstalledVersion&, const InstalledVersion&) = default;
};

// Where the package databases and the desktop entries live.
struct InstalledVersionPlaces {
  std::vector<std::filesystem::path> dataFolders;              // XDG data folders, most important first
  std::filesystem::path dpkgStatus = "/var/lib/dpkg/status";
  std::filesystem::path dpkgInfo = "/var/lib/dpkg/info";       // <package>[:arch].list
  std::filesystem::path snapRoot = "/snap";                    // <name>/current/meta/snap.yaml
  std::filesystem::path snapDesktop = "/var/lib/snapd/desktop/applications";
  // The system's places and this user's data folders.
  static InstalledVersionPlaces system();
};

// The "Version:" of every package dpkg's status text marks as installed
// ("install ok installed"), by package name without architecture.
std::map<std::string, std::string> parseDpkgStatus(std::string_view text);
// The newest release's version of an AppStream metainfo text: the first
// <release> element's version attribute (releases are listed newest first).
std::optional<std::string> metainfoReleaseVersion(std::string_view text);
// The top-level "version:" of a snap.yaml text, quotes removed.
std::optional<std::string> snapYamlVersion(std::string_view text);

class InstalledVersionIndex {
 public:
  explicit InstalledVersionIndex(InstalledVersionPlaces places);

  // The installed version of the app whose desktop id is given; none when no
  // package manager this index reads owns its entry, or it has no version.
  std::optional<InstalledVersion> version(std::string_view desktopID);

 private:
  std::optional<InstalledVersion> lookUp(std::string_view desktopID);
  std::optional<std::string> dpkgOwner(const std::filesystem::path& desktopFile);
  void readDpkgLists();

  InstalledVersionPlaces places_;
  std::map<std::string, std::optional<InstalledVersion>, std::less<>> answers_;
  bool listsRead_ = false;
  std::map<std::string, std::string> desktopOwners_;  // desktop file path → package
  std::optional<std::map<std::string, std::string>> statusVersions_;
};

}  // namespace ombrelith::platform
