/*
 * Runs folder scans on threads with a stack of fixed size and answers questions about volumes,
 * access and the size of single paths. A streamed scan starts its engine at once; the engine
 * pushes progress and then the result into a queue shared with the stream object, from which the
 * caller pulls events. Measuring uses the same engine but runs it to the end on the calling thread
 * and keeps only the root's total. The developer lens runs on a thread of its own and measures
 * paths through that same function.
 */
#include "Storage/LiveStorageScanner.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Core/Foundation/Thread.h"
#include "Core/Foundation/UniqueFd.h"
#include "Platform/MountTable.h"
#include "ScanEventQueue.h"
#include "Storage/DeveloperLens.h"
#include "Storage/FolderGrowth.h"

namespace ombrelith::storage {

namespace {

// Set explicitly because the default stack size of a thread depends on the C library and the
// process limits.
constexpr std::size_t threadStack = 8 * 1024 * 1024;

// Bundles name and body, since pthread_create passes a single pointer to the new thread.
struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* threadMain(void* raw) {
  // Takes ownership before anything else, so the block is freed once the body returns.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  core::setCurrentThreadName(start->name);
  start->body();
  return nullptr;
}

// A thread with the stack the scan needs; the body runs at once.
std::optional<pthread_t> startThread(const char* name, std::function<void()> body) {
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, threadStack);
  // Ownership goes to the new thread on success; only when creation fails does this function take
  // the pointer back.
  auto* start = new ThreadStart{name, std::move(body)};
  pthread_t thread;
  const int error = ::pthread_create(&thread, &attributes, threadMain, start);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) {
    // No thread to be had: run here rather than not at all.
    std::unique_ptr<ThreadStart> owned(start);
    owned->body();
    // An empty result means the body has already finished, so the caller has nothing to join.
    return std::nullopt;
  }
  return thread;
}

class LiveScanStream final : public StorageScanStream {
 public:
  LiveScanStream(std::string root, StorageScanOptions options) : state_(std::make_shared<ScanEventQueue>()) {
    // The closures hold the queue itself rather than this object, so they share its ownership with
    // the stream.
    auto state = state_;
    // If no thread can be created, the whole scan runs inside this constructor and its events are
    // queued before the caller can ask for the first one.
    thread_ = startThread("app.ombrelith.storage.scan", [state, root = std::move(root), options]() mutable {
      BulkScanEngine engine(
          std::move(root), std::move(options), [state](const StorageScanProgress& p) { state->push(p); },
          [state] { return state->cancelled(); });
      auto result = engine.run();
      if (result) {
        // The result goes in before the end is marked, so the end follows everything the scan
        // produced.
        state->push(std::move(*result));
        state->end(std::nullopt);
      } else {
        state->end(result.error());
      }
    });
  }

  ~LiveScanStream() override {
    // Cancelling has to come before the join, or destroying the stream would wait for the full
    // scan to finish.
    cancel();
    if (thread_) ::pthread_join(*thread_, nullptr);
  }

  std::optional<StorageScanEvent> next() override { return state_->next(); }
  std::optional<StorageScanError> error() const override { return state_->error(); }
  void cancel() override { state_->cancel(); }

 private:
  std::shared_ptr<ScanEventQueue> state_;
  std::optional<pthread_t> thread_;
};

}  // namespace

// Returns only once the body is done, on its own thread or inline, so the body may capture the
// caller's locals by reference.
void runOnOwnThread(const char* name, std::function<void()> body) {
  if (auto thread = startThread(name, std::move(body))) ::pthread_join(*thread, nullptr);
}

std::vector<std::string> VolumeInfo::probePaths(const std::string& home) {
  return {home + "/Library/Safari", home + "/Library/Application Support/com.apple.TCC/TCC.db", home + "/Library/Mail",
          "/Library/Application Support/com.apple.TCC/TCC.db"};
}

// One path that opens settles it as granted, even after earlier refusals. Denied needs at least
// one permission error and no success; if every open fails for other reasons, such as missing
// paths, the answer is unknown.
FullDiskAccessStatus VolumeInfo::fullDiskAccess(const std::string& home) {
  bool refused = false;
  for (const auto& path : probePaths(home)) {
    const core::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd) return FullDiskAccessStatus::granted;
    if (errno == EPERM || errno == EACCES) refused = true;
  }
  return refused ? FullDiskAccessStatus::denied : FullDiskAccessStatus::unknown;
}

std::optional<VolumeSummary> VolumeInfo::summary(const std::filesystem::path& path,
                                                 const std::filesystem::path& mountInfo) {
  const auto figures = platform::fileSystemFigures(path);
  if (!figures) return std::nullopt;
  std::error_code ignored;
  // Links are resolved so that the mount is matched against the real location; a tail that does
  // not exist is tolerated. On error the result is empty and the path is used as given.
  std::string resolved = std::filesystem::weakly_canonical(path, ignored).string();
  if (resolved.empty()) resolved = path.string();
  // The longest matching mount point wins: for /home/u/x, a mount on /home beats the one on /.
  // With no match or no readable table, the summary falls back to "/" and an empty format.
  std::optional<platform::MountInfoEntry> best;
  if (auto mounts = platform::readMountInfo(mountInfo))
    for (const auto& m : *mounts) {
      const std::string& point = m.mountPoint;
      // The check for a slash after the prefix keeps a mount on /data from claiming /database.
      const bool inside =
          point == "/" || resolved == point ||
          (resolved.starts_with(point) && resolved.size() > point.size() && resolved[point.size()] == '/');
      // The later of two mounts on one point hides the earlier.
      if (inside && (!best || point.size() >= best->mountPoint.size())) best = m;
    }
  VolumeSummary summary;
  summary.mountPath = best ? best->mountPoint : "/";
  summary.format = best ? best->fileSystem : "";
  std::optional<std::string> label;
  if (best) label = platform::deviceLinkName(best->source, "/dev/disk/by-label");
  if (label && !label->empty()) {
    summary.name = *label;
  } else {
    const auto slash = summary.mountPath.rfind('/');
    summary.name = summary.mountPath == "/" ? "/" : summary.mountPath.substr(slash + 1);
  }
  // As df counts: used is what is not free at all, available what the user
  // may still write; the free blocks kept back for root are neither.
  summary.capacity = figures->space.totalBytes;
  summary.available = figures->space.availableBytes;
  // With 30 blocks' worth free and 25 available, 5 are reserved; the comparison keeps the unsigned
  // subtraction from wrapping.
  summary.reserved =
      figures->freeBytes > figures->space.availableBytes ? figures->freeBytes - figures->space.availableBytes : 0;
  // There is no separate figure of space that can be freed on demand.
  summary.availableForImportantUsage = summary.available;
  return summary;
}

// The options and the trasher are built from home_, so it must stay declared ahead of both in the
// class.
LiveStorageScanner::LiveStorageScanner(std::filesystem::path home, std::uint64_t fileNodeThreshold)
    : home_(std::move(home)),
      options_{home_.string(), fileNodeThreshold, StorageScanOptions::defaultWorkers()},
      trasher_(home_.string()) {}

std::optional<VolumeSummary> LiveStorageScanner::volume(const std::filesystem::path& path) const {
  return VolumeInfo::summary(path);
}

// Linux has no permission that keeps private app data from a user's own
// programs: what the scanner cannot read it lists as unreadable.
FullDiskAccessStatus LiveStorageScanner::fullDiskAccess() const { return FullDiskAccessStatus::granted; }

// Works on the text alone and never touches the disk, so links are not resolved. "/a/./b/../c/"
// becomes "/a/c", "/.." becomes "/", and an empty path becomes ".".
std::string LiveStorageScanner::standardized(const std::string& path) {
  const bool absolute = path.starts_with('/');
  std::vector<std::string> kept;
  for (std::size_t start = 0; start <= path.size();) {
    const auto slash = path.find('/', start);
    const std::string piece = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (piece == "..") {
      // A ".." cancels the piece before it. With nothing to cancel it is kept in a relative path,
      // as in "../x", and dropped in an absolute one, because the root is its own parent.
      if (!kept.empty() && kept.back() != "..")
        kept.pop_back();
      else if (!absolute)
        kept.push_back(piece);
    } else if (!piece.empty() && piece != ".") {
      kept.push_back(piece);
    }
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) out += (i ? "/" : "") + kept[i];
  return out.empty() ? "." : out;
}

std::unique_ptr<StorageScanStream> LiveStorageScanner::scan(const std::filesystem::path& folder) const {
  return std::make_unique<LiveScanStream>(standardized(folder.string()), options_);
}

std::vector<DeveloperItem> LiveStorageScanner::developerLens(const StorageScan* scan) const {
  std::vector<DeveloperItem> items;
  const std::string home = home_.string();
  // The other thread fills items by reference; it is read only after that thread has been joined,
  // so no lock is needed.
  runOnOwnThread("app.ombrelith.storage.lens", [&] {
    items = DeveloperLens::items(home, "/", scan, [&](const std::string& path) { return measure(path, home); });
  });
  return items;
}

std::optional<std::filesystem::path> LiveStorageScanner::sizesFile() const { return FolderGrowthLog::defaultFile(); }

std::optional<std::uint64_t> LiveStorageScanner::measure(const std::string& path, const std::string& home) {
  struct stat status {};
  // lstat makes a symbolic link count as itself, not as its target.
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  // Counts allocated 512-byte blocks rather than file length: 8 blocks give 4096 bytes, and a
  // sparse file counts for less than its length.
  if (!S_ISDIR(status.st_mode)) return status.st_blocks < 0 ? 0 : static_cast<std::uint64_t>(status.st_blocks) * 512;
  // Only the root's total is read afterwards, so the file threshold is set to its maximum, no
  // progress callback is passed and the run is never cancelled.
  BulkScanEngine engine(path, StorageScanOptions{home, UINT64_MAX, StorageScanOptions::defaultWorkers()}, nullptr,
                        [] { return false; });
  auto result = engine.run();
  if (!result) {
    core::logger("storage", "scanner")->debug("Couldn't measure {}: errno {}", path, result.error().errorNumber);
    return std::nullopt;
  }
  // A folder that could not be opened ends as an unreadable root of no size.
  if (result->root->kind == StorageNode::Kind::unreadable) {
    core::logger("storage", "scanner")->debug("Couldn't measure {}: {}", path, "not readable");
    return std::nullopt;
  }
  return result->root->size;
}

std::optional<std::uint64_t> LiveStorageScanner::measure(const std::string& path) {
  return measure(path, core::homeDirectory().string());
}

}  // namespace ombrelith::storage
