/*
 * Owns the cleanup models of one home folder and the reclaimable figures that go with them. The
 * constructor picks a figure cache, builds the models on the same home path and gives them one
 * shared completion. When a model reports a move or a removal, that completion invalidates the
 * cache and queues refresh(), which loads new figures, stores them through setReclaimable() and
 * then loads the cloud folders.
 */
#include "UI/Pages/Storage/StorageCleanups.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>

#include "Core/Foundation/Clock.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/Storage/FileCleanupSources.h"

namespace ombrelith::ui {

StorageCleanups::StorageCleanups(std::string home, QObject* parent)
    : QObject(parent),
      home_(home.empty() ? QDir::homePath().toStdString() : std::move(home)),
      cache_(std::make_shared<CacheSlot>()),
      now_([] { return core::ReferenceClock::now(); }),
      screenshotMode_(LaunchOverrides::shared().screenshotMode()) {
  const auto now = [] { return core::ReferenceClock::now(); };
  cache_->cache = &ReclaimableCache::shared();
  // The shared cache serves the user's own home. Another home gets a cache of its own, computed
  // from that path at low priority on the global pool, so its figures do not mix with the shared
  // ones.
  if (storage::CleanupScope::standardized(home_) != storage::CleanupScope::standardized(QDir::homePath().toStdString())) {
    cache_->owned = std::make_unique<ReclaimableCache>(
        [home = home_](core::Date at) { return Reclaimable::compute(home, at); },
        [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work), QThread::LowPriority); },
        now);
    cache_->cache = cache_->owned.get();
  }
  namespace S = FileCleanupSources;
  uninstall_ = std::make_unique<UninstallModel>(home_);
  messages_ = std::make_unique<MessagesCleanupModel>(home_);
  backups_ = std::make_unique<DeviceBackupsModel>(home_);
  downloads_ = std::make_unique<FileCleanupModel>(S::downloads(home_, now));
  unopened_ = std::make_unique<FileCleanupModel>(S::unopened(home_, now));
  mail_ = std::make_unique<FileCleanupModel>(S::mail(home_, now));
  developer_ = std::make_unique<FileCleanupModel>(S::developer(home_));
  screenshots_ = std::make_unique<FileCleanupModel>(S::screenshots(home_, now));
  forgotten_ = std::make_unique<FileCleanupModel>(S::forgotten(home_, now));
  duplicates_ = std::make_unique<FileCleanupModel>(S::duplicates(home_));
  recordedApps_ = std::make_shared<RecordedAppsBox>();
  oldApps_ = std::make_unique<FileCleanupModel>(S::oldApps(home_, recordedApps_, now));
  purgeable_ = std::make_unique<PurgeableModel>(home_);
  cloud_ = std::make_unique<CloudFoldersModel>(home_);

  // One completion for all thirteen: the shared figures are forgotten even
  // when the page is gone by then; the refresh needs the hub.
  QPointer<StorageCleanups> self(this);
  // The slot is held by shared pointer, so a cache it owns outlives the hub for as long as a
  // completion may still run. The hub is held weakly and tested inside the queued call, which goes
  // to the application object because that exists without the hub.
  const auto completion = [self, cache = cache_] {
    cache->cache->invalidate();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self] {
          if (self) self->refresh();
        },
        Qt::QueuedConnection);
  };
  uninstall_->setOnMoved(completion);
  messages_->setOnMoved(completion);
  backups_->setOnMoved(completion);
  // fileCleanups() reads the members built above, so this loop has to come after the last of them.
  for (auto* model : fileCleanups()) model->setOnMoved(completion);
  purgeable_->setOnMoved(completion);
  cloud_->setOnRemoved(completion);
}

StorageCleanups::~StorageCleanups() = default;

std::vector<FileCleanupModel*> StorageCleanups::fileCleanups() const {
  return {downloads_.get(),   unopened_.get(),  mail_.get(),       developer_.get(),
          screenshots_.get(), forgotten_.get(), duplicates_.get(), oldApps_.get()};
}

const Reclaimable& StorageCleanups::sampleReclaimable() {
  static const Reclaimable sample = [] {
    // What a Linux home folder holds: Messages attachments, phone backups
    // and Mail downloads live only in a Mac's folders, so the sample has
    // none of them.
    Reclaimable figures;
    figures.downloads = 12'000'000'000;
    figures.developer = 6'400'000'000;
    figures.screenshots = 3'300'000'000;
    figures.trash = 14'000'000'000;
    return figures;
  }();
  return sample;
}

void StorageCleanups::setReclaimable(std::optional<Reclaimable> figures) {
  // Equal figures emit nothing, so repeated refreshes in screenshot mode signal once.
  if (figures == reclaimable_) return;
  reclaimable_ = std::move(figures);
  emit reclaimableChanged();
}

void StorageCleanups::refresh(std::function<void()> done) {
  if (screenshotMode_) {
    setReclaimable(sampleReclaimable());
    if (done) done();
    return;
  }
  QPointer<StorageCleanups> self(this);
  // If the hub is gone when the figures arrive, done is dropped uncalled. Otherwise it is passed
  // on to the cloud load, so the figures are in place before it can run.
  cache_->cache->load(now_(), maxAge, [self, done = std::move(done)](const Reclaimable& figures) {
    if (!self) return;
    self->setReclaimable(figures);
    // The card shows the cloud folders' downloads beside the figures; they
    // have no cache and load every time.
    self->cloud_->load(done);
  });
}

}  // namespace ombrelith::ui
