/*
 * Lists the startup items in a tree with a header row for each owner, and draws the rows through
 * its own delegate. Rows hold only indexes into the model's items and groups, so rebuild has to
 * run after each change of the list before the rows are painted or clicked. Selection runs both
 * ways between table and model, and a flag keeps the table's own changes from being reported back
 * as the user's. Shared helpers work out the row's look, the tag positions, the column widths and
 * the context menu.
 */
#include "UI/Pages/Startup/StartupTable.h"

#include <QFontMetricsF>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <unordered_map>

#include "Foundation/Texts.h"
#include "Startup/StartupSummary.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/IconCache.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Startup/StartupModel.h"

namespace ombrelith::ui {

using startup::StartupItem;
using startup::StartupState;

namespace {

// The values are the column numbers themselves, in the order of the header labels.
enum StartupColumn { itemColumn, kindColumn, scheduleColumn, statusColumn };
// A row carries one of these two roles, and which one is valid tells a group's header from an
// item's row.
constexpr int startupItemRole = Qt::UserRole + 1;   // the row's index into the model's items
constexpr int startupGroupRole = Qt::UserRole + 2;  // the group's index into the model's groups
constexpr double startupTagPadX = 8, startupTagPadY = 2, startupCellGap = 8;

QColor startupGreenDot(ColorScheme scheme) { return Tokens::Colors::system(SystemColor::green, scheme); }

// Paints from the model, not from texts stored in the rows. An index that no longer fits the
// model's list would make the checked access throw, so rows and model must change together.
class StartupRowDelegate : public QStyledItemDelegate {
 public:
  StartupRowDelegate(StartupModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Headers and items differ in height, which is why the table can't use uniform row heights.
    size.setHeight(index.data(startupGroupRole).isValid() ? StartupTable::groupHeight : StartupTable::rowHeight);
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto scheme = desktopColorScheme();
    // The header's first column spans the row, so this one call paints the whole of it.
    if (const auto group = index.data(startupGroupRole); group.isValid()) {
      paintGroup(painter, option, model_.groups().at(static_cast<std::size_t>(group.toInt())), scheme);
      return;
    }
    const auto row = index.data(startupItemRole);
    if (!row.isValid()) return QStyledItemDelegate::paint(painter, option, index);
    const auto& item = model_.items().at(static_cast<std::size_t>(row.toInt()));
    // With the text emptied, the style draws only the background and the selection; the cell's own
    // content is painted over them below.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    plain.text.clear();
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);

    const auto look = startupRowLook(item, scheme);
    // The tooltip code insets the cell by the same 6 pixels; the two must stay equal for the tags
    // to be found where they are drawn.
    const QRectF cell = QRectF(option.rect).adjusted(6, 0, -6, 0);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont body = option.font;
    const QFont small = Tokens::Typography::subheadline();
    switch (index.column()) {
      case itemColumn: {
        // The tags are placed first, because the name gets what they leave: it ends one gap before
        // the first tag, or at the cell's edge when there is none.
        const auto tags = StartupTable::tagRects(item, cell, QFontMetricsF(small));
        const double nameRight = tags.empty() ? cell.right() : tags.front().left() - startupCellGap;
        painter->setFont(body);
        painter->setPen(look.nameSecondary ? Tokens::Colors::secondaryLabel(scheme) : Tokens::Colors::label(scheme));
        // A very narrow cell could give a negative width, so it stops at zero.
        const QRectF nameRect(cell.left(), cell.top(), std::max(0.0, nameRight - cell.left()), cell.height());
        painter->drawText(
            nameRect, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(body).elidedText(QString::fromStdString(item.name), Qt::ElideMiddle, nameRect.width()));
        painter->setFont(small);
        // There may be fewer tags than flags, but they are the first flags in the same order, so
        // one index serves both.
        for (std::size_t i = 0; i < tags.size(); ++i) {
          painter->setPen(Qt::NoPen);
          painter->setBrush(Tokens::Surfaces::warningFill(scheme, AccessibilitySettings::shared().contrast()));
          // A corner radius of half the height makes the ends round.
          painter->drawRoundedRect(tags[i], tags[i].height() / 2, tags[i].height() / 2);
          painter->setPen(Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast()));
          painter->drawText(tags[i], Qt::AlignCenter, QString::fromStdString(startup::title(item.flags[i].kind)));
        }
        break;
      }
      case kindColumn:
      case scheduleColumn: {
        const std::string text = index.column() == kindColumn
                                     ? startup::title(item.kind)
                                     : startup::StartupText::schedule(item.schedule, item.kind);
        painter->setFont(body);
        painter->setPen(index.column() == kindColumn ? Tokens::Colors::secondaryLabel(scheme)
                                                     : Tokens::Colors::label(scheme));
        painter->drawText(cell, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetricsF(body).elidedText(QString::fromStdString(text), Qt::ElideRight, cell.width()));
        break;
      }
      case statusColumn:
        StatusDotLabel::paint(*painter, cell, look.status, body, scheme);
        break;
    }
    painter->restore();
  }

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override {
    const auto row = index.data(startupItemRole);
    if (!row.isValid()) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto& item = model_.items().at(static_cast<std::size_t>(row.toInt()));
    std::string tip;
    switch (index.column()) {
      case itemColumn: {
        tip = item.label;
        // The rectangles are worked out again from the same cell and font as in painting, so the
        // pointer is tested against what is on screen.
        const auto tags = StartupTable::tagRects(item, QRectF(option.rect).adjusted(6, 0, -6, 0),
                                                 QFontMetricsF(Tokens::Typography::subheadline()));
        // Over a tag the reason for its flag replaces the item's label.
        for (std::size_t i = 0; i < tags.size(); ++i)
          if (tags[i].contains(event->pos())) tip = item.flags[i].reason;
        break;
      }
      case scheduleColumn:
        tip = startup::StartupText::schedule(item.schedule, item.kind);
        break;
      case statusColumn:
        tip = startup::title(item.state);
        break;
      // The kind column has no tooltip, and false reports the event as not handled.
      default:
        return false;
    }
    QToolTip::showText(event->globalPos(), plainToolTip(tip), view);
    return true;
  }

 private:
  static void paintGroup(QPainter* painter, const QStyleOptionViewItem& option, const startup::StartupGroup& group,
                         ColorScheme scheme) {
    painter->save();
    // A group's header stands on the plain card colour, whatever the row's turn.
    painter->fillRect(option.rect, Tokens::Colors::cardBackground(scheme));
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(option.rect).adjusted(8, 0, -8, 0);
    const double icon = Tokens::IconSize::medium;
    const QRectF iconRect(rect.left(), rect.center().y() - icon / 2, icon, icon);
    const auto identity = startupOwnerIdentity(group.owner);
    // Only an owner that is an app has an icon of its own to look up; the others share the
    // executable icon.
    auto& cache = IconCache::shared();
    (identity.kind == core::AppIdentity::Kind::app ? cache.icon(identity.iconKey) : cache.executableIcon())
        .paint(painter, iconRect.toAlignedRect());
    const QFont headline = Tokens::Typography::headline();
    const QString name = QString::fromStdString(group.owner.name);
    painter->setFont(headline);
    painter->setPen(Tokens::Colors::label(scheme));
    const double nameLeft = iconRect.right() + 8;
    // The name takes at most 70 % of the room so that the details stay visible. With 400 pixels
    // left, a name 350 wide is cut to 280, and after the gap of 8 the details get 112.
    const double nameWidth =
        std::min(QFontMetricsF(headline).horizontalAdvance(name), std::max(0.0, rect.right() - nameLeft) * 0.7);
    const QRectF nameRect(nameLeft, rect.top(), nameWidth, rect.height());
    painter->drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetricsF(headline).elidedText(name, Qt::ElideRight, nameRect.width()));
    painter->setFont(Tokens::Typography::subheadline());
    painter->setPen(Tokens::Colors::secondaryLabel(scheme));
    painter->drawText(
        QRectF(nameRect.right() + 8, rect.top(), std::max(0.0, rect.right() - nameRect.right() - 8), rect.height()),
        Qt::AlignVCenter | Qt::AlignLeft,
        QString::fromStdString(startupOwnerDetails(group.owner, static_cast<std::int64_t>(group.items.size()))));
    painter->restore();
  }

  // Held by reference, so the model must outlive the table and its delegate.
  StartupModel& model_;
};

}  // namespace

// An owner with a bundle path is treated as an app, known by its bundle identifier or, without
// one, by the path. Any other owner is known by its name alone.
core::AppIdentity startupOwnerIdentity(const startup::StartupOwner& owner) {
  if (owner.bundlePath) {
    const std::string id = owner.bundleID ? *owner.bundleID : *owner.bundlePath;
    return core::AppIdentity{id, owner.name, owner.bundleID, *owner.bundlePath, core::AppIdentity::Kind::app};
  }
  return core::AppIdentity::other(owner.name);
}

// Two items of an owner whose app is missing read "not installed · 2 items"; otherwise the count
// stands alone.
std::string startupOwnerDetails(const startup::StartupOwner& owner, std::int64_t count) {
  std::string text = uiPlural("%lld item", "%lld items", count);
  if (owner.evidence == startup::StartupOwner::Evidence::missingApp) text = uiText("not installed") + " · " + text;
  return text;
}

// Gathers what the painting and the accessible texts both need, so that the two show the same
// status.
StartupRowLook startupRowLook(const StartupItem& item, ColorScheme scheme) {
  StartupRowLook look;
  look.nameSecondary = !item.startsWithMac();
  // Comparing the optional with true makes an unknown running state count as not running.
  const bool running = item.isRunning == true;
  const bool onOrUnknown = item.state == StartupState::on || item.state == StartupState::unknown;
  look.status.title = QString::fromStdString(StartupModel::statusText(item));
  // Green needs both a running program and a state of on or unknown. A program that runs although
  // its item is off stays prominent but gets no green dot.
  if (running && onOrUnknown) look.status.color = startupGreenDot(scheme);
  look.status.isProminent = running;
  look.statusToolTip = startup::title(item.state);
  return look;
}

void showStartupItemInFiles(const StartupItem& item, StartupModel& model) {
  startup::StartupActions::showInFinder(item, [&model](const std::string& path, bool select) {
    // The messages may come after the model is gone, so it is held by a guarded pointer and a late
    // text is dropped.
    auto tell = [model = QPointer<StartupModel>(&model)](const std::string& text) {
      if (model) model->showToast(text);
    };
    // With select set, the path itself is shown in the file manager.
    if (select) {
      showInFiles(path, std::move(tell));
      return;
    }
    // The file is gone: its folder opens.
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
    showFolderInFiles(url.toString(QUrl::FullyEncoded), url, std::move(tell));
  });
}

// The greatest height holds all rows, headers and the column header without scrolling. The least
// is capped by it: if the full height were 120 and `shortest` 200, both ends would be 120, so the
// minimum never exceeds the maximum.
std::pair<int, int> StartupTable::heightRange(std::int64_t items, std::int64_t groups) {
  const auto most = static_cast<int>(rowHeight * items + groupHeight * groups + headerHeight + margin);
  return {std::min(most, shortest), most};
}

// The handlers copy the item, since the model's list can change while the menu is open, but they
// refer to the model, which must outlive the menu. An item that can be neither disabled nor
// enabled gets only the first entry.
QMenu* StartupTable::itemMenu(const StartupItem& item, StartupModel& model, QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->addAction(QString::fromStdString(uiText("Show in Files")),
                  [item, &model] { showStartupItemInFiles(item, model); });
  if (StartupModel::canDisable(item))
    menu->addAction(QString::fromStdString(uiText("Disable…")), [&model, item] { model.requestDisable(item); });
  else if (StartupModel::canEnable(item))
    menu->addAction(QString::fromStdString(uiText("Enable")), [&model, item] { model.enable(item); });
  return menu;
}

// Works in two passes: the first decides from the left how many flags fit, the second places them
// from the right edge. Painting and tooltips both rely on the result having one rectangle per kept
// flag, in flag order.
std::vector<QRectF> StartupTable::tagRects(const StartupItem& item, const QRectF& cell, const QFontMetricsF& metrics) {
  // The first flags are kept: as many as leave the name its least width.
  std::vector<double> widths;
  double room = cell.width() - 4 - leastNameWidth;
  for (const auto& flag : item.flags) {
    const double width =
        metrics.horizontalAdvance(QString::fromStdString(startup::title(flag.kind))) + 2 * startupTagPadX;
    // Each tag after the first also needs the gap before it. With room for 100, widths of 50 and
    // 40 take 50 and 48; a third of 30 would need 38 of the 2 left and is dropped.
    const double needed = width + (widths.empty() ? 0 : startupCellGap);
    // Stops at the first tag that doesn't fit, even if a later one would, because skipping one
    // would break the match between tag and flag indexes.
    if (needed > room) break;
    room -= needed;
    widths.push_back(width);
  }
  std::vector<QRectF> rects(widths.size());
  double right = cell.right() - 4;
  const double height = metrics.height() + 2 * startupTagPadY;
  // Counts down with an unsigned index, so the test comes before the decrement takes effect. In a
  // cell ending at 300, widths 50 and 40 put the second tag at 256 to 296 and the first at 198 to
  // 248.
  for (std::size_t i = widths.size(); i-- > 0;) {
    rects[i] = QRectF(right - widths[i], cell.center().y() - height / 2, widths[i], height);
    right -= widths[i] + startupCellGap;
  }
  return rects;
}

namespace {

// In the order kind, schedule, status, which is also the order of the widths returned below.
constexpr std::array<int, 3> idealFixedWidths{88, 180, 110};
// "Running" with its dot, and a schedule's first words, stay readable.
constexpr std::array<int, 3> leastFixedWidths{60, 80, 80};

// The three fixed columns are set first, since the item column's width depends on them.
void fitColumns(QTreeWidget& table, int width) {
  const auto widths = StartupTable::fixedColumnWidths(width);
  table.setColumnWidth(kindColumn, widths[0]);
  table.setColumnWidth(scheduleColumn, widths[1]);
  table.setColumnWidth(statusColumn, widths[2]);
  // The Item column takes exactly the rest, so no column runs past the edge.
  table.setColumnWidth(itemColumn, std::max(60, width - widths[0] - widths[1] - widths[2]));
}

}  // namespace

// From a table width of 840 the three columns get their ideal 378 together. Below that they shrink
// in proportion, each down to its least width. At 600 the room is 270, which gives 62, 128 and 78,
// the last raised to 80, and leaves 330 for the item column.
std::array<int, 3> StartupTable::fixedColumnWidths(int tableWidth) {
  const int ideal = idealFixedWidths[0] + idealFixedWidths[1] + idealFixedWidths[2];
  // Multiplied before dividing, because in whole numbers 9 / 20 alone would be zero.
  const int room = tableWidth * 9 / 20;  // the Item column keeps 55 %
  if (room >= ideal) return idealFixedWidths;
  std::array<int, 3> widths{};
  for (std::size_t i = 0; i < widths.size(); ++i)
    widths[i] = std::max(leastFixedWidths[i], idealFixedWidths[i] * std::max(0, room) / ideal);
  return widths;
}

void StartupTable::resizeEvent(QResizeEvent* event) {
  QTreeWidget::resizeEvent(event);
  // The viewport is measured, not the table, so a visible vertical scroll bar doesn't cover the
  // last column.
  fitColumns(*this, viewport()->width());
}

StartupTable::StartupTable(StartupModel& model, QWidget* parent) : QTreeWidget(parent), model_(model) {
  setColumnCount(4);
  setHeaderLabels({QString::fromStdString(uiText("Item")), QString::fromStdString(uiText("Kind")),
                   QString::fromStdString(uiText("Schedule")), QString::fromStdString(uiText("Status"))});
  header()->setMinimumSectionSize(60);
  header()->setFixedHeight(headerHeight);
  // Interactive sections keep the widths set from code; a stretching or content-sized mode would
  // override them.
  header()->setSectionResizeMode(itemColumn, QHeaderView::Interactive);
  header()->setSectionResizeMode(kindColumn, QHeaderView::Interactive);
  header()->setSectionResizeMode(scheduleColumn, QHeaderView::Interactive);
  header()->setSectionResizeMode(statusColumn, QHeaderView::Interactive);
  header()->setStretchLastSection(false);
  header()->setSectionsClickable(false);
  // A starting width for the time before the first resize event brings the real one.
  fitColumns(*this, 1100);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Without indentation, item rows start at the same left edge as their group's header.
  setIndentation(0);
  setUniformRowHeights(false);
  setAlternatingRowColors(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setFrameShape(QFrame::NoFrame);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // The view doesn't take ownership of its delegate, so the delegate is made the table's child to
  // be freed with it.
  setItemDelegate(new StartupRowDelegate(model_, this));
  // Rows on the card colour, every other one a shade apart, in either scheme.
  const auto scheme = desktopColorScheme();
  QPalette colours = Tokens::Colors::palette(scheme);
  colours.setColor(QPalette::Base, Tokens::Colors::cardBackground(scheme));
  colours.setColor(QPalette::AlternateBase,
                   Tokens::Colors::mix(Tokens::Colors::cardBackground(scheme), Tokens::Colors::label(scheme), 0.04));
  setPalette(colours);
  setAccessibleName(QString::fromStdString(uiText("Startup items")));

  // The first two connections bring the model's changes into the table, the third carries the
  // user's selection back.
  connect(&model_, &StartupModel::listChanged, this, &StartupTable::rebuild);
  connect(&model_, &StartupModel::selectionChanged, this, &StartupTable::showSelection);
  connect(this, &QTreeWidget::itemSelectionChanged, this, &StartupTable::takeSelection);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const auto* row = itemAt(at);
    // No menu opens on a group's header or on the empty area below the rows.
    if (!row || !row->data(0, startupItemRole).isValid()) return;
    const auto& item = model_.items().at(static_cast<std::size_t>(row->data(0, startupItemRole).toInt()));
    auto* menu = itemMenu(item, model_, this);
    // The popup call returns at once, so the menu deletes itself when it closes; otherwise each
    // one would stay until the table goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(viewport()->mapToGlobal(at));
  });
  rebuild();
}

void StartupTable::rebuild() {
  // Clearing the tree can change the selection. The flag keeps that from reaching the model, which
  // would lose the selection that is restored at the end.
  updating_ = true;
  clear();
  // Rows point into the model's items by index, found once by id.
  std::unordered_map<std::string, int> indexOf;
  indexOf.reserve(model_.items().size());
  // If two items shared an id, emplace would keep the index of the first.
  for (std::size_t i = 0; i < model_.items().size(); ++i) indexOf.emplace(model_.items()[i].id, static_cast<int>(i));
  QList<QTreeWidgetItem*> tops;
  for (std::size_t g = 0; g < model_.groups().size(); ++g) {
    const auto& group = model_.groups()[g];
    auto* top = new QTreeWidgetItem;
    top->setData(0, startupGroupRole, static_cast<int>(g));
    // Enabled but not selectable, so a click on a header can't make it the selection.
    top->setFlags(Qt::ItemIsEnabled);
    top->setText(0, QString::fromStdString(group.owner.name));
    for (const auto& item : group.items) {
      auto* row = new QTreeWidgetItem(top);
      // Each item in a group must also be in the model's item list; the checked lookup throws if
      // one is not.
      row->setData(0, startupItemRole, indexOf.at(item.id));
      // The delegate is asked for one cell at a time and reads the role from that cell, so each
      // column carries the index.
      for (int c = 0; c < 4; ++c) row->setData(c, startupItemRole, indexOf.at(item.id));
      row->setData(0, Qt::AccessibleTextRole, QString::fromStdString(item.name));
      // The other cells are drawn: a reader gets the texts they show.
      const auto& shown = model_.items()[static_cast<std::size_t>(indexOf.at(item.id))];
      row->setData(kindColumn, Qt::AccessibleTextRole, QString::fromStdString(startup::title(shown.kind)));
      row->setData(scheduleColumn, Qt::AccessibleTextRole,
                   QString::fromStdString(startup::StartupText::schedule(shown.schedule, shown.kind)));
      row->setData(statusColumn, Qt::AccessibleTextRole,
                   startupRowLook(shown, desktopColorScheme()).status.title.value_or(QString()));
    }
    tops.push_back(top);
  }
  addTopLevelItems(tops);
  // Spanning has an effect only on rows that already belong to a tree, so this has to follow their
  // insertion.
  for (auto* top : tops) top->setFirstColumnSpanned(true);
  expandAll();
  // The height limits follow the new number of rows, headers included.
  const auto [least, most] =
      heightRange(static_cast<std::int64_t>(model_.items().size()), static_cast<std::int64_t>(model_.groups().size()));
  setMinimumHeight(least);
  setMaximumHeight(most);
  // Lowered before the call below, which raises the flag again for its own changes.
  updating_ = false;
  showSelection();
}

// Finds the row by the selected id, not by a remembered row, since a rebuild replaces all rows.
// With no selection, or an id that is no longer listed, the table shows nothing selected.
void StartupTable::showSelection() {
  updating_ = true;
  QTreeWidgetItem* chosen = nullptr;
  if (const auto& id = model_.selection())
    for (int g = 0; g < topLevelItemCount() && !chosen; ++g)
      for (int r = 0; r < topLevelItem(g)->childCount(); ++r) {
        auto* row = topLevelItem(g)->child(r);
        if (model_.items().at(static_cast<std::size_t>(row->data(0, startupItemRole).toInt())).id == *id) {
          chosen = row;
          // This leaves only the inner loop; the outer one ends because a row has been chosen.
          break;
        }
      }
  if (chosen) {
    setCurrentItem(chosen);
    scrollToItem(chosen);
  } else {
    clearSelection();
  }
  updating_ = false;
}

// Runs on each change of the table's selection but passes on only those made outside rebuild and
// showSelection.
void StartupTable::takeSelection() {
  if (updating_) return;
  const auto rows = selectedItems();
  // An empty selection, or a row without an item, clears the model's selection.
  if (rows.isEmpty() || !rows.front()->data(0, startupItemRole).isValid()) {
    model_.setSelection(std::nullopt);
    return;
  }
  // The model is given the item's id instead of its index, because the id still names the same
  // item after the list is reordered.
  model_.setSelection(model_.items().at(static_cast<std::size_t>(rows.front()->data(0, startupItemRole).toInt())).id);
}

}  // namespace ombrelith::ui
