#pragma once

// What a page may use of the app besides its own models: the navigation,
// where blocking work runs, the toast, the recorded history with the
// generation that tells its readers to reload, and the sources that cards
// read on demand. The hub fills the one instance with references to what it
// owns and hooks into itself, so a page reaches neither the other pages'
// models nor the switching of sources and stores.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Core/Reports/UsageReport.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/Required.h"
#include "UI/Shared/Pages/OnDemandSources.h"

namespace ombrelith::core {
class AlertStateStore;
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppNavigation;
class BuildsModel;
class CompareMacsModel;
class CompareModel;
class HistoryHealthModel;
class LiveMetrics;
class NextMacModel;
class NotificationsModel;
class UpdatesModel;

class PageServices : public QObject {
  Q_OBJECT

 public:
  using Runner = ConfirmedAction::Runner;

  // Everything is set by whoever owns the models; the references must
  // outlive these services.
  struct Hooks {
    AppNavigation& navigation;
    const Runner& runner;
    const Runner& firstRunner;
    Required<std::function<void(const std::string& text)>> showToast;
    Required<std::function<const std::shared_ptr<core::HistoryStore>&()>> history;
    Required<std::function<std::int64_t()>> historyGeneration;
    Required<std::function<const std::shared_ptr<core::AlertStateStore>&()>> alertLog;
    const OnDemandSources& sources;
    CompareModel& compare;
    NextMacModel& nextMac;
    LiveMetrics& metrics;
    BuildsModel& builds;
    NotificationsModel& notifications;
    UpdatesModel& updates;
    CompareMacsModel& compareMacs;
    HistoryHealthModel& historyHealth;
    Required<std::function<void(core::UsageReport::Period period)>> saveUsageReport;
  };

  explicit PageServices(Hooks hooks, QObject* parent = nullptr);

  AppNavigation& navigation() const { return hooks_.navigation; }
  // Where blocking store and source calls run.
  const Runner& runner() const { return hooks_.runner; }
  // The same, ahead of what the runner has queued (the History page's strips).
  const Runner& firstRunner() const { return hooks_.firstRunner; }
  void showToast(const std::string& text) const { hooks_.showToast(text); }
  // The running pipeline's history store; none before one is installed.
  const std::shared_ptr<core::HistoryStore>& history() const { return hooks_.history(); }
  std::int64_t historyGeneration() const { return hooks_.historyGeneration(); }
  // The one comparison of two days (the day timeline opens it).
  CompareModel& compare() const { return hooks_.compare; }
  // The one next-computer report and the live figures its banner reads.
  NextMacModel& nextMac() const { return hooks_.nextMac; }
  LiveMetrics& metrics() const { return hooks_.metrics; }
  // The running pipeline's alert log (a day's story reads its alerts).
  const std::shared_ptr<core::AlertStateStore>& alertLog() const { return hooks_.alertLog(); }
  const OnDemandSources& sources() const { return hooks_.sources; }
  // The build and test times the History page and the developer tools share.
  BuildsModel& builds() const { return hooks_.builds; }
  // The one record of the notifications apps sent (the History page's card).
  NotificationsModel& notifications() const { return hooks_.notifications; }
  // Saves the usage report of the last week or month as a PDF through the
  // app's one report flow (asked where; dropped while one is preparing).
  void saveUsageReport(core::UsageReport::Period period) const { hooks_.saveUsageReport(period); }
  // The update impacts and the comparison of two computers, one each per run.
  UpdatesModel& updates() const { return hooks_.updates; }
  CompareMacsModel& compareMacs() const { return hooks_.compareMacs; }
  // The history file's own troubles, which the History page's banner shows.
  HistoryHealthModel& historyHealth() const { return hooks_.historyHealth; }
  // Whether the desktop tells which app is in front, so that time in use is
  // recorded: not in a Wayland session whose compositor keeps it to itself
  // (GNOME without an extension). The owner sets it once it knows.
  bool desktopTellsFrontmost() const { return desktopTellsFrontmost_; }
  void setDesktopTellsFrontmost(bool tells);

 signals:
  // History readers reload: a new store, or new history in the old one. The
  // owner emits it.
  void historyGenerationChanged();
  void desktopTellsFrontmostChanged();

 private:
  Hooks hooks_;
  bool desktopTellsFrontmost_ = true;
};

}  // namespace ombrelith::ui
