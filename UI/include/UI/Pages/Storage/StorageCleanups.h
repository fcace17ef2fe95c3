#pragma once

// The Storage page's clean-up models, one aggregate per page: the
// purgeable space, and one model per file clean-up, in the order the
// clean-up menu lists them. Every file clean-up's after-move callback marks
// the reclaimable-space summary out of date.

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "UI/Pages/Storage/FileCleanupModel.h"

namespace ombrelith::ui {

class PurgeableModel final : public QObject {
  Q_OBJECT

 public:
  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  // Presents the purgeable-space sheet.
  void open() { setPresented(true); }

 signals:
  void presentedChanged();

 private:
  bool isPresented_ = false;
};

class StorageCleanups final : public QObject {
  Q_OBJECT

 public:
  // The clean-ups look in `home` (the user's home folder when empty).
  explicit StorageCleanups(std::string home = {}, QObject* parent = nullptr);
  ~StorageCleanups() override;

  PurgeableModel& purgeable() { return purgeable_; }
  FileCleanupModel& downloads() { return *downloads_; }
  FileCleanupModel& unopened() { return *unopened_; }
  FileCleanupModel& mail() { return *mail_; }
  FileCleanupModel& developer() { return *developer_; }
  FileCleanupModel& screenshots() { return *screenshots_; }
  FileCleanupModel& forgotten() { return *forgotten_; }
  FileCleanupModel& duplicates() { return *duplicates_; }
  // Every file clean-up, in the order the page attaches their sheets.
  std::vector<FileCleanupModel*> fileCleanups() const;
  RecordedAppsBox& recordedApps() { return recordedApps_; }
  const std::string& home() const { return home_; }

  // Marks the reclaimable space out of date after something moved.
  void invalidateReclaimable();

 signals:
  void reclaimableInvalidated();

 private:
  std::string home_;
  PurgeableModel purgeable_;
  std::unique_ptr<FileCleanupModel> downloads_, unopened_, mail_, developer_, screenshots_, forgotten_, duplicates_;
  RecordedAppsBox recordedApps_;
};

}  // namespace ombrelith::ui
