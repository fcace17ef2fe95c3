#pragma once

// The storage scanner that works on the real disk: scans run the bulk engine
// on a thread of their own and hand out their progress and result as a
// stream; single paths are measured with the same engine; a volume's
// capacities come from the mount table and statvfs.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Storage/BulkScanEngine.h"
#include "Storage/StorageRecords.h"
#include "Storage/StorageTrasher.h"

namespace ombrelith::storage {

struct VolumeInfo {
  // The four files whose opening tells whether private data may be read.
  static std::vector<std::string> probePaths(const std::string& home);
  // granted as soon as one probe file opens; denied when one was refused and
  // none opened; unknown otherwise (none of them exists here).
  static FullDiskAccessStatus fullDiskAccess(const std::string& home);
  // The volume that holds `path`: its label (else its mount point's last
  // component, "/" for the root), mount point, file-system type and space.
  static std::optional<VolumeSummary> summary(const std::filesystem::path& path,
                                              const std::filesystem::path& mountInfo = "/proc/self/mountinfo");
};

class LiveStorageScanner final : public StorageScanning {
 public:
  LiveStorageScanner(std::filesystem::path home, std::uint64_t fileNodeThreshold);

  std::filesystem::path home() const override { return home_; }
  std::optional<VolumeSummary> volume(const std::filesystem::path& path) const override;
  FullDiskAccessStatus fullDiskAccess() const override;
  std::unique_ptr<StorageScanStream> scan(const std::filesystem::path& folder) const override;
  std::vector<DeveloperItem> developerLens(const StorageScan* scan) const override;
  const StorageTrashing& trasher() const override { return trasher_; }
  std::optional<std::filesystem::path> sizesFile() const override;
  // There is no backup service whose settings could be read here.
  std::optional<core::TimeMachineStatus> timeMachine() const override { return std::nullopt; }

  const StorageScanOptions& options() const { return options_; }

  // The allocated bytes of a path: a file's (a link's own, not followed) or
  // a folder's total, hard links once and other file systems left out.
  // Nothing when the path cannot be examined or its folder cannot be read.
  static std::optional<std::uint64_t> measure(const std::string& path, const std::string& home);
  static std::optional<std::uint64_t> measure(const std::string& path);

  // "." and ".." components and repeated or trailing slashes removed.
  static std::string standardized(const std::string& path);

 private:
  std::filesystem::path home_;
  StorageScanOptions options_;
  StorageTrasher trasher_;
};

// Runs `body` on a new thread with an 8 MiB stack under the given name and
// waits for it; used for the scan and the developer lens.
void runOnOwnThread(const char* name, std::function<void()> body);

}  // namespace ombrelith::storage
