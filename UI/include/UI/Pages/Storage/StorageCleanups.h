#pragma once

// The Storage page's clean-ups in one hub: one model per clean-up sheet (the
// uninstaller, Messages attachments, device backups, the eight file
// clean-ups, purgeable space and cloud folders), the box of apps the history
// recorded that the old-apps clean-up reads, and the figures of space that
// could be got back. Creating the hub reads nothing: the figures wait for
// the page's refresh, each clean-up's rows for its sheet. Whenever a
// clean-up moved files or removed downloads, the shared figures are
// forgotten and gathered again.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "UI/Pages/Storage/CloudFoldersModel.h"
#include "UI/Pages/Storage/DeviceBackupsModel.h"
#include "UI/Pages/Storage/FileCleanupModel.h"
#include "UI/Pages/Storage/MessagesCleanupModel.h"
#include "UI/Pages/Storage/PurgeableModel.h"
#include "UI/Pages/Storage/UninstallModel.h"
#include "UI/Shared/Storage/Reclaimable.h"

namespace ombrelith::ui {

class StorageCleanups final : public QObject {
  Q_OBJECT

 public:
  // The clean-ups look in `home` (the user's home folder when empty).
  explicit StorageCleanups(std::string home = {}, QObject* parent = nullptr);
  ~StorageCleanups() override;

  UninstallModel& uninstall() { return *uninstall_; }
  MessagesCleanupModel& messages() { return *messages_; }
  DeviceBackupsModel& backups() { return *backups_; }
  FileCleanupModel& downloads() { return *downloads_; }
  FileCleanupModel& unopened() { return *unopened_; }
  FileCleanupModel& mail() { return *mail_; }
  FileCleanupModel& developer() { return *developer_; }
  FileCleanupModel& screenshots() { return *screenshots_; }
  FileCleanupModel& forgotten() { return *forgotten_; }
  FileCleanupModel& duplicates() { return *duplicates_; }
  RecordedAppsBox& recordedApps() { return *recordedApps_; }
  FileCleanupModel& oldApps() { return *oldApps_; }
  PurgeableModel& purgeable() { return *purgeable_; }
  CloudFoldersModel& cloud() { return *cloud_; }
  // Every file clean-up, in the order the page attaches their sheets.
  std::vector<FileCleanupModel*> fileCleanups() const;
  const std::string& home() const { return home_; }

  // None until the first refresh has finished.
  const std::optional<Reclaimable>& reclaimable() const { return reclaimable_; }

  // What a refresh reads: the app's shared cache over the user's home (a
  // hub over another home, the demonstration's, keeps a cache of its own),
  // the wall clock and the launch override, unless replaced (tests).
  void setCache(ReclaimableCache& cache) { cache_->cache = &cache; }
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }
  void setScreenshotMode(bool on) { screenshotMode_ = on; }

  // Brings the figures (at most 600 seconds old) and the cloud folders up
  // to date; `done` runs when both are. In screenshot mode the figures are
  // the sample ones and the cloud folders are left alone.
  void refresh(std::function<void()> done = {});

  // The figures screenshot mode shows, built once.
  static const Reclaimable& sampleReclaimable();
  static constexpr double maxAge = 600;

 signals:
  void reclaimableChanged();

 private:
  void setReclaimable(std::optional<Reclaimable> figures);

  std::string home_;
  // Shared with the models' completions, which may outlive the hub.
  struct CacheSlot {
    std::unique_ptr<ReclaimableCache> owned;
    ReclaimableCache* cache = nullptr;
  };
  std::shared_ptr<CacheSlot> cache_;
  std::function<core::Date()> now_;
  bool screenshotMode_ = false;
  std::unique_ptr<UninstallModel> uninstall_;
  std::unique_ptr<MessagesCleanupModel> messages_;
  std::unique_ptr<DeviceBackupsModel> backups_;
  std::unique_ptr<FileCleanupModel> downloads_, unopened_, mail_, developer_, screenshots_, forgotten_, duplicates_;
  std::shared_ptr<RecordedAppsBox> recordedApps_;
  std::unique_ptr<FileCleanupModel> oldApps_;
  std::unique_ptr<PurgeableModel> purgeable_;
  std::unique_ptr<CloudFoldersModel> cloud_;
  std::optional<Reclaimable> reclaimable_;
};

}  // namespace ombrelith::ui
