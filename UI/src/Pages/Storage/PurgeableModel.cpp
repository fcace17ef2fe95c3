/*
 * Lists cloud downloads and local snapshots, keeps track of the ticked downloads and removes those
 * from this computer. load searches through runner_ and comes back over the application's event
 * queue; remove evicts the ticked files in the same way and then loads again, so the list shows
 * what is left. The functions that search and evict are copied into each job, so a running job
 * does not read the model's members.
 */
#include "UI/Pages/Storage/PurgeableModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

// Drops the outcome if the model was deleted while the job ran. Otherwise apply runs on the
// application's thread and may change members without a lock.
template <class Apply>
void purgeableBack(QPointer<PurgeableModel> model, Apply apply) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, apply = std::move(apply)]() mutable {
        if (model) apply(*model);
      },
      Qt::QueuedConnection);
}

}  // namespace

PurgeableModel::PurgeableModel(std::string home, QObject* parent)
    : QObject(parent),
      home_(home.empty() ? QDir::homePath().toStdString() : std::move(home)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      finder_([](const std::string& home, const std::string& place) {
        return storage::ICloudDownloads::find(home, place);
      }),
      snapshotLister_([] { return storage::LocalSnapshots::dates(); }),
      evict_([](const std::string& path, const std::string& home) {
        return storage::ICloudDownloads::removeDownload(path, home).has_value();
      }),
      onMoved_([] {}) {}

void PurgeableModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

void PurgeableModel::setConfirming(bool confirming) {
  if (confirming == confirming_) return;
  confirming_ = confirming;
  emit changed();
}

void PurgeableModel::setState(State state) {
  if (state == state_) return;
  state_ = state;
  emit changed();
}

void PurgeableModel::setSelected(std::set<std::string> selected) {
  if (selected == selected_) return;
  selected_ = std::move(selected);
  emit changed();
}

void PurgeableModel::setTicked(const std::string& path, bool ticked) {
  // Both calls tell whether the set really changed, so ticking a path twice signals once.
  const bool differs = ticked ? selected_.insert(path).second : selected_.erase(path) > 0;
  if (differs) emit changed();
}

std::uint64_t PurgeableModel::selectedBytes() const {
  std::uint64_t total = 0;
  // Walks the list rather than the ticks, so a ticked path that is not listed adds nothing.
  for (const auto& download : downloads_)
    if (selected_.contains(download.path)) total += download.size;
  return total;
}

void PurgeableModel::open() {
  setPresented(true);
  load();
}

void PurgeableModel::load(std::function<void()> then) {
  setState(State::loading);
  QPointer<PurgeableModel> self(this);
  // The place name is looked up here, on the calling thread, and travels with the job.
  runner_([self, finder = finder_, lister = snapshotLister_, home = home_, place = uiText("iCloud Drive"),
           then = std::move(then)] {
    auto snapshots = lister();
    auto found = finder(home, place);
    purgeableBack(self, [snapshots = std::move(snapshots), found = std::move(found), then](PurgeableModel& model) {
      model.snapshots_ = snapshots;
      // No value means the folder could not be read. An empty list is still a successful load.
      if (found) {
        model.downloads_ = *found;
        // Written directly instead of through setState, so that listeners get one signal, after
        // list, state and ticks agree.
        model.state_ = State::loaded;
      } else {
        model.downloads_.clear();
        model.state_ = State::noAccess;
      }
      // Ticks stay only on files still listed.
      std::set<std::string> kept;
      for (const auto& download : model.downloads_)
        if (model.selected_.contains(download.path)) kept.insert(download.path);
      model.selected_ = std::move(kept);
      emit model.changed();
      // Runs after the signal, when listeners have already been told of the new list.
      if (then) then();
    });
  });
}

void PurgeableModel::remove(std::function<void(std::string)> toast) {
  if (isRemoving_) return;
  isRemoving_ = true;
  emit changed();
  // Paths and size are fixed now: later ticks do not alter a running removal, and the load that
  // follows replaces the list they come from.
  std::vector<std::string> paths;
  for (const auto& download : downloads_)
    if (selected_.contains(download.path)) paths.push_back(download.path);
  const auto bytes = selectedBytes();
  QPointer<PurgeableModel> self(this);
  runner_([self, paths = std::move(paths), bytes, evict = evict_, home = home_, toast = std::move(toast)] {
    std::int64_t failures = 0;
    for (const auto& path : paths)
      if (!evict(path, home)) ++failures;
    purgeableBack(self, [bytes, failures, toast](PurgeableModel& model) {
      model.isRemoving_ = false;
      // Cleared after failures too, so a file that could not be removed comes back unticked.
      model.selected_.clear();
      emit model.changed();
      QPointer<PurgeableModel> again(&model);
      model.load([again, bytes, failures, toast] {
        if (!again) return;
        again->onMoved_();
        if (toast) toast(resultText(bytes, failures));
      });
    });
  });
}

std::string PurgeableModel::resultText(std::uint64_t bytes, std::int64_t failures) {
  // The size covers all the files asked for, so it is named only when none failed. With 3 failures
  // out of 10 the text gives the 3 and no size.
  if (failures == 0)
    return uiText("Removed %@ of downloads. The files are still in the cloud.", core::Formatters::bytes(bytes));
  return uiText("Removed downloads, but some couldn't be removed: %lld.", failures);
}

}  // namespace ombrelith::ui
