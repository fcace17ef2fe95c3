#pragma once

// The Alerts pane of the settings window: every alert rule with its switch,
// threshold, "For" window and summary; restoring the default rules; the
// daily and weekly summaries; the repeat interval, the app in front, holding
// alerts while presenting and quiet hours; and the muted apps. It keeps no
// settings of its own: the rules go to the hub's alert settings (which the
// app stores and hands to the alert engine), the summaries and the hold
// choice to the preferences, each at once.

#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/AlertRule.h"
#include "UI/Pages/Settings/SettingsServices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;
class QPushButton;

namespace ombrelith::ui {

class MutedAppsSection;

class AlertSettingsPane : public QWidget {
  Q_OBJECT

 public:
  struct RuleControls {
    QCheckBox* on = nullptr;
    QComboBox* threshold = nullptr;  // none for the four rules without a figure
    QComboBox* window = nullptr;     // the per-app rules only
    QLabel* summary = nullptr;
  };

  // The calendar gives the weekday names, the first weekday and the hours'
  // zone; the locale the hour labels and figures (empty: the current one).
  AlertSettingsPane(SettingsServices services, core::LocalCalendar calendar = core::LocalCalendar::current(),
                    std::string locale = {}, QWidget* parent = nullptr);
  ~AlertSettingsPane() override;

  // Asks before the rules go back to their defaults; replaceable in tests.
  std::function<bool()> confirmRestore;
  void askToRestoreDefaults();

  const RuleControls& rule(core::AlertRule rule) const { return rules_.at(rule); }
  QWidget* notice() const { return notice_; }
  QCheckBox* dailySummary() const { return daily_; }
  QCheckBox* weeklySummary() const { return weekly_; }
  QComboBox* weeklyDayPicker() const { return day_; }
  QComboBox* cooldownPicker() const { return cooldown_; }
  QCheckBox* frontmostToggle() const { return frontmost_; }
  QCheckBox* holdToggle() const { return hold_; }
  QCheckBox* quietToggle() const { return quiet_; }
  QComboBox* fromPicker() const { return from_; }
  QComboBox* untilPicker() const { return until_; }
  QLabel* sameHourNote() const { return sameHour_; }
  MutedAppsSection* muted() const { return muted_; }

  // Shows the hub's alert settings and the stored preferences as they are.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildRule(QVBoxLayout& column, core::AlertRule rule);
  void refreshRule(core::AlertRule rule);

  SettingsServices services_;
  core::LocalCalendar calendar_;
  std::string locale_;
  std::map<core::AlertRule, RuleControls> rules_;
  QWidget* notice_ = nullptr;
  QCheckBox* daily_ = nullptr;
  QCheckBox* weekly_ = nullptr;
  QComboBox* day_ = nullptr;
  QComboBox* cooldown_ = nullptr;
  QCheckBox* frontmost_ = nullptr;
  QCheckBox* hold_ = nullptr;
  QCheckBox* quiet_ = nullptr;
  QWidget* quietRows_ = nullptr;
  QComboBox* from_ = nullptr;
  QComboBox* until_ = nullptr;
  QLabel* sameHour_ = nullptr;
  MutedAppsSection* muted_ = nullptr;
  std::vector<core::Preferences::Subscription> subscriptions_;
};

}  // namespace ombrelith::ui
