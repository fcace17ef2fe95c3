#pragma once

// The Projects page's list. A switch of source advances the generation, so
// an answer of the old source that arrives later is ignored.

#include <QObject>
#include <cstdint>
#include <memory>
#include <utility>

namespace ombrelith::core {
class ProjectSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class ProjectsModel final : public QObject {
 public:
  explicit ProjectsModel(std::shared_ptr<core::ProjectSource> source) : source_(std::move(source)) {}
  const std::shared_ptr<core::ProjectSource>& source() const { return source_; }
  std::uint64_t sourceGeneration() const { return sourceGeneration_; }
  bool isScanned() const { return isScanned_; }
  void use(std::shared_ptr<core::ProjectSource> source);

 private:
  std::shared_ptr<core::ProjectSource> source_;
  std::uint64_t sourceGeneration_ = 0;
  bool isScanned_ = false;
};

}  // namespace ombrelith::ui
