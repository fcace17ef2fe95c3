#pragma once

// The space cloud services take on this computer and what the system could
// free by itself: the cloud folders with what their files occupy locally and
// their large downloaded files, iCloud Drive's downloads, and the dates of
// the local backup snapshots.
//
// The iCloud places (Library/Mobile Documents, Library/CloudStorage) and the
// backup tool are macOS facilities: here they are read where they would be
// and find nothing. The sync folders that Linux cloud clients keep in the
// home folder (Nextcloud, ownCloud, Dropbox, MEGA, OneDrive, pCloud) are
// listed and measured, but their files are never "evicted": no client here
// can hand a file's local copy back and keep a placeholder, so every file's
// cloud state reads as unknown and no file is offered for removal.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Record.h"
#include "Storage/FolderFinders.h"

namespace ombrelith::storage {

struct ICloudDownload {
  std::string path;
  std::string place;
  std::uint64_t size = 0;
  friend bool operator==(const ICloudDownload&, const ICloudDownload&) = default;
  const std::string& id() const { return path; }
};
OMBRELITH_RECORD(ICloudDownload, path, place, size);

// A cloud file's state as its sync client reports it.
struct CloudItemState {
  bool downloadedAndCurrent = false;
  bool uploaded = false;
  bool uploading = false;
};
// Nothing when the state cannot be read.
using CloudItemStateReader = std::function<std::optional<CloudItemState>(const std::string& path)>;
// No client here reports a file's cloud state.
std::optional<CloudItemState> noCloudItemState(const std::string& path);

enum class CloudRemovalError {
  notPermitted,  // outside the cloud folders, or not safely stored in the cloud
  unavailable    // nothing here can remove a local copy and keep the cloud one
};

struct ICloudDownloads {
  static std::filesystem::path mobileDocumentsFolder(const std::string& home);
  static std::string place(std::string_view container, const std::string& driveName);
  // The downloaded-file test: a regular file of at least 1,000,000 bytes,
  // downloaded, current and uploaded, occupying that much on disk.
  static std::optional<ICloudDownload> downloaded(const std::string& path, const std::string& place,
                                                  const CloudItemStateReader& state);
  static std::expected<std::vector<ICloudDownload>, ProtectedFolderError> find(
      const std::string& home, const std::string& driveName, const CloudItemStateReader& state = noCloudItemState);
  // The upload state is read again right before anything is removed: a file
  // changed since the listing and not yet uploaded keeps its local copy.
  static std::expected<void, CloudRemovalError> removeDownload(const std::string& path, const std::string& home,
                                                               const CloudItemStateReader& state = noCloudItemState);
};

struct CloudFolder {
  std::string name;
  std::string path;
  bool isICloud = false;
  friend bool operator==(const CloudFolder&, const CloudFolder&) = default;
  const std::string& id() const { return path; }
};
OMBRELITH_RECORD(CloudFolder, name, path, isICloud);

struct CloudFolderUsage {
  CloudFolder folder;
  std::uint64_t localBytes = 0;
  std::vector<ICloudDownload> downloads;
  friend bool operator==(const CloudFolderUsage&, const CloudFolderUsage&) = default;
  const std::string& id() const { return folder.path; }
};
OMBRELITH_RECORD(CloudFolderUsage, folder, localBytes, downloads);

struct CloudFolders {
  static std::filesystem::path storageFolder(const std::string& home);
  // The folders the sync clients of this system keep in the home folder.
  static const std::vector<std::string>& syncFolderNames();
  // iCloud Drive first when present, then the provider folders by folder
  // name, then the sync folders present in the home folder, in table order.
  static std::vector<CloudFolder> folders(const std::string& home, const std::string& iCloudName);
  static std::expected<CloudFolderUsage, ProtectedFolderError> usage(
      const CloudFolder& folder, const std::string& home, const std::string& iCloudName,
      const CloudItemStateReader& state = noCloudItemState);
  static std::expected<void, CloudRemovalError> removeDownload(const std::string& path, const std::string& home,
                                                               const CloudItemStateReader& state = noCloudItemState);
  static std::string displayName(std::string_view folderName);
};

struct LocalSnapshots {
  // The tool's path; it does not exist here, so the list is empty.
  static constexpr std::string_view tool = "/usr/bin/tmutil";
  // Run with a time limit: a tool that hangs gives what it printed so far.
  static std::vector<core::Date> dates(const core::LocalCalendar& calendar = core::LocalCalendar::current());
  static std::vector<core::Date> parse(std::string_view text, const core::LocalCalendar& calendar);
};

}  // namespace ombrelith::storage
