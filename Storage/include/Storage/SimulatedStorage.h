#pragma once

// The storage scanner and trash of the demonstration mode: a fixed home
// folder of about 390 GB, laid out as a Linux desktop user's, whose scan
// replays twelve progress steps before it finishes, a fixed volume, no
// backups, and a trash that moves nothing. The names the demonstration gives
// its computer (the home folder, the root file system's label and type) come
// from whoever builds the scanner.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Storage/StorageRecords.h"
#include "Storage/StorageTrasher.h"

namespace ombrelith::storage {

// The demonstration tree as a description, turned into scanned nodes.
struct SimulatedTree {
  struct NodeShape;
  struct Folder {
    std::string name;
    std::vector<NodeShape> children;
  };
  struct File {
    std::string name;
    double gigabytes = 0;  // of 10^9 bytes
  };
  // The folded small files of the enclosing folder.
  struct Small {
    std::int64_t count = 0;
    double gigabytes = 0;
    StorageCategory category = StorageCategory::other;
  };
  struct Unreadable {
    std::string name;
  };
  struct NodeShape {
    std::variant<Folder, File, Small, Unreadable> value;
  };

  // The home folder's children: the Library for the given access, then the
  // fixed groups (made once and shared between calls).
  static std::vector<NodeShape> homeChildren(FullDiskAccessStatus access);
  // A node for a description inside the folder at `parentPath`, with the
  // category its enclosing folders hand down.
  static NodeRef build(const NodeShape& shape, const std::string& parentPath, const std::string& home,
                       std::optional<StorageCategory> context);
  // The whole demonstration home folder.
  static NodeRef root(const std::string& home, FullDiskAccessStatus access);
};

class SimulatedStorageTrasher final : public StorageTrashing {
 public:
  explicit SimulatedStorageTrasher(std::string home = "/home/demo") : home_(std::move(home)) {}
  // Checks and moves nothing: the item's path in the demo home's Trash.
  std::expected<std::optional<std::filesystem::path>, StorageTrashError> trash(
      const TrashConfirmation& confirmation) const override;

 private:
  std::string home_;
};

// What the demonstration calls its home folder and root file system.
struct SimulatedStorageNames {
  std::string home = "/home/demo";
  std::string volumeName = "/";  // the root file system's label
  std::string volumeFormat = "ext4";
};

class SimulatedStorageScanner final : public StorageScanning {
 public:
  using Names = SimulatedStorageNames;

  SimulatedStorageScanner(FullDiskAccessStatus access, core::Duration stepDelay, Names names = {})
      : access_(access), stepDelay_(stepDelay), names_(std::move(names)), trasher_(names_.home) {}

  std::filesystem::path home() const override { return names_.home; }
  std::optional<VolumeSummary> volume(const std::filesystem::path& path) const override;
  FullDiskAccessStatus fullDiskAccess() const override { return access_; }
  std::unique_ptr<StorageScanStream> scan(const std::filesystem::path& folder) const override;
  std::vector<DeveloperItem> developerLens(const StorageScan* scan) const override;
  const StorageTrashing& trasher() const override { return trasher_; }
  // The demonstration keeps no folder sizes between scans.
  std::optional<std::filesystem::path> sizesFile() const override { return std::nullopt; }
  std::optional<core::TimeMachineStatus> timeMachine() const override;

  core::Duration stepDelay() const { return stepDelay_; }
  // The finished scan the stream ends with, built anew.
  StorageScan demonstrationScan() const;
  // The lens's sizes of what the tree under `home` does not hold: only the
  // emulator system images have one.
  static std::optional<std::uint64_t> demonstrationMeasure(const std::string& home, const std::string& path);

  static constexpr int progressSteps = 12;

 private:
  FullDiskAccessStatus access_;
  core::Duration stepDelay_;
  Names names_;
  SimulatedStorageTrasher trasher_;
};

}  // namespace ombrelith::storage
