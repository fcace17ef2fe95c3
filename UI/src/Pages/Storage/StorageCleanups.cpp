#include "UI/Pages/Storage/StorageCleanups.h"

namespace ombrelith::ui {

void PurgeableModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

}  // namespace ombrelith::ui
