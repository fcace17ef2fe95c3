/*
 * Runs storage scans and keeps what the page shows of the last one: tree, map segments, volume,
 * developer items and growth. Slow work goes through runner_, and its answers are queued back to
 * the interface thread, where the model's fields change and signals go out. An answer may arrive
 * late, so it is matched against the scan task, a pass counter or the scanned root before it is
 * taken. A finished scan passes through finish(), which starts the developer lens, and then
 * through recordGrowth(). A move to the Trash prunes the kept tree in finishTrash() rather than
 * scanning again.
 */
#include "UI/Shared/Storage/StorageModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <variant>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Log.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PageParts.h"

namespace ombrelith::ui {

namespace {

// Hands work back to the interface thread; it runs only while the model lives.
template <class Work>
void backOnInterfaceThread(QPointer<StorageModel> model, Work work) {
  // Posts to the application object, not to the model: the model may be destroyed while a worker
  // is still posting, so the pointer is tested only when the call runs.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, work = std::move(work)]() mutable {
        if (model) work(*model);
      },
      Qt::QueuedConnection);
}

// The newest progress report of a scan, handed over once per interface
// turn: a scanner that reports faster than the interface draws queues
// nothing up.
struct StorageProgressSlot {
  std::mutex mutex;
  std::optional<storage::StorageScanProgress> latest;
  // True while a delivery is queued and has not yet taken the report. Read and written under the
  // mutex together with latest.
  bool posted = false;
};

std::vector<storage::SunburstSegment> sunburstOf(const storage::NodeRef& node) {
  if (!node) return {};
  return storage::SunburstLayout::segments(node, StorageModel::rings, StorageModel::minimumAngle);
}

// The slash test keeps siblings apart: with folder "/a/b", the path "/a/b/c" matches and "/a/bc"
// does not.
bool atOrUnder(std::string_view path, std::string_view folder) {
  if (path == folder) return true;
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// The name a path's folder is known by: its last component.
std::string folderName(const std::string& path) {
  // "/home/a/" has no filename, so its parent "/home/a" gives "a". For "/" the name stays empty
  // and the path itself is returned.
  std::filesystem::path p(path);
  if (!p.has_filename()) p = p.parent_path();
  auto name = p.filename().string();
  return name.empty() ? path : name;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/", and a path without a slash comes
// back unchanged.
std::string parentFolder(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string StorageModel::title(Tab tab) {
  switch (tab) {
    case Tab::map:
      return uiText("Map");
    case Tab::categories:
      return uiText("Categories");
    case Tab::developer:
      return uiText("Developer");
    case Tab::largest:
      return uiText("Largest Files");
  }
  return {};
}

// Unlike title(), these spellings don't go through uiText(). tab() compares against them, so
// changing one means that text stored under the old spelling no longer finds its tab.
std::string_view StorageModel::rawValue(Tab tab) {
  switch (tab) {
    case Tab::map:
      return "map";
    case Tab::categories:
      return "categories";
    case Tab::developer:
      return "developer";
    case Tab::largest:
      return "largest";
  }
  return {};
}

// The match is exact: "map" gives Tab::map, while "Map" gives nothing.
std::optional<StorageModel::Tab> StorageModel::tab(std::string_view raw) {
  for (auto each : allTabs)
    if (rawValue(each) == raw) return each;
  return std::nullopt;
}

// Any kind other than unreadableRoot gets the cancelled sentence, so a new error kind needs its
// own branch here.
std::string StorageModel::failureText(const storage::StorageScanError& error) {
  if (error.kind == storage::StorageScanError::Kind::unreadableRoot) {
    const auto name = folderName(error.path);
    // Linux has no permission to grant here, so the sentence about one is left out.
    if (error.errorNumber == EPERM || error.errorNumber == EACCES) return uiText("Ombrelith can't read %@.", name);
    return uiText("Couldn't open %@ (%@).", name, std::string(std::strerror(error.errorNumber)));
  }
  return uiText("The scan was cancelled.");
}

std::string StorageModel::trashFailureReason(const storage::StorageTrashError& error) {
  switch (error.kind) {
    case storage::StorageTrashError::Kind::protectedLocation:
      return uiText("Ombrelith doesn't move that folder.");
    case storage::StorageTrashError::Kind::failed:
      return error.detail;
    case storage::StorageTrashError::Kind::notFound:
      break;
  }
  // Reached by notFound, and by a value that has no case above.
  return error.describe();
}

std::string StorageModel::revealTarget(const std::string& path) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone is still revealed. A
  // missing path, or one that can't be examined, gives its parent folder.
  if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec) return path;
  return parentFolder(path);
}

StorageModel::StorageModel(std::shared_ptr<storage::StorageScanning> scanner, QObject* parent)
    : QObject(parent),
      scanner_(std::move(scanner)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      trashStep_(std::make_unique<StorageTrashConfirmation>()),
      revealer_([this](const std::string& path) {
        // The callback holds a QPointer instead of this, so a message that arrives after the model
        // is gone is dropped.
        showInFiles(path, [self = QPointer<StorageModel>(this)](const std::string& text) {
          if (self) self->showToast(text);
        });
      }),
      toastTimer_(new QTimer(this)) {
  // The trasher belongs to the scanner. This shared_ptr points at the trasher but shares ownership
  // of the scanner, so a move still under way keeps both alive. Without a scanner trasher_ stays
  // null.
  if (scanner_) trasher_ = StorageTrashConfirmation::Trasher(scanner_, &scanner_->trasher());
  toastTimer_->setSingleShot(true);
  toastTimer_->setInterval(toastMilliseconds);
  connect(toastTimer_, &QTimer::timeout, this, [this] {
    if (!toast_) return;
    toast_.reset();
    emit toastChanged();
  });
}

StorageModel::~StorageModel() = default;

// The trash step gets the same runner, so both hand their work to one place. Results are queued to
// the interface thread whichever runner is set.
void StorageModel::setRunner(Runner runner) {
  runner_ = runner;
  trashStep_->setRunner(std::move(runner));
}

// Progress and failure text belong to the phase being left, so a change clears them. A call with
// the current phase returns early and clears nothing. Callers that set a failure text must
// therefore do so after this call.
void StorageModel::setPhase(Phase phase) {
  if (phase == phase_) return;
  phase_ = phase;
  // Noted before the clearing, since afterwards nothing would tell whether changed() is due.
  const bool hadDetail = progress_ || !failure_.empty();
  progress_.reset();
  failure_.clear();
  emit phaseChanged();
  if (hadDetail) emit changed();
}

void StorageModel::setAccess(storage::FullDiskAccessStatus access) {
  if (access == access_) return;
  access_ = access;
  emit changed();
}

// The worker reads the flag between stream events, so it may run on for a while. Letting go of
// scanTask_ at once makes its queued answers fail their task check.
void StorageModel::cancelScan() {
  if (scanTask_) scanTask_->cancel();
  scanTask_.reset();
}

void StorageModel::stop() {
  cancelScan();
  setPhase(Phase::idle);
}

// Without a scanner the home target gives an empty path.
std::filesystem::path StorageModel::folder(const Target& target) const {
  switch (target.kind) {
    case Target::Kind::home:
      return scanner_ ? scanner_->home() : std::filesystem::path();
    case Target::Kind::startupDisk:
      return "/";
    case Target::Kind::folder:
      break;
  }
  return target.folder;
}

std::filesystem::path StorageModel::volumePath() const {
  return lastScan_ && lastScan_->root ? std::filesystem::path(lastScan_->root->path) : std::filesystem::path("/");
}

void StorageModel::readVolume() {
  if (!scanner_) return;
  // Numbers this read. If reads 4 and 5 are both under way, the answer to 4 finds volumeReads_ at
  // 5 and is dropped, whichever arrives first.
  const auto pass = ++volumeReads_;
  QPointer<StorageModel> self(this);
  runner_([self, scanner = scanner_, pass, path = volumePath()] {
    auto volume = scanner->volume(path);
    const auto access = scanner->fullDiskAccess();
    auto backups = scanner->timeMachine();
    backOnInterfaceThread(
        self, [pass, volume = std::move(volume), access, backups = std::move(backups)](StorageModel& model) mutable {
          // A later read replaced this one: its answer is the newer.
          if (pass != model.volumeReads_) return;
          // Compared before the moves below overwrite the old values. The access state is left out
          // because setAccess() sends its own signal.
          const bool differs = volume != model.volume_ || backups != model.timeMachine_;
          model.volume_ = std::move(volume);
          model.timeMachine_ = std::move(backups);
          model.setAccess(access);
          if (differs) emit model.changed();
        });
  });
}

// Without a target the current one is scanned again. A scan already running is cancelled first, so
// the model follows one task at a time.
void StorageModel::scan(std::optional<Target> target) {
  if (!scanner_) return;
  if (target && *target != target_) {
    target_ = std::move(*target);
    emit changed();
  }
  const std::filesystem::path folder = this->folder(target_);
  cancelScan();
  ScanTask task;
  // The copy shares its cancelled flag with task. The flag lets cancelScan() reach the worker, and
  // its identity tells this scan's answers from those of a later one.
  scanTask_ = task;
  // A new scan starts without the last one's progress.
  if (phase_ == Phase::scanning && progress_) {
    progress_.reset();
    emit changed();
  }
  setPhase(Phase::scanning);
  QPointer<StorageModel> self(this);
  auto slot = std::make_shared<StorageProgressSlot>();
  runner_([self, scanner = scanner_, folder, task, slot] {
    // The access state is read again as the scan starts.
    const auto access = scanner->fullDiskAccess();
    // Tied to the scanner rather than to the task: the access state holds even if this scan has
    // been cancelled meanwhile.
    backOnInterfaceThread(self, [scanner, access](StorageModel& model) {
      if (model.scanner_ == scanner) model.setAccess(access);
    });
    auto stream = scanner->scan(folder);
    std::shared_ptr<const storage::StorageScan> finished;
    // The flag is looked at between events, so a cancel takes effect once next() returns.
    while (!task.cancelled->load()) {
      auto event = stream->next();
      if (!event) break;
      if (auto* done = std::get_if<storage::StorageScan>(&*event)) {
        finished = std::make_shared<const storage::StorageScan>(std::move(*done));
        // Keeps reading until the stream ends, so error() below is asked after the last event.
        continue;
      }
      // Storing the report and testing posted happen under one lock. If five reports arrive before
      // the interface gets its turn, one call is queued and it shows the fifth.
      std::lock_guard lock(slot->mutex);
      slot->latest = std::get<storage::StorageScanProgress>(*event);
      if (slot->posted) continue;
      slot->posted = true;
      backOnInterfaceThread(self, [task, slot](StorageModel& model) {
        std::optional<storage::StorageScanProgress> latest;
        {
          // Taking the report and clearing posted together means that a report stored after this
          // queues a new call and isn't left lying in the slot.
          std::lock_guard lock(slot->mutex);
          latest = std::move(slot->latest);
          slot->posted = false;
        }
        // Progress of a cancelled or replaced scan is dropped here.
        if (!model.scanTask_ || model.scanTask_->cancelled != task.cancelled || !latest) return;
        if (latest == model.progress_) return;
        model.progress_ = std::move(latest);
        emit model.changed();
      });
    }
    // Nothing is sent back: cancelScan() has already let go of the task, and whoever called it
    // sets the next phase.
    if (task.cancelled->load()) {
      stream->cancel();
      return;
    }
    const auto error = stream->error();
    if (error && error->kind != storage::StorageScanError::Kind::cancelled)
      core::logger("storage", "view")->error("Scan failed: {}", StorageModel::failureText(*error));
    // The root's volume (a statvfs that can hang on a dead mount) and the
    // root's slices are worked out here, off the interface thread.
    std::optional<storage::VolumeSummary> volume;
    std::vector<storage::SunburstSegment> segments;
    // A failed or unfinished scan skips this work, since its answer never reaches finish().
    if (finished && !error && finished->root) {
      volume = scanner->volume(finished->root->path);
      segments = sunburstOf(finished->root);
    }
    backOnInterfaceThread(self, [task, finished, error, volume = std::move(volume),
                                 segments = std::move(segments)](StorageModel& model) mutable {
      // A scan that was cancelled or replaced meanwhile leaves no trace.
      if (!model.scanTask_ || model.scanTask_->cancelled != task.cancelled) return;
      // Let go before the phase changes, so a slot that starts another scan on phaseChanged keeps
      // its new task.
      model.scanTask_.reset();
      if (error) {
        if (error->kind == storage::StorageScanError::Kind::cancelled) {
          model.setPhase(Phase::idle);
          return;
        }
        model.setPhase(Phase::failed);
        // Set after setPhase(), which would have cleared it. phaseChanged has gone out without the
        // text by then, hence the changed() that follows.
        model.failure_ = failureText(*error);
        emit model.changed();
        return;
      }
      // A stream that ended without a finished scan leaves nothing to show.
      if (!finished) {
        model.setPhase(Phase::idle);
        return;
      }
      model.finish(finished, std::move(volume), std::move(segments));
      // Comes after finish(), which clears growth_ and sets the lastScan_ that the growth answer
      // is checked against.
      model.recordGrowth(finished);
    });
  });
}

// Installs a finished scan in one turn of the interface thread. The fields of the map are all set
// before its signals go out, so a slot reading focus, segments and hover sees them agree.
void StorageModel::finish(std::shared_ptr<const storage::StorageScan> scan,
                          std::optional<storage::VolumeSummary> volume,
                          std::vector<storage::SunburstSegment> segments) {
  growth_.reset();
  emit growthChanged();
  lastScan_ = std::move(scan);
  setPhase(Phase::idle);
  // The segments were laid out for the scan's root, so a focus kept from the previous scan would
  // not fit them.
  focusPath_.reset();
  if (volume != volume_) volume_ = std::move(volume);
  hovered_.reset();
  segments_ = std::move(segments);
  emit changed();
  emit mapChanged();
  emit hoveredChanged();
  loadDeveloperLens();
}

// Does nothing when the scanner names no sizes file or the scan has no root. Reading and writing
// the log happens on the runner.
void StorageModel::recordGrowth(const std::shared_ptr<const storage::StorageScan>& scan) {
  const auto file = scanner_->sizesFile();
  if (!file || !scan || !scan->root) return;
  QPointer<StorageModel> self(this);
  runner_([self, scan, file = *file] {
    const auto sizes = storage::FolderSizes::from(*scan);
    const auto previous = storage::FolderGrowthLog::record(sizes, file);
    // Stays empty when there is no earlier record to compare with, as on a first scan. The empty
    // value is still handed over.
    std::optional<Growth> growth;
    if (previous) growth = Growth{previous->scannedAt, storage::FolderGrowthLog::growth(*previous, sizes, 5)};
    // Matched by root path, not by scan object: finishTrash() replaces lastScan_ with a pruned
    // copy, and the growth is still wanted then.
    backOnInterfaceThread(self, [root = scan->root->path, growth = std::move(growth)](StorageModel& model) mutable {
      // Growth belongs to the root that was measured: a scan of another
      // root that finished meanwhile keeps its own.
      if (!model.lastScan_ || !model.lastScan_->root || model.lastScan_->root->path != root) return;
      model.growth_ = std::move(growth);
      emit model.growthChanged();
    });
  });
}

// Starting again during a load raises the pass number and leaves isLoadingLens_ set, so the
// loading state is announced once and ends with the newest pass.
void StorageModel::loadDeveloperLens() {
  const auto pass = ++lensPass_;
  movedDuringLens_.clear();
  if (!isLoadingLens_) {
    isLoadingLens_ = true;
    emit lensChanged();
  }
  QPointer<StorageModel> self(this);
  // The captured shared_ptr keeps the tree alive while developerLens() works on the raw pointer,
  // even if lastScan_ is replaced meanwhile.
  runner_([self, scanner = scanner_, scan = lastScan_, pass] {
    auto items = scanner->developerLens(scan.get());
    backOnInterfaceThread(self, [pass, items = std::move(items)](StorageModel& model) mutable {
      // The lens of a scan that another finished scan replaced is dropped.
      if (pass != model.lensPass_) return;
      // The list may have been gathered before a move to the Trash finished, so items at or under
      // a moved path are taken out before it is shown.
      std::erase_if(items, [&model](const storage::DeveloperItem& item) {
        for (const auto& moved : model.movedDuringLens_)
          if (atOrUnder(item.path, moved)) return true;
        return false;
      });
      model.movedDuringLens_.clear();
      model.developerItems_ = std::move(items);
      model.isLoadingLens_ = false;
      emit model.lensChanged();
    });
  });
}

// The focus is kept as a path because the tree's nodes are replaced after a scan or a move. A path
// no longer found in the present tree falls back to the root.
storage::NodeRef StorageModel::focusedNode() const {
  if (!lastScan_ || !lastScan_->root) return nullptr;
  if (!focusPath_) return lastScan_->root;
  auto node = storage::StorageNode::descendant(lastScan_->root, *focusPath_);
  return node ? node : lastScan_->root;
}

// Walks down from the root, each time into the folder that is the focused node or contains it.
// With root "/h" and focus "/h/a/b" the crumbs are "/h", "/h/a" and "/h/a/b".
std::vector<storage::NodeRef> StorageModel::breadcrumb() const {
  std::vector<storage::NodeRef> crumbs;
  if (!lastScan_ || !lastScan_->root) return crumbs;
  const auto focused = focusedNode();
  crumbs.push_back(lastScan_->root);
  while (crumbs.back() != focused) {
    storage::NodeRef next;
    for (const auto& child : crumbs.back()->children()) {
      if (!child->isDirectory()) continue;
      // The added slash keeps "/h/a" from being taken as a parent of "/h/ab".
      if (child->path == focused->path || focused->path.starts_with(child->path + "/")) {
        next = child;
        break;
      }
    }
    // No child leads on to the focus, so the trail ends here; without this the loop would not
    // finish.
    if (!next) break;
    crumbs.push_back(next);
  }
  return crumbs;
}

// The hovered segment came from the old layout, so it is dropped with it. Call this after
// lastScan_ and focusPath_ have their new values.
void StorageModel::relayout() {
  hovered_.reset();
  segments_ = sunburstOf(focusedNode());
  emit mapChanged();
  emit hoveredChanged();
}

// Files and empty folders are refused and leave the map as it was. The root is stored as no focus
// path, the same state a new scan starts in.
void StorageModel::focus(const storage::NodeRef& node) {
  if (!node || !node->isDirectory() || node->children().empty()) return;
  if (lastScan_ && lastScan_->root && node->path == lastScan_->root->path)
    focusPath_.reset();
  else
    focusPath_ = node->path;
  relayout();
}

// Takes the branch number of each ring 1 segment that has a node. If an id came twice, emplace
// would keep the first.
std::map<std::string, int> StorageModel::branches() const {
  std::map<std::string, int> result;
  for (const auto& segment : segments_)
    if (segment.ring == 1)
      if (const auto* node = segment.node()) result.emplace(node->id(), segment.branch);
  return result;
}

void StorageModel::setTab(Tab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  emit tabChanged();
}

void StorageModel::setHovered(std::optional<storage::SunburstSegment> segment) {
  if (segment == hovered_) return;
  hovered_ = std::move(segment);
  emit hoveredChanged();
}

void StorageModel::setSelectedID(std::optional<std::string> id) {
  if (id == selectedID_) return;
  selectedID_ = std::move(id);
  emit selectionChanged();
}

void StorageModel::setQuickLookPath(std::optional<std::string> path) {
  if (path == quickLookPath_) return;
  quickLookPath_ = std::move(path);
  emit quickLookChanged();
}

// The selection is kept as an id, so it can outlast the rows it was made in. An id that is not
// among the given rows gives null.
storage::NodeRef StorageModel::selectedNode(const std::vector<storage::NodeRef>& rows) const {
  if (!selectedID_) return nullptr;
  for (const auto& row : rows)
    if (row->id() == *selectedID_) return row;
  return nullptr;
}

// An open preview is closed whatever is selected. Otherwise the selected row is shown, or the
// fallback when there is none.
void StorageModel::toggleQuickLook(const std::vector<storage::NodeRef>& rows, const storage::NodeRef& fallback) {
  if (quickLookPath_) {
    setQuickLookPath(std::nullopt);
    return;
  }
  auto node = selectedNode(rows);
  if (!node) node = fallback;
  if (node && node->isFileSystemItem()) setQuickLookPath(node->path);
}

void StorageModel::trashSelection(const std::vector<storage::NodeRef>& rows) {
  const auto node = selectedNode(rows);
  if (node && node->isFileSystemItem()) askToTrash(node->path, node->name, node->size);
}

// Refused while an earlier move is running; a request still waiting for its answer is replaced.
void StorageModel::askToTrash(const std::string& path, const std::string& name, std::uint64_t size,
                              const std::optional<std::string>& note) {
  if (trashStep_->isRunning()) return;
  StorageTrashConfirmation::Request request;
  request.paths = {path};
  request.title = uiText("Move “%@” (%@) to the Trash?", name, core::Formatters::bytes(size));
  request.message = uiText("You can put it back from the Trash.");
  if (note) request.message += "\n\n" + *note;
  QPointer<StorageModel> self(this);
  // Path and name are copied because the answer comes after this call has returned.
  request.completion = [self, path, name](const StorageTrashConfirmation::Result& result) {
    if (self) self->finishTrash(path, name, result);
  };
  trashStep_->setPending(std::move(request));
}

// A failed move changes nothing but the toast. After a success the tree and focus are corrected
// before relayout(), which reads both.
void StorageModel::finishTrash(const std::string& path, const std::string& name,
                               const StorageTrashConfirmation::Result& result) {
  if (!result) {
    showToast(uiText("Couldn't move “%@” to the Trash. %@", name, trashFailureReason(result.error())));
    return;
  }
  if (lastScan_) {
    // The scan is const and workers may still hold it, so a pruned copy takes its place.
    lastScan_ = std::make_shared<const storage::StorageScan>(lastScan_->removing(path));
    // A focus inside the moved item goes to the item's parent: moving "/h/a/b" with focus
    // "/h/a/b/c" gives "/h/a". If that is the root, the focus is cleared.
    if (focusPath_ && atOrUnder(*focusPath_, path)) {
      focusPath_ = parentFolder(path);
      if (lastScan_->root && *focusPath_ == lastScan_->root->path) focusPath_.reset();
    }
    emit changed();
  }
  const auto before = developerItems_.size();
  std::erase_if(developerItems_, [&path](const storage::DeveloperItem& item) { return atOrUnder(item.path, path); });
  // A lens still loading may bring the item back, so loadDeveloperLens() filters its answer by
  // these paths.
  if (isLoadingLens_) movedDuringLens_.push_back(path);
  if (developerItems_.size() != before) emit lensChanged();
  readVolume();
  relayout();
  showToast(uiText("Moved “%@” to the Trash. Empty the Trash to get the space back.", name));
}

// start() restarts a running timer, so a toast that replaces another gets its full time.
void StorageModel::showToast(std::string text) {
  toast_ = std::move(text);
  toastTimer_->start();
  emit toastChanged();
}

void StorageModel::revealInFiles(const std::string& path) const {
  if (revealer_) revealer_(revealTarget(path));
}

}  // namespace ombrelith::ui
