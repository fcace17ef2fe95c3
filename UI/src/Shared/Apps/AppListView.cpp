/*
 * Shows the running apps as a tree, each app row opening to its processes, and acts on them
 * through menu, swipe and keyboard. New figures from LiveMetrics, a new search or a new metric all
 * end in refresh, which updates the model first and then brings expansion, placeholder, selection
 * and highlight in line with it. A selection made in the tree travels the other way, through
 * select to the shared navigation, whose change signal returns to showSelection. The syncing_ flag
 * marks changes the view itself makes to the tree, so they are not taken for the user's. Without
 * services the list still shows and selects, but offers no menus, swipes or actions.
 */
#include "UI/Shared/Apps/AppListView.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/ContinuousTimer.h"
#include "Simulated/SimulatedProcessSource.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/IconCache.h"
#include "UI/Foundation/SpringMotion.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Apps/AppConnectionsView.h"
#include "UI/Shared/Apps/AppRowSwipe.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/OnDemandSources.h"

namespace ombrelith::ui {

namespace app_list_view {

// A 20 high icon centred in a 28 high app row leaves 4 above and 4 below.
constexpr int appRowHeight = 28;
constexpr int childRowHeight = 22;
constexpr double iconSide = 20;
constexpr double gap = 8;

// Draws the rows: an app's icon, name, process count and figure; a
// process's name, kind, pid and figure; the split line's groups.
class RowDelegate final : public QStyledItemDelegate {
 public:
  explicit RowDelegate(AppListModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool isApp = index.data(AppListModel::kindRole).toInt() == static_cast<int>(AppListModel::RowKind::app);
    return {option.rect.width(), isApp ? appRowHeight : childRowHeight};
  }

  // Works from both ends: the figure is measured first, so that the texts laid out from the left
  // know where to stop, and is drawn last at the right edge. For an option rect 300 wide starting
  // at 0, area runs from 4 to 292; a figure 40 wide then gives a right limit of 292 - 40 - 8 =
  // 244.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto scheme = desktopColorScheme();
    QStyleOptionViewItem base = option;
    initStyleOption(&base, index);
    base.text.clear();
    base.icon = QIcon();
    // The selection and alternating backgrounds as the style draws them.
    base.widget->style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &base, painter, base.widget);
    // Paired with a restore on both ways out, the early return for split rows included; the view
    // shares this painter between rows.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(option.rect).adjusted(4, 0, -8, 0);
    const auto kind = static_cast<AppListModel::RowKind>(index.data(AppListModel::kindRole).toInt());
    const bool selected = option.state & QStyle::State_Selected;
    const QColor ink = selected ? option.palette.color(QPalette::HighlightedText) : Tokens::Colors::label(scheme);
    const QColor secondary =
        selected ? option.palette.color(QPalette::HighlightedText) : Tokens::Colors::secondaryLabel(scheme);
    // The tint is translucent and laid over the background already drawn, so a selected row still
    // looks selected while it pulses.
    if (kind == AppListModel::RowKind::app && index.data(AppListModel::pulseRole).toBool()) {
      auto tint = Tokens::Colors::accent(scheme);
      tint.setAlphaF(0.18);
      painter->fillRect(option.rect, tint);
    }
    const auto figure = index.data(AppListModel::figureRole).toString();
    const QFont figureFont = cardDigitsFont(Tokens::Typography::body());
    const double figureWidth = QFontMetricsF(figureFont).horizontalAdvance(figure);
    double x = area.left();
    const double right = area.right() - figureWidth - gap;
    // Draws at x and then moves x past what was really shown, elided or not, so the calls must
    // come in reading order. From x = 32, a name 60 wide puts the next text at 32 + 60 + 8 = 100.
    // Once x has passed the limit, max keeps the width at zero instead of negative.
    const auto text = [&](const QString& value, const QFont& font, const QColor& color, double limit) {
      painter->setFont(font);
      painter->setPen(color);
      const QFontMetricsF metrics(font);
      const auto shown = metrics.elidedText(value, Qt::ElideRight, std::max(0.0, limit - x));
      // Outside text (names) is drawn as plain text.
      painter->drawText(QRectF(x, area.top(), std::max(0.0, limit - x), area.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
      x += metrics.horizontalAdvance(shown) + gap;
    };
    if (kind == AppListModel::RowKind::split) {
      paintSplit(*painter, area, index, scheme);
      painter->restore();
      return;
    }
    if (kind == AppListModel::RowKind::app) {
      // Without an item there is no icon, and the name starts at the left edge instead.
      if (const auto* item = model_.item(index)) {
        const QRectF square(x, area.center().y() - iconSide / 2, iconSide, iconSide);
        AppIconView::paint(*painter, item->app.app, square, IconCache::shared());
        x += iconSide + gap;
      }
      text(index.data(Qt::DisplayRole).toString(), Tokens::Typography::body(), ink, right);
      text(index.data(AppListModel::detailRole).toString(), Tokens::Typography::subheadline(), secondary, right);
    } else {
      text(index.data(Qt::DisplayRole).toString(), Tokens::Typography::body(), ink, right);
      const auto detail = index.data(AppListModel::detailRole).toString();
      if (!detail.isEmpty()) text(detail, Tokens::Typography::subheadline(), secondary, right);
      text(QString::number(index.data(AppListModel::pidRole).toInt()), Tokens::Typography::bodyMonospaced(), secondary,
           right);
    }
    painter->setFont(figureFont);
    painter->setPen(kind == AppListModel::RowKind::app ? ink : secondary);
    painter->drawText(QRectF(area.right() - figureWidth, area.top(), figureWidth, area.height()),
                      Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, figure);
    painter->restore();
  }

 private:
  // Every group, or the first three when they do not all fit.
  void paintSplit(QPainter& painter, const QRectF& area, const QModelIndex& index, ColorScheme scheme) const {
    const auto* item = model_.item(index);
    if (!item || !item->split) return;
    const QFont font = Tokens::Typography::subheadline();
    const QFont digits = cardDigitsFont(font);
    const QFontMetricsF metrics(font);
    const QFontMetricsF digitMetrics(digits);
    // One group's texts, with the width they take when drawn one after another; measured up front
    // to decide how many groups fit.
    struct Run {
      QString title, count, figure;
      double width = 0;
    };
    std::vector<Run> runs;
    for (const auto& group : item->split->groups) {
      Run run;
      run.title = QString::fromStdString(BrowserSplitRules::groupTitle(group.kind, item->split->isBrowser));
      // A group of one shows no count, and its width below leaves out both the count and the space
      // after it.
      if (group.count >= 2) run.count = QLocale().toString(static_cast<qlonglong>(group.count));
      run.figure = QString::fromStdString(AppListRules::rowFigure(group.value, model_.metric(), model_.total()));
      // Must add up as draw lays it out, with 4 after each part but the last. Title 60, count 10,
      // dot 4 and figure 30 give 60 + 4 + 14 + 4 + 4 + 30 = 116.
      run.width = metrics.horizontalAdvance(run.title) + 4 +
                  (run.count.isEmpty() ? 0 : metrics.horizontalAdvance(run.count) + 4) +
                  metrics.horizontalAdvance(QStringLiteral("\u00B7")) + 4 + digitMetrics.horizontalAdvance(run.figure);
      runs.push_back(run);
    }
    // Each run is counted with 16 of space after it, and the last space is taken off for the test.
    // Four runs of 100 make 464, so they need 448; in an area 400 wide they are cut to three,
    // which take 332. The three are not measured again.
    double all = 0;
    for (const auto& run : runs) all += run.width + 16;
    if (all - 16 > area.width() && runs.size() > 3) runs.resize(3);
    double x = area.left();
    const auto draw = [&](const QString& value, const QFont& with, const QColor& color) {
      painter.setFont(with);
      painter.setPen(color);
      const double width = QFontMetricsF(with).horizontalAdvance(value);
      painter.drawText(QRectF(x, area.top(), width + 1, area.height()), Qt::AlignLeft | Qt::AlignVCenter, value);
      x += width + 4;
    };
    for (const auto& run : runs) {
      draw(run.title, font, Tokens::Colors::label(scheme));
      if (!run.count.isEmpty()) draw(run.count, font, Tokens::Colors::secondaryLabel(scheme));
      draw(QStringLiteral("\u00B7"), font, Tokens::Colors::secondaryLabel(scheme));
      draw(run.figure, digits, Tokens::Colors::secondaryLabel(scheme));
      // Together with the 4 that draw leaves after the figure, this makes the 16 counted between
      // runs.
      x += 12;
    }
  }

  // Read directly for the item behind a row and for the metric and total the split figures are
  // worked out from.
  AppListModel& model_;
};

// Queues the work for the application object's thread and returns at once. The work is tied to the
// application and not to a view, so destroying a view does not cancel it: the work must check for
// itself that what it uses still exists.
template <class Work>
void onInterfaceThread(Work work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace app_list_view

AppListView::AppListView(LiveMetrics& metrics, core::Metric metric, std::optional<AppListServices> services,
                         QWidget* parent)
    : QWidget(parent), metrics_(metrics), metric_(metric), services_(std::move(services)) {
  // Falls back to simulated arguments when there are no services or their sources offer no reader,
  // so the model is built with a reader in either case.
  std::shared_ptr<core::ProcessArgumentReading> reader = services_ && services_->sources.processArguments
                                                             ? services_->sources.processArguments
                                                             : std::make_shared<simulated::SimulatedProcessArguments>();
  model_ = std::make_unique<AppListModel>(reader);
  const auto scheme = desktopColorScheme();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  tree_ = new QTreeView;
  tree_->setModel(model_.get());
  // A view does not take ownership of its delegate; the tree as parent is what deletes it.
  tree_->setItemDelegate(new app_list_view::RowDelegate(*model_, tree_));
  tree_->setHeaderHidden(true);
  tree_->setAlternatingRowColors(true);
  // App rows are 28 high and the others 22, so the tree has to ask the delegate about each row;
  // uniform heights would give them all the same one.
  tree_->setUniformRowHeights(false);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  tree_->setFrameShape(QFrame::NoFrame);
  tree_->setAnimated(false);
  // One drawn column; the rest are there for a screen reader.
  for (int hidden = AppListModel::detailColumn; hidden < AppListModel::columns; ++hidden)
    tree_->setColumnHidden(hidden, true);
  tree_->setAccessibleName(QString::fromStdString(uiText("Apps")));
  // Return, Enter and Space open the selected row's details.
  tree_->installEventFilter(this);
  {
    const auto card = Tokens::Colors::cardBackground(scheme);
    auto listPalette = Tokens::Colors::palette(scheme);
    listPalette.setColor(QPalette::Base, card);
    listPalette.setColor(QPalette::AlternateBase, Tokens::Colors::mix(card, Tokens::Colors::label(scheme), 0.035));
    listPalette.setColor(QPalette::Window, card);
    tree_->setPalette(listPalette);
  }
  column->addWidget(tree_);
  // A child of the viewport, outside any layout, so it lies over the rows and showPlaceholder has
  // to place it by hand.
  placeholder_ = new QLabel(tree_->viewport());
  // The text repeats what was typed in the search, so markup in it must appear as typed.
  placeholder_->setTextFormat(Qt::PlainText);
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setWordWrap(true);
  placeholder_->setFont(Tokens::Typography::body());
  {
    auto quiet = placeholder_->palette();
    quiet.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
    placeholder_->setPalette(quiet);
  }
  placeholder_->hide();
  tree_->viewport()->installEventFilter(this);

  // An internalId of 0 marks an app row. The model keeps which apps are open, by app id; the tree
  // only reports the click, and syncExpansion then matches the tree to what the model holds.
  // Opening a row can also change whether the system's detail is wanted.
  connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (syncing_ || index.internalId() != 0) return;
    model_->setExpanded(true, index.data(AppListModel::appIDRole).toString().toStdString());
    syncExpansion();
    updateSystemDetail();
  });
  connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (syncing_ || index.internalId() != 0) return;
    model_->setExpanded(false, index.data(AppListModel::appIDRole).toString().toStdString());
    syncExpansion();
    updateSystemDetail();
  });
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AppListView::selectionChangedInTree);
  connect(tree_, &QWidget::customContextMenuRequested, this, &AppListView::openMenu);
  if (services_) {
    // The swipe works with app ids, not indexes, because rows can move during a gesture. Its three
    // callbacks find the row under a point, find where an app's row is now, and run the chosen
    // action.
    swipe_ = new AppRowSwipe(
        *tree_,
        [this](QPoint at) -> std::optional<AppRowSwipe::Row> {
          const auto index = tree_->indexAt(at);
          const auto* item = index.isValid() && index.internalId() == 0 ? model_->item(index) : nullptr;
          if (!item) return std::nullopt;
          auto actions = swipeActions(item->app);
          if (actions.empty()) return std::nullopt;
          const auto rect = tree_->visualRect(index);
          // The rect spans the whole viewport, since visualRect leaves out the tree's indentation.
          return AppRowSwipe::Row{item->app.app.id, QRect(0, rect.top(), tree_->viewport()->width(), rect.height()),
                                  std::move(actions)};
        },
        [this](const std::string& appID) -> std::optional<QRect> {
          // An app whose row is gone, or has no place in the tree, yields an empty rect and so no
          // answer.
          const auto rect = tree_->visualRect(model_->appIndex(appID));
          if (rect.isEmpty()) return std::nullopt;
          return QRect(0, rect.top(), tree_->viewport()->width(), rect.height());
        },
        [this](const std::string& appID, AppListAction action) {
          // Looked up again by id, as the list may have been refreshed since the swipe began; an
          // app that has left does nothing. The copy keeps the action independent of the model's
          // own storage.
          if (const auto* app = aggregate(appID)) run(action, core::AppAggregate(*app));
        });
  }
  connect(&metrics_, &LiveMetrics::appListChanged, this, &AppListView::refresh);
  if (services_) {
    auto& navigation = services_->navigation;
    connect(&navigation, &AppNavigation::appListSelectionChanged, this, &AppListView::showSelection);
    connect(&navigation, &AppNavigation::highlightedAppIDChanged, this, &AppListView::showHighlight);
    // When the changed sources offer no argument reader, the model keeps the one it has.
    services_->whenSourcesChange(*this, [this] {
      if (services_->sources.processArguments) model_->setReader(services_->sources.processArguments);
    });
  }
  refresh();
}

// A request for system detail that still stands is withdrawn here, since it is held by metrics_
// and not by this view. value_or covers a view that never asked.
AppListView::~AppListView() {
  *alive_ = false;
  if (services_ && systemDetailAsked_.value_or(false))
    metrics_.setSystemDetail(false, LiveMetrics::SystemDetailRequester::appList);
}

void AppListView::setSearch(const std::string& search) {
  if (search == search_) return;
  search_ = search;
  refresh();
}

void AppListView::setMetric(core::Metric metric) {
  if (metric == metric_) return;
  metric_ = metric;
  refresh();
}

// The order matters. The model comes first because all the rest reads it, and expansion comes
// before selection because showSelection picks a process's own row only under an open app. Before
// the first list arrives the model is given empty lists.
void AppListView::refresh() {
  const auto& list = metrics_.appList();
  model_->update(list ? list->apps : std::vector<core::AppAggregate>{}, list ? list->processesByApp : ProcessesByApp{},
                 metric_, search_);
  syncExpansion();
  showPlaceholder();
  showSelection();
  showHighlight();
  updateSystemDetail();
  // If the app is not found, or there is no list, the sheet keeps the processes it last had.
  if (connectionsSheet_ && connections_) {
    // The sheet follows the app's processes as they come and go.
    if (const auto* app = aggregate(connections_->id); app && list)
      connectionsSheet_->setPIDs(AppListRules::pids(app->app.id, list->processesByApp));
  }
  if (swipe_) swipe_->rowsChanged();
}

// Makes the tree follow the model, never the reverse: syncing_ stops the expanded and collapsed
// handlers from writing back. It is a plain flag and not a counter, so nothing run while it is set
// may call another method that sets and clears it.
void AppListView::syncExpansion() {
  syncing_ = true;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const auto index = model_->index(row, 0);
    const bool open = model_->isExpanded(index.data(AppListModel::appIDRole).toString().toStdString());
    if (tree_->isExpanded(index) != open) tree_->setExpanded(index, open);
  }
  syncing_ = false;
}

std::vector<std::string> AppListView::rowAppIDs() const {
  std::vector<std::string> ids;
  for (const auto& item : model_->items()) ids.push_back(item.app.app.id);
  return ids;
}

// The app row the selection belongs to, also when a process is selected. A child's internalId is
// its app's row plus one: a process under the app in row 2 carries 3, which gives 2 again, and 0
// is left to mean an app row.
std::optional<int> AppListView::selectedRow() const {
  const auto rows = tree_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  const auto index = rows.front();
  return index.internalId() == 0 ? index.row() : static_cast<int>(index.internalId() - 1);
}

// Leaves syncing_ unset, so selectionChangedInTree treats this like a click and records the
// selection.
void AppListView::selectRow(int row) {
  const auto index = model_->index(row, 0);
  if (index.isValid())
    tree_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The navigation's selection comes first. With services, select does not write localSelection_, so
// the fallback matters only for a view without them.
std::optional<AppListSelection> AppListView::selection() const {
  if (services_ && services_->navigation.appListSelection()) return services_->navigation.appListSelection();
  return localSelection_;
}

// With services the tree is updated by way of the navigation's change signal, which is connected
// to showSelection; without them no signal comes, so showSelection is called directly.
void AppListView::select(const std::optional<AppListSelection>& selection) {
  if (services_)
    services_->navigation.setAppListSelection(selection);
  else
    localSelection_ = selection;
  if (!services_) showSelection();
}

// Brings the tree to the recorded selection, which names apps and processes by id and pid and so
// survives rows moving. While no list has arrived, a selection that finds no row is kept, not
// cleared.
void AppListView::showSelection() {
  const auto current = selection();
  QModelIndex found;
  if (current) {
    if (const auto* process = std::get_if<AppListSelection::Process>(&current->value)) {
      const auto app = model_->appIndex(process->appID);
      if (app.isValid()) {
        found = app;
        // The process's own row when its app is open, else its app's.
        if (tree_->isExpanded(app))
          for (int row = 0; row < model_->rowCount(app); ++row) {
            // The kind is checked along with the pid because a child row can be something other
            // than a process, such as the split line.
            const auto child = model_->index(row, 0, app);
            if (child.data(AppListModel::pidRole).toInt() == process->pid &&
                child.data(AppListModel::kindRole).toInt() == static_cast<int>(AppListModel::RowKind::process))
              found = child;
          }
      }
    } else {
      found = model_->appIndex(std::get<AppListSelection::App>(current->value).appID);
    }
  }
  // Under a closed app a selected process is shown by selecting the app's row. Without the flag,
  // selectionChangedInTree would take that for a click and replace the process selection with one
  // of the app.
  syncing_ = true;
  if (found.isValid())
    tree_->selectionModel()->select(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  else
    tree_->selectionModel()->clearSelection();
  syncing_ = false;
  // An app that has left the list (it quit, or the search no longer finds
  // it) is no longer selected: the commands never act on a row not shown.
  if (current && !found.isValid() && metrics_.appList()) select(std::nullopt);
}

void AppListView::selectionChangedInTree() {
  if (syncing_) return;
  const auto rows = tree_->selectionModel()->selectedRows();
  if (rows.isEmpty()) {
    select(std::nullopt);
    return;
  }
  const auto index = rows.front();
  const auto appID = index.data(AppListModel::appIDRole).toString().toStdString();
  // A row with no process behind it, be it the app's own or the split line, selects the app.
  if (const auto* process = model_->process(index))
    select(AppListSelection{AppListSelection::Process{process->pid, appID}});
  else
    select(AppListSelection{AppListSelection::App{appID}});
}

// Keeps two records of the request. seenHighlight_ says its pulse has started, shownHighlight_
// that its row was selected and scrolled to. They differ while the app is not in the list: the
// pulse starts once, but the scroll is tried at each refresh. Both are cleared with the request,
// so the same app can be highlighted again later.
void AppListView::showHighlight() {
  if (!services_) return;
  auto& navigation = services_->navigation;
  const auto id = navigation.highlightedAppID();
  if (!id) {
    seenHighlight_.reset();
    shownHighlight_.reset();
    return;
  }
  if (seenHighlight_ != id) {
    seenHighlight_ = id;
    model_->setPulse(*id);
    // On the clock that counts sleep: the tint ends, then the request is
    // put away unless a newer one replaced it.
    std::weak_ptr<bool> alive = alive_;
    QPointer<AppListView> self(this);
    // The timer's callback touches nothing of the view itself; it only passes the work on to the
    // interface thread. The id is copied in, to be compared with whatever request stands when the
    // time is up.
    platform::ContinuousTimer::shared().after(pulseLength, [alive, self, asked = *id] {
      app_list_view::onInterfaceThread([alive, self, asked] {
        // Checked on the interface thread, where widgets are destroyed, so the view cannot
        // disappear between this check and the lines after it.
        if (alive.expired() || !self) return;
        self->model_->setPulse(std::nullopt);
        auto& navigation = self->services_->navigation;
        if (navigation.highlightedAppID() == asked) navigation.setHighlightedAppID(std::nullopt);
      });
    });
  }
  // Once shown, later refreshes leave the scroll position alone, so the user can scroll away while
  // the request still stands.
  if (shownHighlight_ == id) return;
  const auto index = model_->appIndex(*id);
  // Not in the list (yet): tried again as the list refreshes.
  if (!index.isValid()) return;
  shownHighlight_ = id;
  navigation.setAppListSelection(AppListSelection{AppListSelection::App{*id}});
  // The row is centred with a spring, or at once with less motion: the view
  // finds the place, the glide gets there.
  auto& bar = *tree_->verticalScrollBar();
  // With the bar at 0 and a row that centres at 340, scrollTo moves the bar to 340, that value is
  // read, the bar goes back to 0, and the glide runs from 0 to 340.
  const int from = bar.value();
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
  const int to = bar.value();
  bar.setValue(from);
  SpringMotion::scroll(bar, to, SpringMotion::listSpringCurve(), SpringMotion::listSpringMilliseconds);
}

// System detail is wanted when a search is active or the system's own row is open.
bool AppListView::wantsSystemDetail() const {
  return model_->searchIsActive() || model_->isExpanded(core::AppIdentity::system().id);
}

// Tells metrics_ only about changes. systemDetailAsked_ starts without a value, which equals
// neither true nor false, so the first answer is passed on even when it is no.
void AppListView::updateSystemDetail() {
  if (!services_) return;
  const bool wanted = onScreen_ && wantsSystemDetail();
  if (systemDetailAsked_ == wanted) return;
  systemDetailAsked_ = wanted;
  metrics_.setSystemDetail(wanted, LiveMetrics::SystemDetailRequester::appList);
}

void AppListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  onScreen_ = true;
  updateSystemDetail();
}

void AppListView::hideEvent(QHideEvent* event) {
  // Cleared before the call, because updateSystemDetail reads it: a hidden list withdraws its
  // request even with the system's row open.
  onScreen_ = false;
  updateSystemDetail();
  QWidget::hideEvent(event);
}

void AppListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  showPlaceholder();
}

bool AppListView::eventFilter(QObject* watched, QEvent* event) {
  // The placeholder stays centred over the list as it is resized.
  if (watched == tree_->viewport() && event->type() == QEvent::Resize) showPlaceholder();
  if (watched == tree_ && event->type() == QEvent::KeyPress && services_) {
    const auto key = static_cast<QKeyEvent*>(event)->key();
    // Enter on the number pad carries the keypad modifier, which would otherwise fail the test for
    // no modifiers.
    const auto modifiers = static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier;
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && modifiers == Qt::NoModifier) {
      // The key is used up only if details did open; otherwise the tree handles it as usual.
      if (openSelectedDetails()) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Qt keeps the current row apart from the selection, and clearing the selection leaves the current
// row in place. Without the isSelected test, Return could open details for a row that no longer
// looks selected. Returns false for a row that is neither an app nor a process.
bool AppListView::openSelectedDetails() {
  const auto index = tree_->currentIndex().siblingAtColumn(AppListModel::nameColumn);
  if (!index.isValid() || !tree_->selectionModel()->isSelected(index)) return false;
  const auto* item = model_->item(index);
  if (!item) return false;
  if (index.internalId() == 0) {
    run(AppListAction::getInfo, item->app);
    return true;
  }
  if (const auto* sample = model_->process(index)) {
    run(AppListAction::getInfo, *sample, item->app);
    return true;
  }
  return false;
}

// Asks for the label's own state, so the answer holds even while the view itself is not on screen.
bool AppListView::placeholderShown() const { return !placeholder_->isHidden(); }
QString AppListView::placeholderText() const { return placeholder_->text(); }

// An empty list without a search shows no message. The label is fitted anew on each call that
// shows it, 24 in from each side: a viewport 300 wide gives it 252.
void AppListView::showPlaceholder() {
  const bool shown = model_->searchIsActive() && model_->rowCount() == 0;
  if (shown) {
    const auto trimmed = QString::fromStdString(search_).trimmed().toStdString();
    placeholder_->setText(QString::fromStdString(uiText("No Results for “%@”", trimmed) + "\n" +
                                                 uiText("Check the spelling or try a new search.")));
    placeholder_->setGeometry(tree_->viewport()->rect().adjusted(24, 0, -24, 0));
  }
  placeholder_->setVisible(shown);
}

// Points into the model's own list, so the result must not be kept past the next model update.
// Null when no app has this id.
const core::AppAggregate* AppListView::aggregate(const std::string& appID) const {
  for (const auto& app : model_->apps())
    if (app.app.id == appID) return &app;
  return nullptr;
}

// ---- Menus and actions ----------------------------------------------------------

std::vector<AppListMenuItem> AppListView::appMenu(const core::AppAggregate& app) const {
  if (!services_) return {};
  return AppListActions::appMenu(app.app, services_->alertsMuted(app.app.id));
}

std::vector<AppListMenuItem> AppListView::processMenu(const core::ProcessSample& process,
                                                      const core::AppIdentity& app) const {
  if (!services_) return {};
  return AppListActions::processMenu(process, app);
}

// An empty answer also makes the swipe refuse the row.
std::vector<AppListMenuItem> AppListView::swipeActions(const core::AppAggregate& app) const {
  if (!services_) return {};
  return AppListActions::swipeActions(app.app);
}

// Each menu action keeps its own copy of run, since it is triggered after this method has
// returned. An item whose action is none is shown but connected to nothing.
void AppListView::fillMenu(QMenu& menu, const std::vector<AppListMenuItem>& items,
                           const std::function<void(AppListAction)>& run) {
  for (const auto& item : items) {
    if (item.isDivider()) {
      menu.addSeparator();
      continue;
    }
    auto* action = menu.addAction(QString::fromStdString(item.text));
    action->setEnabled(item.enabled);
    if (item.action != AppListAction::none)
      connect(action, &QAction::triggered, this, [run, chosen = item.action] { run(chosen); });
  }
}

void AppListView::openMenu(const QPoint& at) {
  if (!services_) return;
  const auto index = tree_->indexAt(at);
  const auto* item = model_->item(index);
  if (!item) return;
  QMenu menu(this);
  // App and process are copied because exec runs an event loop of its own: the list can refresh
  // while the menu is open, and pointers into the model would no longer hold.
  const auto app = item->app;
  if (index.internalId() == 0) {
    fillMenu(menu, appMenu(app), [this, app](AppListAction action) { run(action, app); });
  } else if (const auto* process = model_->process(index)) {
    const auto sample = *process;
    fillMenu(menu, processMenu(sample, app.app),
             [this, sample, app](AppListAction action) { run(action, sample, app); });
  } else {
    return;
  }
  menu.exec(tree_->viewport()->mapToGlobal(at));
}

// The app may be a copy taken when a menu opened, but its PIDs are read from the model now, so
// processes that started or ended meanwhile are accounted for.
void AppListView::run(AppListAction action, const core::AppAggregate& app) {
  if (!services_) return;
  const auto& processes = model_->processesByApp();
  switch (action) {
    case AppListAction::quit:
    case AppListAction::forceQuit:
      services_->quitApp(
          app, AppListRules::pids(app.app.id, processes),
          action == AppListAction::quit ? core::TerminationMode::quit : core::TerminationMode::forceQuit);
      break;
    case AppListAction::getInfo:
      // An app has no single process to inspect, so the one with the smallest PID stands for it.
      services_->navigation.setInspectedPID(AppListRules::smallestPID(app.app.id, processes));
      break;
    case AppListAction::history:
      services_->navigation.requestMainWindow();
      services_->appHistory.show(app.app);
      break;
    case AppListAction::connections:
      showConnections(ConnectionsTarget{app.app.id, app.app.name, AppListRules::pids(app.app.id, processes)});
      break;
    case AppListAction::showInFiles:
      services_->showInFiles(app.app);
      break;
    case AppListAction::mute:
    case AppListAction::unmute:
      // Both actions flip the state as it is at this moment.
      services_->setAlertsMuted(!services_->alertsMuted(app.app.id), app.app.id);
      break;
    case AppListAction::none:
      break;
  }
}

// Only quitting and details apply to a single process; any other action is ignored.
void AppListView::run(AppListAction action, const core::ProcessSample& process, const core::AppAggregate&) {
  if (!services_) return;
  switch (action) {
    case AppListAction::quit:
    case AppListAction::forceQuit:
      services_->quitProcess(
          process, action == AppListAction::quit ? core::TerminationMode::quit : core::TerminationMode::forceQuit,
          std::nullopt);
      break;
    case AppListAction::getInfo:
      services_->navigation.setInspectedPID(process.pid);
      break;
    default:
      break;
  }
}

// Replaces the open sheet, if there is one, with a sheet for the target; no target just closes it.
// Asking again for the target already recorded changes nothing.
void AppListView::showConnections(std::optional<ConnectionsTarget> target) {
  if (connections_ == target) return;
  connections_ = std::move(target);
  if (connectionsSheet_) {
    // The old sheet is cut off before it closes. Its finished signal would otherwise reach the
    // handler below and clear the connections_ that was just set.
    auto* old = std::exchange(connectionsSheet_, nullptr);
    old->disconnect(this);
    old->close();
    old->deleteLater();
  }
  if (!connections_ || !services_) return;
  connectionsSheet_ = new AppConnectionsView(connections_->name, connections_->pids, services_->sources.processDetails,
                                             services_->runner, services_->allowsReverseLookups.get(), this);
  // Done, Return and closing the sheet all put the request away.
  connect(connectionsSheet_, &QDialog::finished, this, [this] {
    // The sheet is still sending its signal here, so it is deleted later, from the event loop.
    // connections_ must be cleared too, or asking for the same target again would be taken for a
    // repeat and open nothing.
    if (connectionsSheet_) connectionsSheet_->deleteLater();
    connectionsSheet_ = nullptr;
    connections_.reset();
  });
  // Returns at once instead of waiting for the sheet, so refresh can go on passing it the app's
  // current processes.
  connectionsSheet_->open();
}

}  // namespace ombrelith::ui
