#pragma once

// The Projects page's build folders: the folders each project's tools make
// again by themselves, found and sized by the project-space scanner, with the
// container engine's disk use fetched in the same pass; which projects nobody
// has worked on for two months; and the moves of those folders to the Trash,
// always through the storage pages' one confirm-then-move step, ending in a
// toast. The hub builds a new model whenever its project-space scanner or its
// storage scanner is replaced, so a fresh model starts idle.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Docker/DiskUsage.h"
#include "Storage/ProjectSpace.h"
#include "UI/Shared/Storage/StorageTrashConfirmation.h"

namespace ombrelith::ui {

class ProjectSpaceModel final : public QObject {
  Q_OBJECT

 public:
  // The container engine's disk-usage source, when the engine offers one.
  using DockerEngine = std::function<std::shared_ptr<docker::DockerDiskSource>()>;
  // Runs one blocking job off the interface thread.
  using Runner = std::function<void(std::function<void()>)>;
  // Calls `fire` once, `delay` later, on the interface thread; the model
  // ignores a call of a toast it has replaced.
  using Timer = std::function<void(core::Duration delay, std::function<void()> fire)>;

  static constexpr std::chrono::seconds toastDuration{5};
  // Untouched projects a bulk confirmation names before "and … more".
  static constexpr std::size_t listedProjects = 6;

  struct Phase {
    enum class Kind { scanning, idle, done };
    Kind kind = Kind::idle;
    int done = 0;  // with scanning: as the scanner last reported
    int total = 0;

    static Phase scanning(int done, int total) { return {Kind::scanning, done, total}; }
    static Phase idle() { return {}; }
    static Phase finished() { return {Kind::done, 0, 0}; }
    bool isScanning() const { return kind == Kind::scanning; }
    friend bool operator==(const Phase&, const Phase&) = default;
  };

  // Blocking work runs on the global thread pool and toasts end on the
  // shared continuous timer until replaced.
  ProjectSpaceModel(std::shared_ptr<storage::ProjectSpaceScanning> scanner,
                    std::shared_ptr<const storage::StorageTrashing> trasher, DockerEngine dockerEngine,
                    QObject* parent = nullptr);
  ~ProjectSpaceModel() override;

  // Also where the confirmed moves run.
  void setRunner(Runner runner);
  void setTimer(Timer timer) { timer_ = std::move(timer); }
  // The clock that dates a finished scan.
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

  const std::shared_ptr<storage::ProjectSpaceScanning>& scanner() const { return scanner_; }
  const std::shared_ptr<const storage::StorageTrashing>& trasher() const { return trasher_; }
  // The engine a scan starting now would ask for its disk use.
  std::shared_ptr<docker::DockerDiskSource> dockerEngine() const { return dockerEngine_ ? dockerEngine_() : nullptr; }
  StorageTrashConfirmation& trashStep() { return *trashStep_; }

  const std::vector<storage::ProjectSpace>& spaces() const { return spaces_; }
  const std::optional<docker::DockerDiskUsage>& docker() const { return docker_; }
  const Phase& phase() const { return phase_; }
  const std::optional<core::Date>& scannedAt() const { return scannedAt_; }
  const std::optional<std::string>& toast() const { return toast_; }
  bool staleOnly() const { return staleOnly_; }
  void setStaleOnly(bool staleOnly);

  // A scan unless one runs. The first scan of an empty list shows projects
  // as they are sized; a later one keeps the old list until the new one is in.
  void scan();

  // Every project, or only the untouched ones while the filter says so.
  std::vector<storage::ProjectSpace> shownSpaces(core::Date now) const;
  // Last touched 60 days or more before `now`; never without a date.
  static bool isUntouched(const storage::ProjectSpace& space, core::Date now);
  // "name/relative path" of a folder, as the dialog and the toasts name it.
  static std::string label(const storage::ProjectArtifact& artifact, const storage::ProjectSpace& space);

  // Asks to move every untouched project's build folders to the Trash.
  void trashUntouched(core::Date now);
  // Asks to move one build folder to the Trash.
  void trash(const storage::ProjectArtifact& artifact, const storage::ProjectSpace& space);

  // Shows the text for 5 seconds from now, replacing any toast shown.
  void showToast(std::string text);

 signals:
  void changed();
  void toastChanged();

 private:
  struct Pass;
  void finishScan(const std::shared_ptr<Pass>& pass);
  void removeArtifact(const std::string& path);

  std::shared_ptr<storage::ProjectSpaceScanning> scanner_;
  std::shared_ptr<const storage::StorageTrashing> trasher_;
  DockerEngine dockerEngine_;
  std::unique_ptr<StorageTrashConfirmation> trashStep_;
  Runner runner_;
  Timer timer_;
  std::function<core::Date()> now_;

  std::vector<storage::ProjectSpace> spaces_;
  std::optional<docker::DockerDiskUsage> docker_;
  Phase phase_;
  std::optional<core::Date> scannedAt_;
  std::optional<std::string> toast_;
  bool staleOnly_ = false;
  // Reports of a scan whose number is no longer current are dropped.
  std::uint64_t scanNumber_ = 0;
  std::uint64_t toastNumber_ = 0;
};

}  // namespace ombrelith::ui
