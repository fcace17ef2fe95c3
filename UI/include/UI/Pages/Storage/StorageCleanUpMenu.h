#pragma once

// The volume card's "Clean Up" menu: each entry opens one clean-up's sheet.
// The file clean-ups and the purgeable space.

#include <QToolButton>

namespace ombrelith::ui {

class StorageCleanups;

class StorageCleanUpMenu : public QToolButton {
  Q_OBJECT

 public:
  explicit StorageCleanUpMenu(StorageCleanups& cleanups, QWidget* parent = nullptr);
};

}  // namespace ombrelith::ui
