/*
 * Holds the window's history range and search text, emitting a change signal only when a new value
 * differs.
 */
#include "UI/Shared/Navigation/MainWindowState.h"

#include <utility>

namespace ombrelith::ui {

void MainWindowState::setRange(core::HistoryRange range) {
  if (range == range_) return;
  range_ = range;
  emit rangeChanged();
}

void MainWindowState::setSearch(std::string search) {
  if (search == search_) return;
  search_ = std::move(search);
  emit searchChanged();
}

}  // namespace ombrelith::ui
