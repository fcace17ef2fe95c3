/*
 * Stores the hooks given at construction and one desktop flag, whose setter signals real changes
 * and ignores repeats.
 */
#include "UI/Shared/Pages/PageServices.h"

#include <utility>

namespace ombrelith::ui {

PageServices::PageServices(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}

void PageServices::setDesktopTellsFrontmost(bool tells) {
  if (tells == desktopTellsFrontmost_) return;
  desktopTellsFrontmost_ = tells;
  emit desktopTellsFrontmostChanged();
}

}  // namespace ombrelith::ui
