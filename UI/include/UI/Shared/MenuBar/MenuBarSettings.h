#pragma once

// The settings pane of the tray item: the item's look with a live preview,
// the look's own settings, the overview rows of the tray window and its
// sections. Every control writes its preference at once; the tray item and
// the window read the same keys and follow.

#include <QWidget>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/MenuBar/MenuBarIcon.h"
#include "UI/Shared/MenuBar/MenuBarTabs.h"

class QLabel;
class QVBoxLayout;

namespace ombrelith::ui {

class LiveMetrics;

// The pane's choices as read from and written to the preferences.
class MenuBarSettingsModel {
 public:
  explicit MenuBarSettingsModel(core::Preferences& preferences) : preferences_(preferences) {}

  MenuBarConfiguration configuration() const { return MenuBarConfiguration::stored(preferences_); }
  void setMode(MenuBarMode mode);
  void setMetric(MenuBarMetric metric);
  void setShowsGlyph(bool on);
  void setGraphShowsValue(bool on);

  // The metrics each look offers: battery only with a battery, except in
  // the graph look, which has no temperature.
  static std::vector<MenuBarMetric> figureMetrics(bool hasBattery);
  static std::vector<MenuBarMetric> graphMetrics();
  // The graph picker shows a stored temperature as the processor.
  MenuBarMetric graphSelection() const;

  // Stacked toggles: on adds, off removes, in declaration order; the last
  // one stays and a fifth is not added.
  void toggleStacked(MenuBarMetric metric, bool on);
  bool stackedToggleEnabled(MenuBarMetric metric) const;

  // The overview rows in stored order with whether each is shown; the
  // battery row only with a battery.
  std::vector<std::pair<OverviewRow, bool>> rows(bool hasBattery) const;
  void setRowShown(OverviewRow row, bool shown);
  void moveRow(OverviewRow row, int offset);
  std::vector<std::pair<CompactSection, bool>> sections() const;
  void setSectionShown(CompactSection section, bool shown);
  void moveSection(CompactSection section, int offset);
  // "Back to the Defaults" shows while the stored layout differs from the
  // default; it leaves the hidden rows alone.
  bool showsReset() const;
  void resetLayout();

 private:
  CompactLayout layout() const;
  void store(const CompactLayout& layout);
  std::set<OverviewRow> hiddenRows() const;

  core::Preferences& preferences_;
};

class MenuBarSettingsPane : public QWidget {
  Q_OBJECT

 public:
  MenuBarSettingsPane(LiveMetrics& metrics, core::Preferences& preferences, ColorScheme scheme = desktopColorScheme(),
                      QWidget* parent = nullptr);
  ~MenuBarSettingsPane() override;

  MenuBarSettingsModel& model() { return model_; }
  // The preview's picture as drawn last.
  const QImage& preview() const { return preview_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();
  void redrawPreview();

  LiveMetrics& metrics_;
  core::Preferences& preferences_;
  MenuBarSettingsModel model_;
  ColorScheme scheme_;
  core::Preferences::Subscription subscription_;
  QVBoxLayout* form_ = nullptr;
  QLabel* previewLabel_ = nullptr;
  QImage preview_;
};

}  // namespace ombrelith::ui
