#pragma once

// The interface's one services hub: it owns the navigation, the
// confirm-then-terminate flow with its terminators, the history store and
// alert log of the running pipeline, the recent alerts, the history
// generation that history cards watch, the toast, the alert settings, the
// notification permission and the app's controls. The app model creates it
// once over simulated stand-ins and hands it live or simulated sources at
// every start of its services.
//
// Store and source calls block, so the hub makes them through its runner
// (the global thread pool) and applies the answers on the interface thread.

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Records/Alert.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertSettings.h"
#include "Core/Rules/AlertState.h"
#include "Core/Slowdown/MacReport.h"
#include "UI/AppControls.h"
#include "UI/ConfirmedAction.h"
#include "UI/Navigation.h"
#include "UI/WhatsNewModel.h"

namespace ombrelith::core {
class Preferences;
class AudioSource;
class DriveHealthSource;
class ProcessArgumentReading;
class SleepBlockerSource;
class CrashReportSource;
class SoftwareUpdateSource;
class InstalledSoftwareSource;
class LocalDatabaseSource;
class ProjectGlanceSource;
class RemoteSessionSource;
class SecuritySource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppServices : public QObject {
  Q_OBJECT

 public:
  static constexpr std::int64_t recentAlertLimit = 100;
  static constexpr std::chrono::milliseconds toastDuration{5000};
  static constexpr std::chrono::seconds macReportsMaxAge{300};
  static constexpr std::chrono::seconds macReportsSpan{2'592'000};  // 30 days

  using Runner = ConfirmedAction::Runner;

  // The sources that cards and sheets call on demand. The app model hands in
  // live or simulated ones at each start of its services; setting one only
  // stores it. Until one is given the member is empty and its readers show
  // that nothing is loaded.
  struct OnDemandSources {
    std::shared_ptr<core::AudioSource> audio;
    std::shared_ptr<core::DriveHealthSource> driveHealth;
    std::shared_ptr<core::ProcessArgumentReading> processArguments;
    std::shared_ptr<core::SleepBlockerSource> sleepBlockers;
    std::shared_ptr<core::CrashReportSource> crashReports;
    std::shared_ptr<core::SoftwareUpdateSource> softwareUpdates;
    std::shared_ptr<core::InstalledSoftwareSource> software;
    std::shared_ptr<core::LocalDatabaseSource> localDatabases;
    std::shared_ptr<core::ProjectGlanceSource> projectGlance;
    std::shared_ptr<core::RemoteSessionSource> remoteSessions;
    std::shared_ptr<core::SecuritySource> security;
  };

  AppServices(std::shared_ptr<core::HistoryStore> history, std::shared_ptr<core::AlertStateStore> alertLog,
              core::AlertSettings alertSettings, std::shared_ptr<core::ProcessTerminator> projectTerminator,
              std::shared_ptr<docker::ContainerTerminator> containerTerminator,
              std::function<void(const core::AlertSettings&)> onAlertSettingsChange, QObject* parent = nullptr);

  // Where blocking store and source calls run (also for the flow).
  void setRunner(Runner runner);

  AppNavigation& navigation() { return navigation_; }
  ConfirmedAction& confirmedAction() { return confirmedAction_; }
  WhatsNewModel& whatsNew() { return *whatsNew_; }

  // Ends apps, processes and process groups; containers go to the container
  // terminator. Both can be replaced; a waiting confirmation is dropped.
  void useProjectTerminator(std::shared_ptr<core::ProcessTerminator> terminator);
  void useContainerTerminator(std::shared_ptr<docker::ContainerTerminator> terminator);

  const std::shared_ptr<core::HistoryStore>& history() const { return history_; }
  const std::shared_ptr<core::AlertStateStore>& alertLog() const { return alertLog_; }
  // Installs a new pipeline's stores, empties the recent alerts and bumps
  // the history generation.
  void replaceStores(std::shared_ptr<core::HistoryStore> history, std::shared_ptr<core::AlertStateStore> alertLog);

  const std::vector<core::Alert>& recentAlerts() const { return recentAlerts_; }
  // Replaces the list with the newest alerts of the log; empty when it fails.
  void reloadRecentAlerts();
  // Puts a fired alert first, keeping at most the number a reload keeps.
  void addRecentAlert(core::Alert alert);

  std::int64_t historyGeneration() const { return historyGeneration_; }
  void bumpHistoryGeneration();

  const std::optional<std::string>& toast() const { return toast_; }
  // Shows the text for 5 seconds; a newer toast replaces it at once.
  void showToast(const std::string& text);

  const core::AlertSettings& alertSettings() const { return alertSettings_; }
  // An equal value changes nothing; another is stored and reported.
  void setAlertSettings(core::AlertSettings settings);
  void setAlertsMuted(bool muted, const std::string& appID);

  core::NotificationPermission notificationPermission() const { return notificationPermission_; }
  void setNotificationPermissionSource(std::shared_ptr<core::NotificationPermissionSource> source);
  void refreshNotificationPermission();

  // The diagnostic reports of the last `days` days, read from the source at
  // most once every 300 seconds (always 30 days back) and answered on the
  // interface thread.
  void setMacReportSource(std::shared_ptr<core::MacReportSource> source);
  void macReports(double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer);

  const AppControls& controls() const { return controls_; }
  void setControls(AppControls controls) { controls_ = std::move(controls); }

  core::Date launchedAt() const { return launchedAt_; }

  OnDemandSources& sources() { return sources_; }
  const OnDemandSources& sources() const { return sources_; }

  // The start-up step: restores the navigation and offers the notes of a new
  // version. Not called in screenshot and demonstration-tour runs.
  void restore(core::Preferences& store, const std::string& currentVersion,
               const std::filesystem::path& releases = WhatsNewModel::installedReleasesFolder());

 signals:
  void historyChanged();
  void alertLogChanged();
  void recentAlertsChanged();
  void historyGenerationChanged();
  void toastChanged();
  void alertSettingsChanged();
  void notificationPermissionChanged();
  void whatsNewChanged();

 private:
  void setRecentAlerts(std::vector<core::Alert> alerts);
  void setToast(std::optional<std::string> text);
  void rebuildTerminator();

  struct MacReportsCache {
    core::Date at;
    std::vector<core::MacReport> reports;
  };

  AppNavigation navigation_;
  std::unique_ptr<WhatsNewModel> whatsNew_;
  std::shared_ptr<core::ProcessTerminator> projectTerminator_;
  std::shared_ptr<docker::ContainerTerminator> containerTerminator_;
  ConfirmedAction confirmedAction_;
  std::shared_ptr<core::HistoryStore> history_;
  std::shared_ptr<core::AlertStateStore> alertLog_;
  std::vector<core::Alert> recentAlerts_;
  std::optional<std::string> toast_;
  QTimer toastTimer_;
  std::int64_t historyGeneration_ = 0;
  core::AlertSettings alertSettings_;
  std::function<void(const core::AlertSettings&)> onAlertSettingsChange_;
  std::shared_ptr<core::NotificationPermissionSource> notificationPermissionSource_;
  core::NotificationPermission notificationPermission_ = core::NotificationPermission::allowed;
  std::shared_ptr<core::MacReportSource> macReportSource_;
  std::optional<MacReportsCache> macReportsCache_;
  std::uint64_t alertLoad_ = 0;  // the newest reload; older answers are dropped
  AppControls controls_;
  core::Date launchedAt_;
  OnDemandSources sources_;
  Runner runner_;
};

}  // namespace ombrelith::ui
