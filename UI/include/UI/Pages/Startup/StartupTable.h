#pragma once

// The body of the Startup page: every startup item outside the system's
// own, under the app that owns it. Each group opens with its owner's icon,
// name and item count; each row shows the item's name with its problem tags,
// its kind, its schedule and whether it runs. Selecting a row selects the
// item in the model; a row's context menu shows the file and switches the
// item off (after the page's confirmation) or on again. The rows are drawn,
// not built from widgets, so a long list stays quick.

#include <QFontMetricsF>
#include <QRectF>
#include <QTreeWidget>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "Core/Records/AppIdentity.h"
#include "Startup/StartupItem.h"
#include "UI/Foundation/StatusDotLabel.h"
#include "UI/Foundation/Tokens.h"

class QMenu;

namespace ombrelith::ui {

class StartupModel;

// The identity whose icon stands for an owner: its app when it has one,
// else a bare program named after it.
core::AppIdentity startupOwnerIdentity(const startup::StartupOwner& owner);
// "3 items", after "not installed · " when the owner's app is gone.
std::string startupOwnerDetails(const startup::StartupOwner& owner, std::int64_t count);

// How a row reads: its name dimmed when the item does not start, and its
// Status cell.
struct StartupRowLook {
  bool nameSecondary = false;
  StatusDotLook status;
  std::string statusToolTip;
};
StartupRowLook startupRowLook(const startup::StartupItem& item, ColorScheme scheme);

// Shows the item's file in the file manager (the folder, when it is gone).
void showStartupItemInFiles(const startup::StartupItem& item, StartupModel& model);

class StartupTable : public QTreeWidget {
  Q_OBJECT

 public:
  static constexpr int rowHeight = 26, groupHeight = 46, headerHeight = 30, margin = 12, shortest = 120;

  explicit StartupTable(StartupModel& model, QWidget* parent = nullptr);

  // The least and the most height for the groups and items: every row and
  // the header shown, but no less than 120 points where there are more.
  static std::pair<int, int> heightRange(std::int64_t items, std::int64_t groups);

  // The row menu of an item: "Show in Files", then "Disable…" or "Enable"
  // where the item switches.
  static QMenu* itemMenu(const startup::StartupItem& item, StartupModel& model, QWidget* parent);

  // Where each of an item's flags is drawn as a tag in its Item cell: after
  // the name, at the right, each whole. The tags that would leave the name
  // less than `leastNameWidth` are not drawn (the details list every flag),
  // so a narrow column never cuts a tag or hides the name.
  static std::vector<QRectF> tagRects(const startup::StartupItem& item, const QRectF& cell,
                                      const QFontMetricsF& metrics);
  static constexpr double leastNameWidth = 72;

  // The Kind, Schedule and Status widths for a table this wide: as set
  // where the Item column keeps more than half the width, else narrowed
  // together (to 60, 80 and 80 at the least) so the names keep their room.
  static std::array<int, 3> fixedColumnWidths(int tableWidth);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void showSelection();
  void takeSelection();

  StartupModel& model_;
  bool updating_ = false;
};

}  // namespace ombrelith::ui
