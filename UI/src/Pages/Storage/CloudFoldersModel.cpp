/*
 * Holds the state behind the cloud downloads cleanup: what was found, what is ticked and whether a
 * removal is running. load() hands the search to runner_, by default the global thread pool, and
 * cloudBack() brings the result to the application's thread, where the fields are written.
 * removeSelected() takes the same path and then loads again, so its toast appears once the list is
 * fresh. Views follow changed() and presentedChanged().
 */
#include "UI/Pages/Storage/CloudFoldersModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

// Queues apply on the application object's thread. The QPointer is tested there, not on the
// worker, so a result that arrives after the model is gone is dropped.
template <class Apply>
void cloudBack(QPointer<CloudFoldersModel> model, Apply apply) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, apply = std::move(apply)]() mutable {
        if (model) apply(*model);
      },
      Qt::QueuedConnection);
}

}  // namespace

// Uses only its arguments, so it can run on a worker. A folder whose usage can't be read is kept
// in unreadable, which lets the sheet name it instead of leaving it out.
CloudFoldersModel::Found CloudFoldersModel::find(const std::string& home, const std::string& iCloudName) {
  Found found;
  for (const auto& folder : storage::CloudFolders::folders(home, iCloudName)) {
    if (auto usage = storage::CloudFolders::usage(folder, home, iCloudName))
      found.usages.push_back(std::move(*usage));
    else
      found.unreadable.push_back(folder);
  }
  return found;
}

// An empty home stands for the user's home directory.
CloudFoldersModel::CloudFoldersModel(std::string home, QObject* parent)
    : QObject(parent),
      home_(home.empty() ? QDir::homePath().toStdString() : std::move(home)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      finder_(find),
      remover_([](const std::string& path, const std::string& home) {
        return storage::CloudFolders::removeDownload(path, home).has_value();
      }),
      onRemoved_([] {}) {}

void CloudFoldersModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

void CloudFoldersModel::setConfirming(bool confirming) {
  if (confirming == confirming_) return;
  confirming_ = confirming;
  emit changed();
}

void CloudFoldersModel::setTicked(const std::string& path, bool ticked) {
  // insert() and erase() both tell whether the set changed, so ticking a path that is already
  // ticked emits nothing.
  const bool differs = ticked ? selected_.insert(path).second : selected_.erase(path) > 0;
  if (differs) emit changed();
}

std::uint64_t CloudFoldersModel::downloadedBytes() const {
  std::uint64_t total = 0;
  for (const auto& usage : usages_)
    for (const auto& download : usage.downloads) total += download.size;
  return total;
}

// Counts downloads that are both listed and ticked: with files of 3, 5 and 9 MB and the first two
// ticked, the result is 8 MB.
std::uint64_t CloudFoldersModel::selectedBytes() const {
  std::uint64_t total = 0;
  for (const auto& usage : usages_)
    for (const auto& download : usage.downloads)
      if (selected_.contains(download.path)) total += download.size;
  return total;
}

void CloudFoldersModel::open() {
  setPresented(true);
  load();
}

void CloudFoldersModel::load(std::function<void()> then) {
  // A reload keeps the list on screen until the new one is ready.
  if (state_ == State::idle) {
    state_ = State::loading;
    emit changed();
  }
  QPointer<CloudFoldersModel> self(this);
  // The work gets copies of the finder, the home and the folder name, so the worker reads no
  // fields of the model.
  runner_([self, finder = finder_, home = home_, name = uiText("iCloud Drive"), then = std::move(then)] {
    auto found = finder(home, name);
    cloudBack(self, [found = std::move(found), then](CloudFoldersModel& model) {
      // An identical reload stays silent and spares the views a rebuild. The first load differs by
      // its state alone, so it emits even when nothing was found.
      const bool differs =
          found.usages != model.usages_ || found.unreadable != model.unreadable_ || model.state_ != State::loaded;
      model.usages_ = found.usages;
      model.unreadable_ = found.unreadable;
      model.state_ = State::loaded;
      // Ticks survive only for downloads still listed: with a and b ticked and a new list of b and
      // c, only b stays ticked.
      std::set<std::string> listed;
      for (const auto& usage : model.usages_)
        for (const auto& download : usage.downloads)
          if (model.selected_.contains(download.path)) listed.insert(download.path);
      const bool ticksDiffer = listed != model.selected_;
      model.selected_ = std::move(listed);
      if (differs || ticksDiffer) emit model.changed();
      if (then) then();
    });
  });
}

void CloudFoldersModel::removeSelected(std::function<void(std::string)> toast) {
  // A second call during a removal does nothing and shows no toast.
  if (isRemoving_) return;
  isRemoving_ = true;
  emit changed();
  std::vector<std::string> paths;
  for (const auto& usage : usages_)
    for (const auto& download : usage.downloads)
      if (selected_.contains(download.path)) paths.push_back(download.path);
  // Summed now, because the completion clears the selection before the toast needs the figure.
  const auto total = selectedBytes();
  QPointer<CloudFoldersModel> self(this);
  runner_([self, paths = std::move(paths), total, remover = remover_, home = home_, toast = std::move(toast)] {
    std::int64_t failures = 0;
    for (const auto& path : paths)
      if (!remover(path, home)) ++failures;
    cloudBack(self, [total, failures, toast](CloudFoldersModel& model) {
      model.isRemoving_ = false;
      model.selected_.clear();
      emit model.changed();
      // The reload finishes in a later event, so its callback holds the model through a QPointer
      // rather than a reference.
      QPointer<CloudFoldersModel> again(&model);
      model.load([again, total, failures, toast] {
        if (!again) return;
        // Runs after each finished removal, even one with failures, and before the toast.
        again->onRemoved_();
        if (!toast) return;
        if (failures > 0)
          toast(uiText("Removed downloads, but some couldn't be removed: %lld.", failures));
        else
          toast(uiText("Removed %@ of downloads. The files are still in the cloud.", core::Formatters::bytes(total)));
      });
    });
  });
}

}  // namespace ombrelith::ui
