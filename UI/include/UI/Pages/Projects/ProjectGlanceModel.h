#pragma once

// The Projects page's glance at each project folder: language, the runtime
// version it asks for, size and last work. One scan of the source fills it,
// the first time it is shown and on Rescan; the rows come first and their
// sizes fill in while the scan runs. The hub builds a new model when its
// source is replaced.

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

#include "Core/Developer/ProjectGlance.h"
#include "Core/Foundation/Date.h"
#include "UI/Foundation/SourcedPageModel.h"

namespace ombrelith::ui {

class ProjectGlanceModel final : public SourcedPageModel<core::ProjectGlanceSource> {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  using SourcedPageModel::SourcedPageModel;

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

  const std::vector<core::ProjectGlance>& projects() const { return projects_; }
  bool isScanning() const { return isScanning_; }
  const std::optional<core::Date>& scannedAt() const { return scannedAt_; }
  bool showsBuildFolders() const { return showsBuildFolders_; }
  void setShowsBuildFolders(bool shows);

  // A scan when none ran to its end yet and none runs. While a cancelled
  // scan is still winding down, the new one starts as soon as it has.
  void scanIfNeeded();
  // A scan unless one runs.
  void scan();
  // The running scan is told to stop (the source stops walking the folders
  // and returns what it has); its later reports are dropped and it does not
  // count as complete.
  void cancelScan();

 signals:
  void changed();

 private:
  void setProjects(std::vector<core::ProjectGlance> projects);

  Runner runner_;
  std::function<core::Date()> now_;
  std::vector<core::ProjectGlance> projects_;
  bool isScanning_ = false;
  std::optional<core::Date> scannedAt_;
  bool showsBuildFolders_ = false;
  std::uint64_t scanNumber_ = 0;
  bool cancelled_ = false;
  bool scanAfterCancelled_ = false;
  std::stop_source stop_;
};

}  // namespace ombrelith::ui
