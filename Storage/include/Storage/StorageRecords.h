#pragma once

// The values that every part of storage work exchanges: the categories space
// is sorted into, the scanned size tree, a finished scan with its totals, the
// progress of a running scan, a volume's capacities, the developer folders,
// and the scanner interface behind which the live and simulated scanners sit.
//
// A tree is made of immutable nodes shared by every tree that holds them, so a
// scan can be read from any thread and pruning one keeps untouched subtrees.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Devices/TimeMachineStatus.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::storage {

enum class StorageCategory { apps, documents, photosAndVideo, audio, archives, developer, systemAndLibrary, other };
inline constexpr std::size_t storageCategoryCount = 8;

// The localized title ("Photos & video") and the symbol name of a category.
std::string title(StorageCategory category);
std::string_view symbol(StorageCategory category);

struct CategoryTotal {
  StorageCategory category = StorageCategory::other;
  std::uint64_t bytes = 0;
  std::int64_t fileCount = 0;
  friend bool operator==(const CategoryTotal&, const CategoryTotal&) = default;
};
OMBRELITH_RECORD(CategoryTotal, category, bytes, fileCount);

class StorageNode;
using NodeRef = std::shared_ptr<const StorageNode>;

class StorageNode {
 public:
  enum class Kind { directory, file, smallFiles, unreadable };

  StorageNode(std::string name, std::string path, Kind kind, std::uint64_t size, std::int64_t fileCount,
              std::optional<StorageCategory> category, std::vector<NodeRef> children);
  // Releases deep trees level by level rather than by one nested call per
  // level, so a very deep folder chain cannot exhaust the stack.
  ~StorageNode();
  StorageNode(const StorageNode&) = delete;
  StorageNode& operator=(const StorageNode&) = delete;

  static NodeRef make(std::string name, std::string path, Kind kind, std::uint64_t size, std::int64_t fileCount,
                      std::optional<StorageCategory> category = std::nullopt, std::vector<NodeRef> children = {});

  // A folder node: children sorted largest first (equal sizes by name), size
  // and file count summed over them, no category.
  static NodeRef directory(std::string name, std::string path, std::vector<NodeRef> children);

  // The node for a path inside the tree under `node`, or none. A folder's
  // path never finds its small-files aggregate.
  static NodeRef descendant(const NodeRef& node, std::string_view path);

  // The tree under `node` without the node at `path`: every ancestor is built
  // anew with fresh sums and order, untouched subtrees are shared. The same
  // node when the path is not strictly inside it.
  static NodeRef removing(const NodeRef& node, std::string_view path);

  // Depth first, each node before its descendants, the last sibling first;
  // the visitor answers whether to go into a node's children.
  void visit(const std::function<bool(const StorageNode&)>& visitor) const;
  static void visit(const NodeRef& node, const std::function<bool(const NodeRef&)>& visitor);

  // Up to `limit` file nodes, largest first, equal sizes by path.
  static std::vector<NodeRef> largestFiles(const NodeRef& node, std::size_t limit);

  // The path, or for a small-files node its path, "/", U+0001 and "small".
  std::string id() const;
  bool isDirectory() const { return kind == Kind::directory; }
  bool isFileSystemItem() const { return kind == Kind::directory || kind == Kind::file; }

  const std::string name;
  const std::string path;
  const Kind kind;
  const std::uint64_t size;
  const std::int64_t fileCount;
  const std::optional<StorageCategory> category;
  const std::vector<NodeRef>& children() const { return children_; }

 private:
  std::vector<NodeRef> children_;
};

// Same instance, or the same id, kind and size.
bool sameNode(const StorageNode& a, const StorageNode& b);
bool sameNode(const NodeRef& a, const NodeRef& b);

struct StorageScan {
  NodeRef root;
  core::Date startedAt;
  core::Duration duration{};
  std::int64_t fileCount = 0;
  std::int64_t directoryCount = 0;
  std::vector<CategoryTotal> categories;  // all eight, largest first, ties in case order
  std::vector<NodeRef> largestFiles;      // at most 100
  std::vector<std::string> unreadable;    // ascending
  std::vector<std::string> skipped;       // ascending
  std::string home;
  bool categoriesAreStale = false;

  // The scan after the item at `path` went to the Trash. The folder count and
  // the skipped list are kept as they were; removing a whole folder marks the
  // category totals stale, since they can no longer be split.
  StorageScan removing(std::string_view path) const;
};

struct StorageScanProgress {
  std::int64_t filesScanned = 0;
  std::int64_t directoriesScanned = 0;
  std::uint64_t bytesScanned = 0;
  std::string currentPath;
  core::Duration elapsed{};
  friend bool operator==(const StorageScanProgress&, const StorageScanProgress&) = default;
};

struct StorageScanError {
  enum class Kind { unreadableRoot, cancelled };
  Kind kind = Kind::cancelled;
  std::string path;  // unreadableRoot only
  int errorNumber = 0;

  static StorageScanError unreadableRoot(std::string path, int errorNumber) {
    return {Kind::unreadableRoot, std::move(path), errorNumber};
  }
  static StorageScanError cancelled() { return {}; }
  friend bool operator==(const StorageScanError&, const StorageScanError&) = default;
};

// A scan's stream carries progress reports and ends with the finished scan.
using StorageScanEvent = std::variant<StorageScanProgress, StorageScan>;

struct VolumeSummary {
  std::string name;
  std::string mountPath;
  std::string format;
  std::uint64_t capacity = 0;
  std::uint64_t available = 0;
  std::uint64_t availableForImportantUsage = 0;
  // Free space the file system keeps back for the system (ext4's reserved
  // blocks): neither used nor available to the user's programs. `df` counts
  // it in neither column, and neither does `used()`.
  std::uint64_t reserved = 0;

  std::uint64_t free() const;
  std::uint64_t purgeable() const;
  // The capacity less the free, purgeable and reserved space.
  std::uint64_t used() const;
  // What Used holds beyond the user's files, for a file system that keeps
  // snapshots inside the volume (btrfs); none for the others, whose
  // snapshots (LVM's) live outside the file system and are not in Used.
  std::optional<std::string> usedSpaceNote() const;
  friend bool operator==(const VolumeSummary&, const VolumeSummary&) = default;
};
OMBRELITH_RECORD(VolumeSummary, name, mountPath, format, capacity, available, availableForImportantUsage, reserved);

enum class FullDiskAccessStatus { granted, denied, unknown };

struct DeveloperItem {
  enum class Kind {
    derivedData,
    archives,
    deviceSupport,
    simulatorDevices,
    simulatorRuntimes,
    nodeModules,
    homebrewCache,
    pipCache,
    npmCache,
    yarnCache,
    gradleCaches,
    cargoRegistry,
    dockerDisk
  };
  Kind kind = Kind::derivedData;
  std::string title;
  std::string path;
  std::uint64_t size = 0;
  std::string note;
  std::string symbol;
  friend bool operator==(const DeveloperItem&, const DeveloperItem&) = default;
};
OMBRELITH_RECORD(DeveloperItem, kind, title, path, size, note, symbol);

// A running scan's events, read by one consumer. next() blocks until an
// event arrives and answers nothing once the stream has ended; error() then
// tells whether it ended with a failure. Dropping the stream (or cancel())
// stops the scan: the engine drains and no finished scan is delivered.
class StorageScanStream {
 public:
  virtual ~StorageScanStream() = default;
  virtual std::optional<StorageScanEvent> next() = 0;
  virtual std::optional<StorageScanError> error() const = 0;
  virtual void cancel() = 0;
};

class StorageTrashing;

class StorageScanning {
 public:
  virtual ~StorageScanning() = default;
  virtual std::filesystem::path home() const = 0;
  virtual std::optional<VolumeSummary> volume(const std::filesystem::path& path) const = 0;
  virtual FullDiskAccessStatus fullDiskAccess() const = 0;
  virtual std::unique_ptr<StorageScanStream> scan(const std::filesystem::path& folder) const = 0;
  // Blocks the caller while the lens runs on a thread of its own.
  virtual std::vector<DeveloperItem> developerLens(const StorageScan* scan) const = 0;
  virtual const StorageTrashing& trasher() const = 0;
  virtual std::optional<std::filesystem::path> sizesFile() const = 0;
  virtual std::optional<core::TimeMachineStatus> timeMachine() const = 0;
};

}  // namespace ombrelith::storage

template <>
struct ombrelith::core::EnumCases<ombrelith::storage::StorageCategory> {
  using C = ombrelith::storage::StorageCategory;
  static constexpr std::array<std::pair<C, std::string_view>, 8> values{{{C::apps, "apps"},
                                                                         {C::documents, "documents"},
                                                                         {C::photosAndVideo, "photosAndVideo"},
                                                                         {C::audio, "audio"},
                                                                         {C::archives, "archives"},
                                                                         {C::developer, "developer"},
                                                                         {C::systemAndLibrary, "systemAndLibrary"},
                                                                         {C::other, "other"}}};
};

template <>
struct ombrelith::core::EnumCases<ombrelith::storage::DeveloperItem::Kind> {
  using K = ombrelith::storage::DeveloperItem::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 13> values{{{K::derivedData, "derivedData"},
                                                                          {K::archives, "archives"},
                                                                          {K::deviceSupport, "deviceSupport"},
                                                                          {K::simulatorDevices, "simulatorDevices"},
                                                                          {K::simulatorRuntimes, "simulatorRuntimes"},
                                                                          {K::nodeModules, "nodeModules"},
                                                                          {K::homebrewCache, "homebrewCache"},
                                                                          {K::pipCache, "pipCache"},
                                                                          {K::npmCache, "npmCache"},
                                                                          {K::yarnCache, "yarnCache"},
                                                                          {K::gradleCaches, "gradleCaches"},
                                                                          {K::cargoRegistry, "cargoRegistry"},
                                                                          {K::dockerDisk, "dockerDisk"}}};
};
