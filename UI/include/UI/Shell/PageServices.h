#pragma once

// What a page may use of the app besides its own models: the navigation,
// where blocking work runs, the toast, the recorded history with the
// generation that tells its readers to reload, and the sources that cards
// read on demand. The hub owns the one instance and pages hold it in place
// of the hub, so a page reaches neither the other pages' models nor the
// switching of sources and stores.

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Core/Reports/UsageReport.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

class PageServices : public QObject {
  Q_OBJECT

 public:
  using Runner = AppServices::Runner;
  using OnDemandSources = AppServices::OnDemandSources;

  explicit PageServices(AppServices& hub, QObject* parent = nullptr);

  AppNavigation& navigation() const { return hub_.navigation(); }
  // Where blocking store and source calls run.
  const Runner& runner() const { return hub_.runner(); }
  // The same, ahead of what the runner has queued (the History page's strips).
  const Runner& firstRunner() const { return hub_.firstRunner(); }
  void showToast(const std::string& text) const { hub_.showToast(text); }
  // The running pipeline's history store; none before one is installed.
  const std::shared_ptr<core::HistoryStore>& history() const { return hub_.history(); }
  std::int64_t historyGeneration() const { return hub_.historyGeneration(); }
  // The one comparison of two days (the day timeline opens it).
  CompareModel& compare() const { return hub_.compare(); }
  // The one next-computer report and the live figures its banner reads.
  NextMacModel& nextMac() const { return hub_.nextMac(); }
  LiveMetrics& metrics() const { return hub_.metrics(); }
  // The running pipeline's alert log (a day's story reads its alerts).
  const std::shared_ptr<core::AlertStateStore>& alertLog() const { return hub_.alertLog(); }
  const OnDemandSources& sources() const { return std::as_const(hub_).sources(); }
  // The build and test times the History page and the developer tools share.
  BuildsModel& builds() const { return hub_.builds(); }
  // The one record of the notifications apps sent (the History page's card).
  NotificationsModel& notifications() const { return hub_.notifications(); }
  // Saves the usage report of the last week or month as a PDF through the
  // hub's one report flow (asked where; dropped while one is preparing).
  void saveUsageReport(core::UsageReport::Period period) const;
  // The update impacts and the comparison of two computers, one each per run.
  UpdatesModel& updates() const { return hub_.updates(); }
  CompareMacsModel& compareMacs() const { return hub_.compareMacs(); }
  // The history file's own troubles, which the History page's banner shows.
  HistoryHealthModel& historyHealth() const { return hub_.historyHealth(); }

 signals:
  // History readers reload: a new store, or new history in the old one.
  void historyGenerationChanged();

 private:
  AppServices& hub_;
};

}  // namespace ombrelith::ui
