#pragma once

// The app list's tree: one row per app of the latest sample, and under an
// open app its browser split line and its processes. Each refresh updates
// the rows in place (as one layout change that carries every persistent
// index to the row of the same app, split or pid), so the view keeps its
// open rows, selection and scroll position across the three-second refresh.

#include <QAbstractItemModel>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UI/Shared/Apps/AppListRules.h"

namespace ombrelith::ui {

class AppListModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum class RowKind { app, split, process };
  enum Role {
    kindRole = Qt::UserRole + 1,  // RowKind as int
    appIDRole,                    // the app id of the row (or of its app)
    pidRole,                      // a process row's pid
    figureRole,                   // the figure text
    detailRole,                   // "3 processes", a process's kind label
    pulseRole,                    // true while the app row is tinted
  };

  struct AppItem {
    core::AppAggregate app;
    std::optional<BrowserSplit> split;  // only for an open row
    std::vector<core::ProcessSample> processes;
    std::vector<std::optional<std::string>> labels;  // per process
  };

  // `reader` reads browser arguments (the hub's, or the simulated one).
  explicit AppListModel(std::shared_ptr<core::ProcessArgumentReading> reader, QObject* parent = nullptr);

  // New data, metric or search: the rows are rebuilt in place. A changed
  // search forgets the rows closed during the last one.
  void update(std::vector<core::AppAggregate> apps, ProcessesByApp processesByApp, core::Metric metric,
              const std::string& search);
  void setReader(std::shared_ptr<core::ProcessArgumentReading> reader);

  const std::optional<AppListMatch>& match() const { return match_; }
  const std::optional<double>& total() const { return total_; }
  const std::vector<AppItem>& items() const { return items_; }
  const std::vector<core::AppAggregate>& apps() const { return apps_; }
  const ProcessesByApp& processesByApp() const { return processesByApp_; }
  core::Metric metric() const { return metric_; }
  const std::string& search() const { return search_; }
  bool searchIsActive() const { return match_.has_value(); }
  AppListOpenRows& openRows() { return openRows_; }
  ProcessArgumentsCache& argumentsCache() { return cache_; }

  bool isExpanded(const std::string& appID) const { return openRows_.isExpanded(appID, match_); }
  // Opens or closes a row as the user does: the rows are rebuilt (an opened
  // browser gets its split line).
  void setExpanded(bool open, const std::string& appID);

  std::optional<int> appRow(const std::string& appID) const;
  QModelIndex appIndex(const std::string& appID) const;
  const AppItem* item(const QModelIndex& index) const;
  const core::ProcessSample* process(const QModelIndex& index) const;

  void setPulse(std::optional<std::string> appID);
  const std::optional<std::string>& pulse() const { return pulse_; }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  // The list draws column 0 alone; every column (name, details, pid, the
  // figure) is in the model under its header for a screen reader.
  enum Column { nameColumn, detailColumn, pidColumn, figureColumn };
  static constexpr int columns = 4;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // `figuresKept`: the metric, search and total are those of the rows shown,
  // so a row whose own content is unchanged reads the same.
  void rebuild(bool figuresKept = false);
  // With the same rows in the same places, only the rows whose content
  // changed are announced (and repainted); false when the rows moved.
  bool replaceInPlace(std::vector<AppItem>& next, bool figuresKept);
  std::vector<AppItem> build() const;
  int childCount(const AppItem& item) const;

  std::shared_ptr<core::ProcessArgumentReading> reader_;
  std::vector<core::AppAggregate> apps_;
  ProcessesByApp processesByApp_;
  core::Metric metric_ = core::Metric::cpu;
  std::string search_;
  bool hasSearch_ = false;
  std::optional<AppListMatch> match_;
  std::optional<double> total_;
  AppListOpenRows openRows_;
  mutable ProcessArgumentsCache cache_;
  std::vector<AppItem> items_;
  std::optional<std::string> pulse_;
};

}  // namespace ombrelith::ui
