/*
 * Swaps the source, advances its generation and resets the scanned mark.
 */
#include "UI/Pages/Projects/ProjectsModel.h"

namespace ombrelith::ui {

void ProjectsModel::use(std::shared_ptr<core::ProjectSource> source) {
  ++sourceGeneration_;
  source_ = std::move(source);
  isScanned_ = false;
}

}  // namespace ombrelith::ui
