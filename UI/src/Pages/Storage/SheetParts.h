#pragma once

// Pieces the Storage page's clean-up sheets share.

#include <QFont>
#include <QLabel>
#include <QProgressBar>
#include <string>

#include "Foundation/CardParts.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui::storage_sheets {

// An indeterminate bar for work under way.
inline QProgressBar* busyBar() {
  auto* bar = new QProgressBar;
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  return bar;
}

// The title above one section of a sheet's list.
inline QLabel* sectionTitle(const std::string& text) {
  auto font = Tokens::Typography::body();
  font.setWeight(QFont::DemiBold);
  return cardLabel(text, font, false);
}

}  // namespace ombrelith::ui::storage_sheets
