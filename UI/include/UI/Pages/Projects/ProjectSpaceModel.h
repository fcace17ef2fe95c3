#pragma once

// The Projects page's space tab: build folders and caches per project,
// thrown away through the storage scanner's trasher.

#include <QObject>
#include <functional>
#include <memory>
#include <utility>

namespace ombrelith::docker {
class DockerDiskSource;
}  // namespace ombrelith::docker

namespace ombrelith::storage {
class StorageTrashing;
class ProjectSpaceScanning;
}  // namespace ombrelith::storage

namespace ombrelith::ui {

class ProjectSpaceModel final : public QObject {
 public:
  // The container engine's disk-usage source, when the engine offers one.
  using DockerEngine = std::function<std::shared_ptr<docker::DockerDiskSource>()>;

  ProjectSpaceModel(std::shared_ptr<storage::ProjectSpaceScanning> scanner,
                    std::shared_ptr<const storage::StorageTrashing> trasher, DockerEngine dockerEngine)
      : scanner_(std::move(scanner)), trasher_(std::move(trasher)), dockerEngine_(std::move(dockerEngine)) {}
  const std::shared_ptr<storage::ProjectSpaceScanning>& scanner() const { return scanner_; }
  const std::shared_ptr<const storage::StorageTrashing>& trasher() const { return trasher_; }
  std::shared_ptr<docker::DockerDiskSource> dockerEngine() const { return dockerEngine_(); }

 private:
  std::shared_ptr<storage::ProjectSpaceScanning> scanner_;
  std::shared_ptr<const storage::StorageTrashing> trasher_;
  DockerEngine dockerEngine_;
};

}  // namespace ombrelith::ui
