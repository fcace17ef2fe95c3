#pragma once

// The "Edit Overview" sheet: every tile in the user's order, hidden ones
// too. Rows drag into another order, each switch shows or hides its tile,
// a row's menu moves it one place or to the top, and "Back to the Defaults"
// restores the standard arrangement. Every change is stored at once, so the
// page behind the sheet follows it.

#include <QDialog>
#include <functional>

#include "UI/Pages/Overview/OverviewLayout.h"

class QPushButton;
class QVBoxLayout;

namespace ombrelith::ui {

class OverviewEditor : public QDialog {
  Q_OBJECT

 public:
  using Read = std::function<OverviewLayout()>;
  using Write = std::function<void(const OverviewLayout&)>;

  // `read` and `write` are the page's stored layout.
  OverviewEditor(Read read, Write write, bool hasBattery, QWidget* parent = nullptr);

  // The operations of the rows, the list and the footer.
  void setShown(OverviewTile tile, bool shown);
  void move(OverviewTile tile, int offset);
  void moveToTop(OverviewTile tile);
  void resetToDefaults();
  // A drop from the list: the tile and its index among the other tiles.
  void dropped(OverviewTile tile, std::size_t index);

  bool canReset() const;
  QPushButton* resetButton() const { return reset_; }
  QWidget* list() const { return list_; }

 private:
  void apply(const OverviewLayout& next);
  void rebuild();
  QWidget* row(OverviewTile tile);

  Read read_;
  Write write_;
  bool hasBattery_;
  QVBoxLayout* listHolder_ = nullptr;
  QWidget* list_ = nullptr;
  QPushButton* reset_ = nullptr;
  bool rebuildQueued_ = false;
};

}  // namespace ombrelith::ui
