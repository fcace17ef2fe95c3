#pragma once

// Walks one folder tree with several threads into the size tree of a storage
// scan. Each folder is read on an opened descriptor with getdents64 and each
// entry examined with statx (links not followed, automounts not triggered); a
// file with several hard links counts once, other file systems are never
// entered (their mount points are listed as skipped), files below a size
// threshold are folded into one "smaller files" node per folder, and bytes
// and files are added up per category. An engine runs once.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Storage/CategoryRules.h"
#include "Storage/StorageRecords.h"

namespace ombrelith::storage {

struct StorageScanOptions {
  std::string home;
  // Files whose allocated size is at least this get a node of their own.
  std::uint64_t fileNodeThreshold = 1'000'000;
  int workers = 1;
  // Folders not to enter (their name and path); a folder skipped this way
  // is neither listed as skipped nor counted. None: every folder is entered.
  std::function<bool(std::string_view name, std::string_view path)> skipFolder;

  // The processors this process may use, at least 1: those it may run on
  // (its affinity), fewer when a control group's CPU quota allows less.
  static int defaultWorkers();
  // The same from its parts: how many processors the process may run on,
  // and the cpu.max texts of its control group and each one above it
  // ("max 100000", or a quota and a period in microseconds).
  static int workersFor(int runnable, const std::vector<std::string>& cpuMaxTexts);
};

// Seams for tests: a smaller read buffer, and a listing failure injected
// before a given read of a folder (answer an errno to fail that read; the
// read numbered -1 is the folder's opening).
struct BulkScanTuning {
  std::size_t bufferSize = 128 * 1024;
  std::function<int(std::string_view path, int read)> failRead;
};

class BulkScanEngine {
 public:
  using ProgressHandler = std::function<void(const StorageScanProgress&)>;
  using CancelCheck = std::function<bool()>;

  using Tuning = BulkScanTuning;

  BulkScanEngine(std::string rootPath, StorageScanOptions options, ProgressHandler progress, CancelCheck isCancelled,
                 Tuning tuning = {});
  ~BulkScanEngine();
  BulkScanEngine(const BulkScanEngine&) = delete;
  BulkScanEngine& operator=(const BulkScanEngine&) = delete;

  // Blocks until the tree is complete. Fails with unreadableRoot when the
  // root cannot be examined or opened, with cancelled when stopped.
  std::expected<StorageScan, StorageScanError> run();

  const std::string& rootPath() const { return rootPath_; }

  // "1 smaller file", else the count in the locale's format and " smaller files".
  static std::string smallFilesName(std::int64_t count);
  // The name shown for a scan of "/": the root file system's label, else "/".
  static std::string volumeName(const std::string& path);

 private:
  struct PendingFolder;
  struct Job {
    std::string name;
    std::string path;
    std::optional<dev_t> device;
    std::optional<StorageCategory> context;
    std::shared_ptr<PendingFolder> parent;
  };
  struct Tally {
    std::uint64_t categoryBytes[storageCategoryCount] = {};
    std::int64_t categoryFiles[storageCategoryCount] = {};
    CategoryCache categories;
  };
  struct FileKey {
    dev_t device;
    std::uint64_t inode;
    bool operator==(const FileKey&) const = default;
  };
  struct FileKeyHash {
    std::size_t operator()(const FileKey& k) const noexcept {
      return std::hash<std::uint64_t>{}(k.inode ^ (k.device << 1));
    }
  };
  struct Outcome;

  void enqueue(std::vector<Job> jobs);
  void worker(Tally& tally);
  Outcome read(Job& job, char* buffer, Tally& tally);
  void complete(NodeRef node, std::shared_ptr<PendingFolder> parent);
  void finish(NodeRef root);
  NodeRef unreadable(std::string name, std::string path, int errorNumber);
  void account(std::int64_t files, std::uint64_t bytes, const std::string& path);

  StorageScanOptions options_;
  ProgressHandler progress_;
  CancelCheck isCancelled_;
  Tuning tuning_;
  std::chrono::steady_clock::time_point started_;
  std::string rootPath_;

  std::mutex sharedLock_;
  std::int64_t files_ = 0;
  std::int64_t directories_ = 0;
  std::uint64_t bytes_ = 0;
  std::chrono::steady_clock::time_point nextProgress_;
  std::unordered_set<FileKey, FileKeyHash> hardLinks_;
  std::vector<std::string> unreadable_;
  std::vector<std::string> skipped_;

  std::mutex jobsLock_;
  std::vector<Job> jobs_;
  std::counting_semaphore<> jobsAvailable_{0};
  int workerCount_ = 1;

  std::mutex treeLock_;
  std::mutex resultLock_;
  NodeRef result_;
};

}  // namespace ombrelith::storage
