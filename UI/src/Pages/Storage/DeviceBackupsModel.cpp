/*
 * Holds the state behind the cleanup of device backups and downloaded updates. load() scans on
 * runner_, by default the global thread pool, and backupsBack() returns the result to the
 * application's thread, where the fields are written. moveSelected() moves the ticked paths to the
 * Trash the same way, then loads again before it reports the outcome. Each load starts the ticks
 * afresh, so none carry over from the list before.
 */
#include "UI/Pages/Storage/DeviceBackupsModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThreadPool>

#include "Core/Foundation/Clock.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Pages/Storage/FileCleanupModel.h"

namespace ombrelith::ui {

namespace {

// Queues apply on the application object's thread and tests the QPointer there, so a result for a
// model that is gone is dropped.
template <class Apply>
void backupsBack(QPointer<DeviceBackupsModel> model, Apply apply) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, apply = std::move(apply)]() mutable {
        if (model) apply(*model);
      },
      Qt::QueuedConnection);
}

}  // namespace

// scope_ is built from home_ once an empty argument has been replaced by the user's home
// directory. Members are initialized in the order the class declares them, so home_ must stay
// ahead of scope_.
DeviceBackupsModel::DeviceBackupsModel(std::string home, QObject* parent)
    : QObject(parent),
      home_(home.empty() ? QDir::homePath().toStdString() : std::move(home)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      scanner_([](const std::string& home) { return storage::DeviceBackups::scan(home); }),
      now_([] { return core::ReferenceClock::now(); }),
      onMoved_([] {}),
      scope_(storage::CleanupScope::deviceBackups(home_)) {}

void DeviceBackupsModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

void DeviceBackupsModel::setConfirming(bool confirming) {
  if (confirming == confirming_) return;
  confirming_ = confirming;
  emit changed();
}

void DeviceBackupsModel::setTicked(const std::string& path, bool ticked) {
  const bool differs = ticked ? selected_.insert(path).second : selected_.erase(path) > 0;
  if (differs) emit changed();
}

// Backups and updates share one set of ticked paths, so both lists add to the sum: a ticked 20 GB
// backup and a ticked 6 GB update give 26 GB.
std::uint64_t DeviceBackupsModel::selectedBytes() const {
  std::uint64_t total = 0;
  for (const auto& backup : scan_.backups)
    if (selected_.contains(backup.path)) total += backup.size;
  for (const auto& update : scan_.updates)
    if (selected_.contains(update.path)) total += update.size;
  return total;
}

void DeviceBackupsModel::open() {
  setPresented(true);
  load();
}

void DeviceBackupsModel::load(std::function<void()> then) {
  // A reload also goes back to loading, so the sheet leaves its list until the scan ends. A load
  // already under way is not announced twice.
  if (state_ != State::loading) {
    state_ = State::loading;
    emit changed();
  }
  QPointer<DeviceBackupsModel> self(this);
  runner_([self, scanner = scanner_, home = home_, then = std::move(then)] {
    auto found = scanner(home);
    backupsBack(self, [found = std::move(found), then](DeviceBackupsModel& model) {
      model.selected_.clear();
      if (found) {
        model.scan_ = *found;
        // Downloaded updates come back when a device needs them; a backup
        // may be the only copy of a device, so none starts ticked.
        for (const auto& update : model.scan_.updates) model.selected_.insert(update.path);
        model.state_ = State::loaded;
      } else {
        // Without access the old scan is dropped as well, so selectedBytes() is 0 and no stale
        // rows remain.
        model.scan_ = {};
        model.state_ = State::noAccess;
      }
      emit model.changed();
      if (then) then();
    });
  });
}

void DeviceBackupsModel::moveSelected(Trasher trasher, std::function<void(std::string)> toast) {
  // Without a trasher, or with a move still running, the call ends with no change and no toast.
  if (isMoving_ || !trasher) return;
  isMoving_ = true;
  emit changed();
  std::vector<std::string> paths;
  for (const auto& backup : scan_.backups)
    if (selected_.contains(backup.path)) paths.push_back(backup.path);
  for (const auto& update : scan_.updates)
    if (selected_.contains(update.path)) paths.push_back(update.path);
  // Taken before the reload resets the ticks. It covers everything ticked at the start, paths that
  // later fail included.
  const auto total = selectedBytes();
  QPointer<DeviceBackupsModel> self(this);
  runner_([self, paths = std::move(paths), total, scope = scope_, trasher, now = now_, toast = std::move(toast)] {
    std::int64_t failures = 0;
    // A path that can't be moved is counted and the loop goes on, so one failure doesn't hold back
    // the rest. The clock is read anew for each path.
    for (const auto& path : paths)
      if (!trashIfInScope(path, scope, *trasher, now())) ++failures;
    backupsBack(self, [total, failures, toast](DeviceBackupsModel& model) {
      model.isMoving_ = false;
      // The ticks are left alone here, because the load() below replaces them.
      emit model.changed();
      QPointer<DeviceBackupsModel> again(&model);
      model.load([again, total, failures, toast] {
        if (!again) return;
        again->onMoved_();
        if (toast) toast(FileCleanupModel::outcomeText(total, failures));
      });
    });
  });
}

// Joins the known facts with dots and skips the missing ones: product iPad Air, version 17.4, no
// date and encrypted give "iPad Air · iPadOS 17.4 · Encrypted". With nothing known and no
// encryption the line is empty.
std::string DeviceBackupsModel::secondLine(const storage::DeviceBackup& backup) {
  std::vector<std::string> parts;
  if (backup.productName) parts.push_back(*backup.productName);
  if (backup.systemVersion) {
    // Without a product name the device's own name decides. A name that doesn't start with iPad
    // counts as iOS, even if the device is an iPad.
    const auto& device = backup.productName ? *backup.productName : backup.deviceName;
    parts.push_back((device.starts_with("iPad") ? "iPadOS " : "iOS ") + *backup.systemVersion);
  }
  if (backup.date) parts.push_back(cardDateText(*backup.date));
  if (backup.isEncrypted) parts.push_back(uiText("Encrypted"));
  std::string line;
  for (const auto& part : parts) line += (line.empty() ? "" : " · ") + part;
  return line;
}

}  // namespace ombrelith::ui
