#pragma once

// The tray window's tab pages: the overview (rows and sections in the
// user's stored layout, edited from their context menus) and one compact
// page per metric tab (headline, four secondary figures and the top apps).
// Both follow the live model's snapshots and the stored preferences.

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/MenuBar/MenuBarTabs.h"

namespace ombrelith::ui {

class AppServices;
class ReorderableStackBase;

class CompactOverviewView : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    std::function<void(CompactTab)> select;
    std::function<void()> edit;
    // The compact today card; none leaves the section out.
    std::function<QWidget*()> todayCard;
  };

  CompactOverviewView(AppServices& services, core::Preferences& preferences, Actions actions, ColorScheme scheme,
                      QWidget* parent = nullptr);
  ~CompactOverviewView() override;

  // The rows shown now, in order (empty before the first snapshot).
  const std::vector<std::pair<OverviewRow, std::string>>& shownRows() const { return shown_; }
  // The figures card's rows, which the user reorders by dragging; none
  // while the card is not shown.
  ReorderableStackBase* figuresStack() const;
  // What the context menus do.
  void hideRow(OverviewRow row);
  void moveRowToTop(OverviewRow row);
  // A row dragged to `index` among the other displayed rows (the figures
  // card's drag reports this).
  void moveRow(OverviewRow row, std::size_t index, const std::vector<OverviewRow>& displayed);
  void moveSection(CompactSection section, int offset);
  void hideSection(CompactSection section);

 private:
  void rebuild();
  QWidget* overviewRowView(OverviewRow row);

  AppServices& services_;
  core::Preferences& preferences_;
  Actions actions_;
  ColorScheme scheme_;
  core::Preferences::Subscription subscription_;
  std::vector<std::pair<OverviewRow, std::string>> shown_;
  QPointer<ReorderableStackBase> figuresStack_;
  bool rebuildPending_ = false;
};

class CompactMetricView : public QWidget {
  Q_OBJECT

 public:
  CompactMetricView(MetricTab tab, AppServices& services, core::Preferences& preferences, ColorScheme scheme,
                    QWidget* parent = nullptr);
  ~CompactMetricView() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();

  MetricTab tab_;
  AppServices& services_;
  core::Preferences& preferences_;
  ColorScheme scheme_;
};

}  // namespace ombrelith::ui
