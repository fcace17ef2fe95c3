/*
 * Lists the build folders of each project with their sizes and moves chosen ones to the Trash. A
 * scan runs two pieces of work through the runner, the project folders and the Docker engine's
 * disk use, and ends when both have landed on the application's thread. Moves go through one
 * shared confirmation step, whose results take folders off the list and set a toast. Scans and
 * toasts each carry a number, so a late report or timer from an earlier one is ignored.
 */
#include "UI/Pages/Projects/ProjectSpaceModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Shared/Projects/ProjectsModel.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui {

namespace {

// Puts the work in the application's queue, even when called from that same thread. With no
// application object, the work is dropped.
void onInterfaceThread(std::function<void()> work) {
  if (auto* application = QCoreApplication::instance())
    QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
}

}  // namespace

// One scan's two halves, the project list and the engine's disk use, which
// finish in either order; the scan ends when both are in.
struct ProjectSpaceModel::Pass {
  // Filled in only on the interface thread, so the two halves need no lock. For docker, the outer
  // optional says that the answer is in and the inner one whether there was any usage to show.
  std::uint64_t number = 0;
  std::optional<std::vector<storage::ProjectSpace>> spaces;
  std::optional<std::optional<docker::DockerDiskUsage>> docker;
};

ProjectSpaceModel::ProjectSpaceModel(std::shared_ptr<storage::ProjectSpaceScanning> scanner,
                                     std::shared_ptr<const storage::StorageTrashing> trasher, DockerEngine dockerEngine,
                                     QObject* parent)
    : QObject(parent),
      scanner_(std::move(scanner)),
      trasher_(std::move(trasher)),
      dockerEngine_(std::move(dockerEngine)),
      trashStep_(std::make_unique<StorageTrashConfirmation>()),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      timer_(ProjectsModel::continuousTimer),
      now_([] { return core::ReferenceClock::now(); }) {}

ProjectSpaceModel::~ProjectSpaceModel() = default;

// The confirmation step gets the same runner, so scans and moves to the Trash run in the same way.
void ProjectSpaceModel::setRunner(Runner runner) {
  runner_ = runner;
  trashStep_->setRunner(std::move(runner));
}

void ProjectSpaceModel::setStaleOnly(bool staleOnly) {
  if (staleOnly == staleOnly_) return;
  staleOnly_ = staleOnly;
  emit changed();
}

bool ProjectSpaceModel::isUntouched(const storage::ProjectSpace& space, core::Date now) { return space.isStale(now); }

// Filters a copy; spaces_ keeps the full list, so turning the filter off needs no new scan.
std::vector<storage::ProjectSpace> ProjectSpaceModel::shownSpaces(core::Date now) const {
  if (!staleOnly_) return spaces_;
  std::vector<storage::ProjectSpace> shown;
  for (const auto& space : spaces_)
    if (isUntouched(space, now)) shown.push_back(space);
  return shown;
}

// A project named "shop" whose folder has the relative path "build" reads "shop/build".
std::string ProjectSpaceModel::label(const storage::ProjectArtifact& artifact, const storage::ProjectSpace& space) {
  return space.name + "/" + artifact.relativePath(space.root);
}

// Does nothing while a scan is running. Both halves must land even when they have nothing to give,
// because the phase stays at scanning until finishScan() has the two of them.
void ProjectSpaceModel::scan() {
  if (phase_.isScanning()) return;
  phase_ = Phase::scanning(0, 0);
  // Fixed at the start, because spaces_ stops being empty as soon as the first project is found.
  const bool firstFill = spaces_.empty();
  // The scan keeps the scanner and the engine it began with.
  auto engine = dockerEngine_ ? dockerEngine_() : nullptr;
  auto scanner = scanner_;
  auto pass = std::make_shared<Pass>();
  pass->number = ++scanNumber_;
  emit changed();

  QPointer<ProjectSpaceModel> self(this);
  const std::uint64_t number = pass->number;
  // Reads the model's members, so it is called only inside work queued to the interface thread.
  auto live = [self, number] { return self && self->scanNumber_ == number && self->phase_.isScanning(); };

  runner_([self, pass, engine] {
    std::optional<docker::DockerDiskUsage> usage;
    // No engine, or one that fails to answer, leaves the card out.
    if (engine)
      if (auto answer = engine->diskUsage()) usage = std::move(*answer);
    onInterfaceThread([self, pass, usage = std::move(usage)]() mutable {
      if (!self) return;
      pass->docker = std::move(usage);
      self->finishScan(pass);
    });
  });
  runner_([self, pass, scanner, firstFill, live] {
    auto progress = [self, live](int done, int total) {
      onInterfaceThread([self, live, done, total] {
        // A report after its scan ended is dropped.
        if (!live()) return;
        const auto next = Phase::scanning(done, total);
        // A report that changes nothing would only cause another redraw.
        if (self->phase_ == next) return;
        self->phase_ = next;
        emit self->changed();
      });
    };
    auto found = [self, live, firstFill](const storage::ProjectSpace& space) {
      // A rescan keeps the old list on screen until the new one is in.
      if (!firstFill) return;
      onInterfaceThread([self, live, space] {
        if (!live()) return;
        auto& spaces = self->spaces_;
        // Puts the project before the first smaller one, which keeps the largest on top. With
        // totals of 9, 5 and 2, a new 5 goes between the old 5 and the 2.
        const auto at = std::ranges::find_if(
            spaces, [&](const storage::ProjectSpace& other) { return other.totalSize() < space.totalSize(); });
        spaces.insert(at, space);
        emit self->changed();
      });
    };
    std::vector<storage::ProjectSpace> spaces;
    // With no scanner the empty list is still delivered, so the scan can end.
    if (scanner) spaces = scanner->scan(progress, found);
    onInterfaceThread([self, pass, spaces = std::move(spaces)]() mutable {
      if (!self) return;
      pass->spaces = std::move(spaces);
      self->finishScan(pass);
    });
  });
}

// Called once by each half. The first call finds the other half missing and returns; the second
// replaces the list, the usage and the scan time together and sends a single changed().
void ProjectSpaceModel::finishScan(const std::shared_ptr<Pass>& pass) {
  if (!pass->spaces || !pass->docker || pass->number != scanNumber_) return;
  spaces_ = std::move(*pass->spaces);
  docker_ = std::move(*pass->docker);
  scannedAt_ = now_();
  phase_ = Phase::finished();
  emit changed();
}

// Only prepares the question; the folder leaves the list in the completion, after a move that
// worked.
void ProjectSpaceModel::trash(const storage::ProjectArtifact& artifact, const storage::ProjectSpace& space) {
  if (trashStep_->isRunning()) return;
  const std::string name = label(artifact, space);
  StorageTrashConfirmation::Request request;
  request.paths = {artifact.path};
  // Confirmation title: the item's name and its size.
  request.title = uiText("Move “%@” (%@) to the Trash?", name, core::Formatters::bytes(artifact.size));
  request.message = StorageTrashConfirmation::message(storage::ProjectArtifact::note(artifact.kind));
  QPointer<ProjectSpaceModel> self(this);
  // The name and path are captured as copies, because artifact and space may belong to a list that
  // a scan has replaced by the time the user answers.
  request.completion = [self, name, path = artifact.path](const StorageTrashConfirmation::Result& result) {
    if (!self) return;
    if (!result) {
      // Toast: the item's name, then why it couldn't be moved.
      self->showToast(
          uiText("Couldn't move “%@” to the Trash. %@", name, StorageModel::trashFailureReason(result.error())));
      return;
    }
    self->removeArtifact(path);
    // Toast after Move to Trash: the item's name.
    self->showToast(uiText("Moved “%@” to the Trash. Empty the Trash to get the space back.", name));
  };
  trashStep_->setPending(std::move(request));
}

// Goes through the whole list whether or not the filter is on, and asks one question for all
// folders of the untouched projects.
void ProjectSpaceModel::trashUntouched(core::Date now) {
  // These pointers lead into spaces_, so they are used only up to the question, before anything
  // can change the list.
  std::vector<const storage::ProjectSpace*> untouched;
  for (const auto& space : spaces_)
    if (isUntouched(space, now)) untouched.push_back(&space);
  std::vector<StorageTrashConfirmation::Item> items;
  std::uint64_t total = 0;
  for (const auto* space : untouched)
    for (const auto& artifact : space->artifacts) {
      items.push_back({artifact.path, artifact.size});
      total += artifact.size;
    }
  if (items.empty()) return;

  // Confirmation title: the size of every untouched project's build folders.
  std::string title =
      uiText("Move %@ of build folders from untouched projects to the Trash?", core::Formatters::bytes(total));
  std::string lines;
  // Names the first projects up to the limit and sums up the rest as a number: three projects past
  // the limit add a line with "and 3 more".
  for (std::size_t index = 0; index < untouched.size() && index < listedProjects; ++index)
    lines += untouched[index]->name + ": " + core::Formatters::bytes(untouched[index]->totalSize()) + "\n";
  if (untouched.size() > listedProjects)
    // After a list of dev servers.
    lines += uiText("and %lld more", static_cast<std::int64_t>(untouched.size() - listedProjects)) + "\n";
  // Move untouched build folders to the Trash: what it costs.
  const std::string note = lines + "\n" + uiText("Each project's tools make them again the next time you work on it.");

  // Shared by the calls that report one item each, so the sums live until the last result is in.
  struct Tally {
    std::vector<StorageTrashConfirmation::Item> items;
    std::uint64_t moved = 0;
    std::int64_t failures = 0;
    std::size_t remaining = 0;
  };
  auto tally = std::make_shared<Tally>(Tally{items, 0, 0, items.size()});
  QPointer<ProjectSpaceModel> self(this);
  // With folders of 100, 200 and 300 bytes where the second fails, moved ends at 400 and failures
  // at 1. remaining goes from 3 to 0, and only that last call shows the toast.
  trashStep_->ask(
      items, std::move(title), note,
      [self, tally](const std::string& path, const StorageTrashConfirmation::Result& result) {
        if (!self) return;
        if (!result) {
          ++tally->failures;
        } else {
          // The result carries only a path, so the size comes from the list of items that was
          // asked about.
          const auto item = std::ranges::find(tally->items, path, &StorageTrashConfirmation::Item::path);
          tally->moved += item == tally->items.end() ? 0 : item->size;
          self->removeArtifact(path);
        }
        if (--tally->remaining > 0) return;
        const auto moved = core::Formatters::bytes(tally->moved);
        self->showToast(tally->failures != 0
                            // Toast: size moved, then how many folders failed.
                            ? uiText("Moved %@ to the Trash; %lld couldn't be moved.", moved, tally->failures)
                            // Toast after moving several build folders to the Trash: their size.
                            : uiText("Moved %@ to the Trash. Empty the Trash to get the space back.", moved));
      });
}

// Takes one folder out and drops its project when no other folder is left.
void ProjectSpaceModel::removeArtifact(const std::string& path) {
  std::vector<storage::ProjectSpace> kept;
  bool removed = false;
  for (auto& space : spaces_) {
    std::vector<storage::ProjectArtifact> artifacts;
    for (auto& artifact : space.artifacts)
      if (artifact.path != path)
        artifacts.push_back(std::move(artifact));
      else
        removed = true;
    if (!artifacts.empty())
      kept.emplace_back(std::move(space.root), std::move(space.name), std::move(artifacts), space.lastTouched);
  }
  spaces_ = std::move(kept);
  if (removed) emit changed();
}

// Replaces the toast on show and starts a new timer for it.
void ProjectSpaceModel::showToast(std::string text) {
  toast_ = std::move(text);
  emit toastChanged();
  const std::uint64_t number = ++toastNumber_;
  QPointer<ProjectSpaceModel> self(this);
  timer_(toastDuration, [self, number] {
    // If a second toast comes before the first one's timer fires, the timer finds number 2 instead
    // of 1 and leaves the new toast its full time.
    if (!self || number != self->toastNumber_ || !self->toast_) return;
    self->toast_.reset();
    emit self->toastChanged();
  });
}

}  // namespace ombrelith::ui
