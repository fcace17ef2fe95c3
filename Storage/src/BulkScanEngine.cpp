/*
 * Measures a folder tree with a pool of threads and builds a tree of sized nodes from the leaves
 * up. Workers take folders from one shared stack; listing a folder yields a finished node, a skip,
 * or one job per subfolder tied to a shared PendingFolder. Whoever delivers the last subfolder
 * builds the parent and climbs on, until the root is done and finish() wakes the workers to an
 * empty stack, which ends them. Separate locks guard the stack, the pending folders, the shared
 * counters and the result, while category tallies stay per worker.
 */
#include "Storage/BulkScanEngine.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/UniqueFd.h"
#include "NameText.h"
#include "Platform/MountTable.h"
#include "Texts.h"

namespace ombrelith::storage {

namespace {

// The record getdents64 fills in; the name runs to its NUL.
struct LinuxDirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

std::string childPath(const std::string& folder, std::string_view name) {
  std::string out;
  out.reserve(folder.size() + name.size() + 1);
  out = folder;
  if (folder != "/") out.push_back('/');
  out.append(name);
  return out;
}

}  // namespace

// A folder whose own listing is done but whose subfolders are not. Each subfolder's job shares
// ownership of it, and its link to the parent keeps the whole chain up to the root alive.
struct BulkScanEngine::PendingFolder {
  std::string name;
  std::string path;
  std::shared_ptr<PendingFolder> parent;
  std::vector<NodeRef> children;
  // Subfolders not yet delivered, skipped ones included; changed only under treeLock_ once the
  // jobs are queued.
  std::size_t remaining = 0;

  // Completed folders are released one level at a time, never by a chain of
  // nested releases as deep as the tree.
  ~PendingFolder() {
    // Taking the link out of a folder held by nobody else leaves that folder's own destructor
    // nothing to follow; at the first folder with other owners the loop stops.
    auto next = std::move(parent);
    while (next && next.use_count() == 1) next = std::move(next->parent);
  }
};

// With node, the folder is finished; with jobs, its node is built later by complete(); with
// skipped, it leaves no node but must still be counted off at its parent.
struct BulkScanEngine::Outcome {
  enum class Kind { node, jobs, skipped } kind;
  NodeRef node;
  std::vector<Job> jobs;
};

// The tightest quota wins, and runnable is the ceiling. With 8 runnable processors and "150000
// 100000", (150000 + 99999) / 100000 gives 2 workers; "max 100000" leaves 8.
int StorageScanOptions::workersFor(int runnable, const std::vector<std::string>& cpuMaxTexts) {
  int workers = std::max(runnable, 1);
  for (const auto& text : cpuMaxTexts) {
    // "QUOTA PERIOD": the group's tasks together may run QUOTA of each
    // PERIOD, that many processors' worth, rounded up.
    std::istringstream fields(text);
    std::string quota;
    long long period = 0;
    if (!(fields >> quota >> period) || quota == "max" || period <= 0) continue;
    long long allowed = 0;
    auto [end, error] = std::from_chars(quota.data(), quota.data() + quota.size(), allowed);
    if (error != std::errc() || end != quota.data() + quota.size() || allowed <= 0) continue;
    const long long processors = (allowed + period - 1) / period;
    workers = static_cast<int>(std::min<long long>(workers, std::max<long long>(processors, 1)));
  }
  return workers;
}

int StorageScanOptions::defaultWorkers() {
  int runnable = 0;
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) == 0) runnable = CPU_COUNT(&cores);
  if (runnable < 1) runnable = static_cast<int>(std::max<long>(::sysconf(_SC_NPROCESSORS_ONLN), 1));
  // The process's unified control group ("0::/path") and those above it.
  std::vector<std::string> quotas;
  std::ifstream groups("/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);) {
    if (!line.starts_with("0::/")) continue;
    std::filesystem::path group = "/sys/fs/cgroup" + line.substr(3);
    for (;;) {
      std::ifstream cpuMax(group / "cpu.max");
      if (std::string text; std::getline(cpuMax, text)) quotas.push_back(text);
      // A limit on a group further up also binds this process, so the climb goes on to the mount
      // point.
      if (group == "/sys/fs/cgroup" || !group.has_parent_path()) break;
      group = group.parent_path();
    }
  }
  return workersFor(runnable, quotas);
}

BulkScanEngine::BulkScanEngine(std::string rootPath, StorageScanOptions options, ProgressHandler progress,
                               CancelCheck isCancelled, Tuning tuning)
    : options_(std::move(options)),
      progress_(std::move(progress)),
      isCancelled_(std::move(isCancelled)),
      tuning_(std::move(tuning)),
      started_(std::chrono::steady_clock::now()),
      rootPath_(std::move(rootPath)),
      nextProgress_(started_) {
  if (rootPath_.size() > 1 && rootPath_.back() == '/') rootPath_.pop_back();
  if (options_.workers < 1) options_.workers = 1;
  // getdents64 fails when not even one record fits; 4096 bytes hold the longest name Linux allows.
  if (tuning_.bufferSize < 4096) tuning_.bufferSize = 4096;
  // There are no firmlinks on Linux: a scan of "/" enters every folder of the
  // root file system once, and other file systems are left out by device.
}

BulkScanEngine::~BulkScanEngine() = default;

std::string BulkScanEngine::smallFilesName(std::int64_t count) {
  if (count == 1) return text("1 smaller file");
  return text("%lld smaller files", count);
}

std::string BulkScanEngine::volumeName(const std::string& path) {
  if (auto mounts = platform::readMountInfo()) {
    // Read from the end, because a later mount on the same point covers the earlier ones.
    for (auto it = mounts->rbegin(); it != mounts->rend(); ++it)
      if (it->mountPoint == path) {
        if (auto label = platform::deviceLinkName(it->source, "/dev/disk/by-label"); label && !label->empty())
          return *label;
        break;
      }
  }
  return "/";
}

std::expected<StorageScan, StorageScanError> BulkScanEngine::run() {
  const core::Date startedAt = core::ReferenceClock::now();
  struct stat rootStatus {};
  if (::lstat(rootPath_.c_str(), &rootStatus) != 0)
    return std::unexpected(StorageScanError::unreadableRoot(rootPath_, errno));
  if (const core::UniqueFd probe(::open(rootPath_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); !probe)
    return std::unexpected(StorageScanError::unreadableRoot(rootPath_, errno));

  const std::string rootName = rootPath_ == "/" ? volumeName("/") : lastComponent(rootPath_);
  const auto rootContext = CategoryRules::folderCategory(rootName, rootPath_, options_.home, std::nullopt);
  // The null parent marks the root: complete() then goes straight to finish().
  enqueue({Job{rootName, rootPath_, rootStatus.st_dev, rootContext, nullptr}});

  workerCount_ = options_.workers;
  // One tally per worker lets files be counted without a lock. The vector outlives the threads and
  // is never resized while they hold references into it.
  std::vector<Tally> tallies(static_cast<std::size_t>(workerCount_));
  {
    // The jthreads join at the end of this block, so the tallies are read only after every worker
    // has stopped.
    std::vector<std::jthread> threads;
    for (int i = 1; i < workerCount_; ++i)
      threads.emplace_back([this, &tallies, i] { worker(tallies[static_cast<std::size_t>(i)]); });
    worker(tallies[0]);
  }
  if (isCancelled_ && isCancelled_()) return std::unexpected(StorageScanError::cancelled());

  NodeRef root;
  {
    std::lock_guard lock(resultLock_);
    root = result_;
  }
  // No node arrives when the root vanished or changed device after the checks above; an empty
  // folder takes its place.
  if (!root) root = StorageNode::directory(rootName, rootPath_, {});

  std::int64_t files, directories;
  std::vector<std::string> unreadable, skipped;
  {
    std::lock_guard lock(sharedLock_);
    files = files_;
    directories = directories_;
    unreadable = unreadable_;
    skipped = skipped_;
  }
  std::vector<CategoryTotal> categories;
  for (std::size_t c = 0; c < storageCategoryCount; ++c) {
    CategoryTotal total{static_cast<StorageCategory>(c), 0, 0};
    for (const auto& tally : tallies) {
      total.bytes += tally.categoryBytes[c];
      total.fileCount += tally.categoryFiles[c];
    }
    categories.push_back(total);
  }
  std::stable_sort(categories.begin(), categories.end(),
                   [](const CategoryTotal& a, const CategoryTotal& b) { return a.bytes > b.bytes; });
  const auto duration = std::chrono::duration_cast<core::Duration>(std::chrono::steady_clock::now() - started_);
  core::logger("storage", "scanner")
      ->info("Scanned {} files in {} folders under {} in {:.3f} s", files, directories, rootPath_,
             core::toSeconds(duration));
  std::sort(unreadable.begin(), unreadable.end());
  std::sort(skipped.begin(), skipped.end());

  StorageScan scan;
  scan.root = root;
  scan.startedAt = startedAt;
  scan.duration = duration;
  scan.fileCount = files;
  scan.directoryCount = directories;
  scan.categories = std::move(categories);
  scan.largestFiles = StorageNode::largestFiles(root, 100);
  scan.unreadable = std::move(unreadable);
  scan.skipped = std::move(skipped);
  scan.home = options_.home;
  scan.categoriesAreStale = false;
  return scan;
}

// Jobs go on the stack before their permits are released, so a worker woken by one of these
// permits finds the stack non-empty. worker() relies on this to read an empty stack as the end.
void BulkScanEngine::enqueue(std::vector<Job> jobs) {
  const auto count = static_cast<std::ptrdiff_t>(jobs.size());
  {
    std::lock_guard lock(jobsLock_);
    for (auto& job : jobs) jobs_.push_back(std::move(job));
  }
  if (count > 0) jobsAvailable_.release(count);
}

void BulkScanEngine::worker(Tally& tally) {
  std::unique_ptr<char[]> buffer(new char[tuning_.bufferSize]);
  for (;;) {
    jobsAvailable_.acquire();
    Job job;
    {
      std::lock_guard lock(jobsLock_);
      if (jobs_.empty()) return;  // the finishing signal
      job = std::move(jobs_.back());
      jobs_.pop_back();
    }
    Outcome outcome = read(job, buffer.get(), tally);
    switch (outcome.kind) {
      case Outcome::Kind::node:
        complete(std::move(outcome.node), std::move(job.parent));
        break;
      case Outcome::Kind::jobs:
        enqueue(std::move(outcome.jobs));
        break;
      case Outcome::Kind::skipped:
        // The null node adds no child but still lowers the parent's count; without it the parent
        // would wait for ever.
        complete(nullptr, std::move(job.parent));
        break;
    }
  }
}

BulkScanEngine::Outcome BulkScanEngine::read(Job& job, char* buffer, Tally& tally) {
  using Kind = Outcome::Kind;
  // After a cancel the remaining jobs become empty nodes, so the counts still reach zero and the
  // workers stop; run() discards the tree.
  if (isCancelled_ && isCancelled_()) return {Kind::node, StorageNode::directory(job.name, job.path, {}), {}};

  // failRead may supply an errno in place of a real failure: it is asked with -1 before the open
  // and with 0, 1, 2 and so on before each read.
  int injected = tuning_.failRead ? tuning_.failRead(job.path, -1) : 0;
  // O_NOFOLLOW refuses a folder that was swapped for a symbolic link after its parent was listed.
  core::UniqueFd fd(injected ? -1 : ::open(job.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) {
    const int error = injected ? injected : errno;
    // A folder removed since its parent was listed is no longer part of the
    // tree; calling it unreadable would send the user after nothing.
    if (error == ENOENT) return {Kind::skipped, nullptr, {}};
    return {Kind::node, unreadable(job.name, job.path, error), {}};
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    const int error = errno;
    return {Kind::node, unreadable(job.name, job.path, error), {}};
  }
  // Checked again on the open folder, since something may have been mounted there after the
  // parent's statx.
  if (job.device && *job.device != status.st_dev) {
    fd.reset();
    std::lock_guard lock(sharedLock_);
    skipped_.push_back(job.path);
    return {Kind::skipped, nullptr, {}};
  }

  std::int64_t countedFiles = 0, smallCount = 0;
  std::uint64_t countedBytes = 0, smallBytes = 0;
  std::vector<NodeRef> children;
  std::vector<std::string> subfolders;
  int failure = 0;
  const auto gathered = [&] { return !children.empty() || countedFiles > 0 || !subfolders.empty(); };

  for (int readIndex = 0;; ++readIndex) {
    if (tuning_.failRead) {
      if (int e = tuning_.failRead(job.path, readIndex)) {
        failure = e;
        break;
      }
    }
    const long got = ::syscall(SYS_getdents64, fd.get(), buffer, tuning_.bufferSize);
    if (got == 0) break;
    if (got < 0) {
      failure = errno;
      break;
    }
    for (long offset = 0; offset < got;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
      // Advanced before any continue below, or a skipped entry would be read for ever.
      offset += entry->d_reclen;
      const std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;

      struct statx sx {};
      // Looking up the name relative to fd avoids walking the full path again. A symbolic link is
      // measured itself, no automount is triggered, and cached attributes are accepted on network
      // file systems.
      if (::statx(fd.get(), entry->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                  STATX_TYPE | STATX_INO | STATX_NLINK | STATX_BLOCKS, &sx) != 0) {
        const int error = errno;
        if (error == ENOENT) continue;  // removed while the folder was read
        children.push_back(unreadable(std::string(name), childPath(job.path, name), error));
        continue;
      }
      if (S_ISDIR(sx.stx_mode)) {
        // An attribute bit counts only if its mask bit says it is reported. The mount-root bit
        // also catches a bind mount from the same device, which the device number cannot show.
        const bool mountRoot =
            (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
        const bool automount =
            (sx.stx_attributes_mask & STATX_ATTR_AUTOMOUNT) && (sx.stx_attributes & STATX_ATTR_AUTOMOUNT);
        const bool otherDevice = makedev(sx.stx_dev_major, sx.stx_dev_minor) != status.st_dev;
        if (mountRoot || automount || otherDevice) {
          std::lock_guard lock(sharedLock_);
          skipped_.push_back(childPath(job.path, name));
        } else if (!options_.skipFolder || !options_.skipFolder(name, childPath(job.path, name))) {
          subfolders.emplace_back(name);
        }
        continue;
      }
      // A file with several names is counted once, under whichever name a worker meets first;
      // files with one link need neither the lock nor the set.
      if (sx.stx_nlink >= 2) {
        std::lock_guard lock(sharedLock_);
        if (!hardLinks_.insert(FileKey{status.st_dev, sx.stx_ino}).second) continue;
      }
      const StorageCategory category = job.context ? *job.context : tally.categories.category(name);
      // stx_blocks counts 512-byte units whatever the file system's block size: 8 blocks are 4096
      // bytes. A sparse file thus counts for what it occupies, not its length.
      const std::uint64_t allocated = (sx.stx_mask & STATX_BLOCKS) ? sx.stx_blocks * 512 : 0;
      const auto index = static_cast<std::size_t>(category);
      tally.categoryBytes[index] += allocated;
      tally.categoryFiles[index] += 1;
      countedFiles += 1;
      countedBytes += allocated;
      // Small files are folded into one node per folder; their category totals are already counted
      // above. A file exactly at the threshold gets its own node.
      if (allocated < options_.fileNodeThreshold) {
        smallCount += 1;
        smallBytes += allocated;
      } else {
        children.push_back(StorageNode::make(std::string(name), childPath(job.path, name), StorageNode::Kind::file,
                                             allocated, 1, category));
      }
    }
  }
  fd.reset();  // the listing is read; the rest only sorts out what it found
  account(countedFiles, countedBytes, job.path);

  if (failure != 0) {
    // unreadable() adds the path to the list and takes sharedLock_ itself, so this return has to
    // precede the lock below.
    if (!gathered()) return {Kind::node, unreadable(job.name, job.path, failure), {}};
    // What was read stays, but the folder is not complete: it goes on the
    // unreadable list so its smaller size is not taken for the whole truth.
    std::lock_guard lock(sharedLock_);
    unreadable_.push_back(job.path);
  }
  if (failure != 0 && gathered())
    core::logger("storage", "scanner")->debug("Not readable: {} (errno {})", job.path, failure);
  if (smallCount > 0)
    children.push_back(
        StorageNode::make(smallFilesName(smallCount), job.path, StorageNode::Kind::smallFiles, smallBytes, smallCount));
  if (subfolders.empty()) return {Kind::node, StorageNode::directory(job.name, job.path, std::move(children)), {}};

  auto pending = std::make_shared<PendingFolder>();
  pending->name = job.name;
  pending->path = job.path;
  pending->parent = job.parent;
  pending->children = std::move(children);
  // Set before the jobs leave this method: once worker() queues them, other threads may count this
  // down.
  pending->remaining = subfolders.size();
  std::vector<Job> jobs;
  jobs.reserve(subfolders.size());
  for (auto& name : subfolders) {
    std::string path = childPath(job.path, name);
    auto context = CategoryRules::folderCategory(name, path, options_.home, job.context);
    jobs.push_back(Job{std::move(name), std::move(path), status.st_dev, context, pending});
  }
  return {Kind::jobs, nullptr, std::move(jobs)};
}

// Climbs from a finished child towards the root in a loop rather than by recursion. With three
// subfolders, the first two deliveries lower the count to 2 and 1 and return; the third reaches 0
// and builds the folder.
void BulkScanEngine::complete(NodeRef node, std::shared_ptr<PendingFolder> parent) {
  while (parent) {
    {
      std::lock_guard lock(treeLock_);
      if (node) parent->children.push_back(std::move(node));
      if (--parent->remaining > 0) return;  // siblings are still being read
    }
    // The last subfolder is in: this worker alone holds the folder now.
    node = StorageNode::directory(parent->name, parent->path, std::move(parent->children));
    parent = std::move(parent->parent);
  }
  finish(std::move(node));
}

// Runs when no folder is left pending, so the stack is empty. One permit per worker, the caller
// included, lets each wake, find nothing and return; the result is stored first.
void BulkScanEngine::finish(NodeRef root) {
  {
    std::lock_guard lock(resultLock_);
    result_ = std::move(root);
  }
  jobsAvailable_.release(workerCount_);
}

NodeRef BulkScanEngine::unreadable(std::string name, std::string path, int errorNumber) {
  {
    std::lock_guard lock(sharedLock_);
    unreadable_.push_back(path);
  }
  core::logger("storage", "scanner")->debug("Not readable: {} (errno {})", path, errorNumber);
  return StorageNode::make(std::move(name), std::move(path), StorageNode::Kind::unreadable, 0, 0);
}

// Adds one listed folder to the totals and reports at most every 100 ms, the first time at once
// because nextProgress_ starts at started_. The handler runs on the worker's thread after the lock
// is released, so a slow one does not block the others here.
void BulkScanEngine::account(std::int64_t files, std::uint64_t bytes, const std::string& path) {
  const auto now = std::chrono::steady_clock::now();
  std::optional<StorageScanProgress> report;
  {
    std::lock_guard lock(sharedLock_);
    files_ += files;
    directories_ += 1;
    bytes_ += bytes;
    if (now >= nextProgress_) {
      nextProgress_ = now + std::chrono::milliseconds(100);
      report = StorageScanProgress{files_, directories_, bytes_, path,
                                   std::chrono::duration_cast<core::Duration>(now - started_)};
    }
  }
  if (report && progress_) progress_(*report);
}

}  // namespace ombrelith::storage
