/*
 * Presents apps and their processes to Qt as a tree of two levels, with an optional summary line
 * above the processes of a split app. New data enters through update, which stores it, works out
 * match and total, and calls rebuild; build then makes the complete next set of rows. If the same
 * rows stand in the same places, they are swapped in and only changed ones are announced,
 * otherwise a layout change carries persistent indexes over. An index holds no pointer: its
 * internal id is 0 for an app row and the app's row plus 1 for a child, so the third child of app
 * row 3 has row 2 and id 4.
 */
#include "UI/Shared/Apps/AppListModel.h"

#include <algorithm>

#include "Core/Devices/SystemProcessDescriptions.h"
#include "Core/Records/Metric.h"
#include "Core/Records/ProcessArgumentReading.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PlainText.h"

namespace ombrelith::ui {

namespace app_list_model {

// Where a row sits, told apart by what it shows rather than by position.
struct RowKey {
  std::string appID;
  AppListModel::RowKind kind = AppListModel::RowKind::app;
  // Stays 0 for app and split rows, which are found by app and kind alone.
  std::int32_t pid = 0;
};

}  // namespace app_list_model

AppListModel::AppListModel(std::shared_ptr<core::ProcessArgumentReading> reader, QObject* parent)
    : QAbstractItemModel(parent), reader_(std::move(reader)) {}

void AppListModel::setReader(std::shared_ptr<core::ProcessArgumentReading> reader) { reader_ = std::move(reader); }

// Takes a complete new snapshot. Match and total have to be worked out after the new apps,
// processes, metric and search are stored, and before rebuild, which reads them.
void AppListModel::update(std::vector<core::AppAggregate> apps, ProcessesByApp processesByApp, core::Metric metric,
                          const std::string& search) {
  // The first call has no earlier search to differ from, so it does not count as a change.
  const bool searchChanged = hasSearch_ && search != search_;
  if (searchChanged) openRows_.searchChanged();
  const bool hadRows = hasSearch_;
  hasSearch_ = true;
  const auto totalBefore = total_;
  const auto metricBefore = metric_;
  apps_ = std::move(apps);
  processesByApp_ = std::move(processesByApp);
  metric_ = metric;
  search_ = search;
  match_ = AppListRules::match(search_, apps_, processesByApp_);
  total_ = AppListRules::total(apps_, metric_);
  // Figures count as kept only if metric and total are both the same. A row's own value is not
  // enough: 5 of a total of 10 shows as 50 %, and as 25 % once the total is 20.
  rebuild(hadRows && !searchChanged && metric_ == metricBefore && total_ == totalBefore);
  // The figure column is headed by the metric's title, so its header changes along with the
  // metric.
  if (metric_ != metricBefore) emit headerDataChanged(Qt::Horizontal, figureColumn, figureColumn);
}

void AppListModel::setExpanded(bool open, const std::string& appID) {
  if (isExpanded(appID) == open) return;
  openRows_.setExpanded(open, appID);
  rebuild();
}

// Works out the rows from the stored data without touching items_, so that rebuild can compare old
// and new.
std::vector<AppListModel::AppItem> AppListModel::build() const {
  std::vector<AppItem> items;
  for (auto& app : AppListRules::visibleApps(apps_, metric_, match_)) {
    AppItem item;
    item.processes = AppListRules::processes(app.app.id, processesByApp_, metric_, match_);
    // Arguments are read only for rows the user sees open.
    if (reader_ && isExpanded(app.app.id))
      item.split = BrowserSplitRules::split(app, processesByApp_, metric_, cache_, *reader_);
    // One label is added for each process, empty or not, so labels and processes share their
    // positions; replaceInPlace and data rely on that.
    for (const auto& process : item.processes)
      item.labels.push_back(item.split ? BrowserSplitRules::label(process, *item.split) : std::nullopt);
    // The app is moved only now, because the steps above still read its id and figures.
    item.app = std::move(app);
    items.push_back(std::move(item));
  }
  return items;
}

// The split summary takes one child row of its own: six processes with a split make seven rows.
int AppListModel::childCount(const AppItem& item) const {
  return static_cast<int>(item.processes.size()) + (item.split ? 1 : 0);
}

// Succeeds only if apps and processes are the same and in the same order, which keeps existing
// indexes valid without a layout change. On failure neither list has been altered, so rebuild can
// still use both.
bool AppListModel::replaceInPlace(std::vector<AppItem>& next, bool figuresKept) {
  if (next.size() != items_.size()) return false;
  for (std::size_t row = 0; row < next.size(); ++row) {
    const auto &was = items_[row], &now = next[row];
    // A browser's split rows are laid out anew each time.
    if (was.split || now.split || was.app.app.id != now.app.app.id || was.processes.size() != now.processes.size())
      return false;
    for (std::size_t child = 0; child < now.processes.size(); ++child)
      if (was.processes[child].pid != now.processes[child].pid) return false;
  }
  std::swap(items_, next);  // `next` now holds the rows as they were
  for (std::size_t row = 0; row < items_.size(); ++row) {
    const auto &was = next[row], &now = items_[row];
    const auto parent = createIndex(static_cast<int>(row), 0, quintptr{0});
    // With changed metric or total the row is announced even if its own data is equal, as its text
    // may differ. The range runs from the first column to the figure column.
    if (!figuresKept || !(was.app == now.app)) emit dataChanged(parent, parent.siblingAtColumn(figureColumn));
    const auto under = static_cast<quintptr>(row + 1);
    for (std::size_t child = 0; child < now.processes.size(); ++child)
      if (!figuresKept || !(was.processes[child] == now.processes[child]) || was.labels[child] != now.labels[child]) {
        const auto index = createIndex(static_cast<int>(child), 0, under);
        emit dataChanged(index, index.siblingAtColumn(figureColumn));
      }
  }
  return true;
}

// Tries the quiet path first. Otherwise rows may have come, gone or moved, and each persistent
// index, such as a selection, is led from its old place to the row that shows the same thing now.
void AppListModel::rebuild(bool figuresKept) {
  auto next = build();
  if (replaceInPlace(next, figuresKept)) return;
  emit layoutAboutToBeChanged();
  // Reads the old rows in items_ and turns an index into a key. An index that no longer fits
  // yields nothing.
  const auto keyOf = [this](const QModelIndex& index) -> std::optional<app_list_model::RowKey> {
    if (!index.isValid()) return std::nullopt;
    if (index.internalId() == 0) {
      if (index.row() >= static_cast<int>(items_.size())) return std::nullopt;
      return app_list_model::RowKey{items_[index.row()].app.app.id, RowKind::app, 0};
    }
    if (index.internalId() > items_.size()) return std::nullopt;
    const auto& parent = items_[index.internalId() - 1];
    int row = index.row();
    if (parent.split) {
      if (row == 0) return app_list_model::RowKey{parent.app.app.id, RowKind::split, 0};
      // Below a split line the first process sits at row 1, so one is taken off to get its place
      // in the list.
      --row;
    }
    if (row >= static_cast<int>(parent.processes.size())) return std::nullopt;
    return app_list_model::RowKey{parent.app.app.id, RowKind::process, parent.processes[row].pid};
  };
  // The way back: looks a key up in the new rows. A row that has gone gives an invalid index,
  // which makes Qt invalidate the persistent one.
  const auto indexIn = [&next, this](const app_list_model::RowKey& key, int column) -> QModelIndex {
    const auto at =
        std::find_if(next.begin(), next.end(), [&](const auto& item) { return item.app.app.id == key.appID; });
    if (at == next.end()) return {};
    const auto row = static_cast<int>(at - next.begin());
    if (key.kind == RowKind::app) return createIndex(row, column, quintptr{0});
    const auto parent = static_cast<quintptr>(row + 1);
    if (key.kind == RowKind::split) return at->split ? createIndex(0, column, parent) : QModelIndex();
    const auto process = std::find_if(at->processes.begin(), at->processes.end(),
                                      [&](const auto& sample) { return sample.pid == key.pid; });
    if (process == at->processes.end()) return {};
    // Adds the split line's row back if the app has one now. A process at place 2 moves from row 2
    // to row 3 when a split appears.
    return createIndex(static_cast<int>(process - at->processes.begin()) + (at->split ? 1 : 0), column, parent);
  };
  QModelIndexList from;
  QModelIndexList to;
  for (const auto& index : persistentIndexList()) {
    from.push_back(index);
    const auto key = keyOf(index);
    to.push_back(key ? indexIn(*key, index.column()) : QModelIndex());
  }
  // The keys had to be read before this line, as it replaces the old rows that keyOf looks at.
  items_ = std::move(next);
  changePersistentIndexList(from, to);
  emit layoutChanged();
}

std::optional<int> AppListModel::appRow(const std::string& appID) const {
  for (std::size_t row = 0; row < items_.size(); ++row)
    if (items_[row].app.app.id == appID) return static_cast<int>(row);
  return std::nullopt;
}

QModelIndex AppListModel::appIndex(const std::string& appID) const {
  const auto row = appRow(appID);
  return row ? index(*row, 0) : QModelIndex();
}

// Gives the app that a row belongs to, for app rows and child rows alike. The pointer is good only
// until the next rebuild.
const AppListModel::AppItem* AppListModel::item(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  const auto row = index.internalId() == 0 ? index.row() : static_cast<int>(index.internalId() - 1);
  if (row < 0 || row >= static_cast<int>(items_.size())) return nullptr;
  return &items_[row];
}

const core::ProcessSample* AppListModel::process(const QModelIndex& index) const {
  if (!index.isValid() || index.internalId() == 0) return nullptr;
  const auto* parent = item(index);
  if (!parent) return nullptr;
  // On a split line this gives -1, so the range check below returns null; data tells the split
  // line by exactly that.
  int row = index.row() - (parent->split ? 1 : 0);
  if (row < 0 || row >= static_cast<int>(parent->processes.size())) return nullptr;
  return &parent->processes[row];
}

void AppListModel::setPulse(std::optional<std::string> appID) {
  if (pulse_ == appID) return;
  const auto before = pulse_;
  pulse_ = std::move(appID);
  // The row that loses the pulse has to be redrawn as well as the one that gains it. Either may be
  // unset or absent from the list.
  for (const auto& id : {before, pulse_})
    if (id)
      if (auto index = appIndex(*id); index.isValid()) emit dataChanged(index, index, {pulseRole});
}

QModelIndex AppListModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= columns || row < 0) return {};
  if (!parent.isValid())
    return row < static_cast<int>(items_.size()) ? createIndex(row, column, quintptr{0}) : QModelIndex();
  // Only app rows have children, so a child row passed as parent gives no index.
  if (parent.internalId() != 0 || parent.row() >= static_cast<int>(items_.size())) return {};
  if (row >= childCount(items_[parent.row()])) return {};
  return createIndex(row, column, static_cast<quintptr>(parent.row() + 1));
}

QModelIndex AppListModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == 0) return {};
  // Undoes the plus 1 of the child's id. Qt expects parents in column 0.
  return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr{0});
}

int AppListModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return static_cast<int>(items_.size());
  if (parent.internalId() != 0 || parent.row() >= static_cast<int>(items_.size())) return 0;
  return childCount(items_[parent.row()]);
}

int AppListModel::columnCount(const QModelIndex&) const { return columns; }

QVariant AppListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) return {};
  switch (section) {
    case nameColumn:
      return QString::fromStdString(uiText("Name"));
    case detailColumn:
      return QString::fromStdString(uiText("Details"));
    case pidColumn:
      return QStringLiteral("PID");
    case figureColumn:
      return QString::fromStdString(core::title(metric_));
    default:
      return {};
  }
}

bool AppListModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

Qt::ItemFlags AppListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The split line is a summary, not something to select.
  if (index.internalId() != 0 && item(index)->split && index.row() == 0) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Finds the owning app and, for a process row, the process; an app row has id 0, and a child
// without a process is the split line. Text for columns other than the name is fetched by calling
// data again with the matching role.
QVariant AppListModel::data(const QModelIndex& index, int role) const {
  const auto* owner = item(index);
  if (!owner) return {};
  const bool isApp = index.internalId() == 0;
  const auto* sample = process(index);
  const auto kind = isApp ? RowKind::app : sample ? RowKind::process : RowKind::split;
  switch (role) {
    case kindRole:
      return static_cast<int>(kind);
    case appIDRole:
      return QString::fromStdString(owner->app.app.id);
    case pidRole:
      return sample ? QVariant(sample->pid) : QVariant();
    case pulseRole:
      return isApp && pulse_ == owner->app.app.id;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      // The list draws one column; the others name each drawn part for a
      // screen reader, under their headers.
      if (index.column() != nameColumn) {
        const int column = index.column();
        // An app row has no single PID and the split line none at all, so both give an empty text.
        if (column == pidColumn) return sample ? QString::number(sample->pid) : QString();
        return data(index.siblingAtColumn(nameColumn), column == detailColumn ? detailRole : figureRole);
      }
      // Names come from outside (a program names itself): isolated as in
      // every other place they are shown, so that an override inside one
      // cannot show it reordered here and in its true order elsewhere.
      if (kind == RowKind::app) return QString::fromStdString(isolatedName(owner->app.app.name));
      if (kind == RowKind::process) return QString::fromStdString(isolatedName(sample->name));
      return {};
    case figureRole:
      if (kind == RowKind::app)
        return QString::fromStdString(AppListRules::rowFigure(owner->app.value(metric_), metric_, total_));
      if (kind == RowKind::process)
        return QString::fromStdString(AppListRules::rowFigure(sample->value(metric_), metric_, total_));
      return {};
    case detailRole:
      if (kind == RowKind::app)
        return QString::fromStdString(
            uiPlural("%lld process", "%lld processes", owner->app.processCount, owner->app.processCount));
      if (kind == RowKind::process) {
        // Takes the split line off the row number to find the label at the same place as the
        // process.
        const auto at = static_cast<std::size_t>(index.row() - (owner->split ? 1 : 0));
        auto label = at < owner->labels.size() ? owner->labels[at] : std::nullopt;
        // A label from the browser split comes first; the general description by process name
        // fills in where there is none.
        if (!label) label = core::SystemProcesses::describe(sample->name);
        return label ? QString::fromStdString(*label) : QString();
      }
      return {};
    default:
      return {};
  }
}

}  // namespace ombrelith::ui
