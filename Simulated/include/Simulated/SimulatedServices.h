#pragma once

// In-memory stand-ins for the services whose live versions touch the system:
// per-app audio, the main history store, the alert-state store, the alert
// deliverer, the notification permission, the process terminator and the
// presenting source. They keep everything in memory, never fail and never
// touch a file, a notification, a process or an audio device. The stateful
// ones serve one call at a time and answer copies, so any thread may use them.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/DeskSample.h"
#include "Core/Analyses/HistoryNote.h"
#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Network/NetworkHistory.h"
#include "Core/Privacy/NotificationEvents.h"
#include "Core/Privacy/PresentingReason.h"
#include "Core/Privacy/SensorChanges.h"
#include "Core/Records/AudioSource.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"

namespace ombrelith::simulated {

class SimulatedAudioSource final : public core::AudioSource {
 public:
  static constexpr const char* builtInSpeakersUID = "BuiltInSpeakerDevice";
  static constexpr const char* airPodsUID = "simulated-airpods-pro";
  // The processes playing sound, in this order.
  static constexpr std::array<std::int32_t, 3> playingPIDs{402, 500, 900};

  // The music player routed to the earphones at 0.8, the streaming player
  // muted at 0.6.
  SimulatedAudioSource();

  std::vector<core::AudioClient> clients() override;
  // Clamped to 0 ... 1 (not a number counts as 0), and unmutes.
  std::expected<void, core::AudioChangeFailure> setVolume(double volume, std::int32_t pid) override;
  std::expected<void, core::AudioChangeFailure> setMuted(bool muted, std::int32_t pid) override;
  std::expected<void, core::AudioChangeFailure> setOutputDevice(const std::optional<std::string>& deviceUID,
                                                                std::int32_t pid) override;
  std::expected<void, core::AudioChangeFailure> reset(std::int32_t pid) override;
  std::expected<std::vector<core::AudioOutputDevice>, core::AudioChangeFailure> outputDevices() override;
  void setEnabled(bool) override {}

  // The stored settings by app id; never holds an untouched one.
  std::map<std::string, core::AudioAppSetting> settings();

 private:
  template <class Change>
  void change(std::int32_t pid, Change&& apply);

  std::mutex mutex_;
  std::map<std::string, core::AudioAppSetting> settings_;
};

// The network and the sensor history both name a requirement
// `changes(from, to)`, with different answers; one class cannot override both,
// so each reaches the store through a hook of its own name.
class SimulatedNetworkHistoryRoute : public core::NetworkHistoryStore {
 public:
  std::expected<std::vector<core::NetworkChange>, core::StoreError> changes(core::Date from, core::Date to) final {
    return networkChanges(from, to);
  }
  virtual std::expected<std::vector<core::NetworkChange>, core::StoreError> networkChanges(core::Date from,
                                                                                           core::Date to) = 0;
};

class SimulatedSensorHistoryRoute : public core::SensorHistoryStore {
 public:
  std::expected<std::vector<core::SensorChange>, core::StoreError> changes(core::Date from, core::Date to) final {
    return sensorChanges(from, to);
  }
  virtual std::expected<std::vector<core::SensorChange>, core::StoreError> sensorChanges(core::Date from,
                                                                                         core::Date to) = 0;
};

// Keeps every recorded snapshot (until erased) and answers over them. The
// window of a range ends at the last snapshot's `at`: the wall clock is never
// read for it, so it works on the simulated timeline.
//
// It also answers the feature stores of the demonstration (desk, network,
// notifications, sensors) from fixed formulas over the asked range, and keeps
// the timeline notes, which start as two demonstration notes placed on the
// day of the first note operation. Saving into the feature stores keeps
// nothing.
class SimulatedHistoryStore : public core::HistoryStore,
                              public core::BatteryHistoryStore,
                              public core::AgentHistoryStore,
                              public core::DeskHistoryStore,
                              public SimulatedNetworkHistoryRoute,
                              public core::NotificationHistoryStore,
                              public SimulatedSensorHistoryRoute,
                              public core::NoteStore {
 public:
  static constexpr std::uint64_t bytesPerSnapshot = 4'096;

  // The clock places the notes, the notification span and the latest sensor
  // change; the calendar gives days and hours.
  explicit SimulatedHistoryStore(core::LocalCalendar calendar = core::LocalCalendar::current(),
                                 const core::WallClock& clock = core::WallClock::system())
      : calendar_(std::move(calendar)), clock_(clock) {}

  std::expected<void, core::StoreError> record(const core::Snapshot& snapshot) override;
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric metric,
                                                                         const std::optional<std::string>& app,
                                                                         core::HistoryRange range) override;
  // Each app's mean over the window's snapshots, counting those it is
  // missing from as 0; largest first.
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(core::Metric metric, core::HistoryRange range,
                                                                       std::int64_t limit) override;
  // The top apps of the same range at 85 %; the period before is not read.
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(core::Metric metric,
                                                                             core::HistoryRange range,
                                                                             std::int64_t limit) override;
  // Each snapshot's value weighted by the whole seconds of its interval.
  std::expected<double, core::StoreError> total(core::Metric metric, core::HistoryRange range) override;
  std::expected<void, core::StoreError> flush() override { return {}; }
  std::uint64_t fileSize() override;
  // Empties the snapshots; the notes stay.
  std::expected<void, core::StoreError> eraseAll() override;
  // Nothing is ever dropped by age.
  void setRetentionDays(std::int64_t) override {}

  // A fixed history ending on the day of the simulated timeline's start.
  std::expected<std::vector<core::BatteryDay>, core::StoreError> batteryDays(std::int64_t days) override;

  std::expected<void, core::StoreError> saveAgentUsage(const std::vector<core::AgentUsage>&) override { return {}; }
  std::expected<void, core::StoreError> mergeAgentUsage(const std::vector<core::AgentUsage>&) override { return {}; }
  // The simulated shifts in the store's calendar.
  std::expected<std::vector<core::AgentUsage>, core::StoreError> agentUsage(core::Date from, core::Date to) override;

  // Desk: a sample every ten minutes over at most the last 30 days of the
  // range; every seventh day since 1970 (UTC days) nothing is plugged in.
  std::expected<void, core::StoreError> saveDeskSample(const core::DeskSample&) override { return {}; }
  std::expected<std::vector<core::DeskSample>, core::StoreError> deskSamples(core::Date from, core::Date to) override;

  // Network: seven fixed changes around the day holding `to`, and a Wi-Fi
  // reading every five minutes over at most the last 7 days of the range.
  std::expected<void, core::StoreError> saveChange(const core::NetworkChange&) override { return {}; }
  std::expected<std::vector<core::NetworkChange>, core::StoreError> networkChanges(core::Date from,
                                                                                   core::Date to) override;
  std::expected<void, core::StoreError> saveWiFiMinute(const core::WiFiReading&) override { return {}; }
  std::expected<std::vector<core::WiFiReading>, core::StoreError> wifiMinutes(core::Date from, core::Date to) override;

  std::expected<void, core::StoreError> saveEvents(const std::vector<core::NotificationEvent>&) override { return {}; }
  std::expected<std::vector<core::NotificationEvent>, core::StoreError> events(core::Date from, core::Date to) override;
  std::expected<std::optional<RecordedSpan>, core::StoreError> recordedSpan() override;

  std::expected<void, core::StoreError> saveChanges(const std::vector<core::SensorChange>&) override { return {}; }
  std::expected<std::vector<core::SensorChange>, core::StoreError> sensorChanges(core::Date from,
                                                                                 core::Date to) override;
  std::expected<std::optional<core::SensorChange>, core::StoreError> latest() override;

  std::expected<void, core::StoreError> save(const core::HistoryNote& note) override;
  std::expected<void, core::StoreError> remove(const core::UUID& id) override;
  std::expected<std::vector<core::HistoryNote>, core::StoreError> notes(core::Date from, core::Date to) override;

  // A snapshot's figure of a per-app metric for one app id (0 when the app
  // is missing) or, without one, summed over every app; 0 for the
  // whole-machine metrics, which the simulated apps do not carry.
  static double value(const core::Snapshot& snapshot, core::Metric metric, const std::optional<std::string>& app);

 protected:
  const core::LocalCalendar& calendar() const { return calendar_; }

 private:
  std::vector<const core::Snapshot*> window(core::HistoryRange range) const;
  std::vector<core::AppTotal> means(core::Metric metric, core::HistoryRange range, std::int64_t limit) const;
  std::map<core::UUID, core::HistoryNote>& ensureNotes();  // under mutex_

  mutable std::mutex mutex_;
  const core::LocalCalendar calendar_;
  const core::WallClock& clock_;
  std::vector<core::Snapshot> snapshots_;
  std::optional<std::map<core::UUID, core::HistoryNote>> savedNotes_;
};

class SimulatedAlertStateStore final : public core::AlertStateStore {
 public:
  std::expected<core::AlertState, core::StoreError> loadState() override;
  std::expected<void, core::StoreError> saveState(const core::AlertState& state) override;
  // Latest first; equal times keep their recording order.
  std::expected<std::vector<core::Alert>, core::StoreError> recentAlerts(std::int64_t limit) override;
  std::expected<void, core::StoreError> recordAlert(const core::Alert& alert) override;

 private:
  std::mutex mutex_;
  core::AlertState state_;
  std::vector<core::Alert> alerts_;
};

// Collects the alerts; nothing is shown.
class SimulatedAlertDeliverer final : public core::AlertDeliverer {
 public:
  std::expected<void, core::DeliveryError> deliver(const core::Alert& alert) override;
  std::vector<core::Alert> delivered();

 private:
  std::mutex mutex_;
  std::vector<core::Alert> delivered_;
};

class SimulatedNotificationPermission final : public core::NotificationPermissionSource {
 public:
  explicit SimulatedNotificationPermission(core::NotificationPermission value) : value_(value) {}
  core::NotificationPermission permission() override { return value_; }

 private:
  const core::NotificationPermission value_;
};

// Records the requests and reports every targeted process as ended; no
// signal is sent.
class SimulatedProcessTerminator final : public core::ProcessTerminator {
 public:
  std::expected<core::TerminationResult, core::TerminationError> terminate(
      const core::ConfirmedTermination& request) override;
  std::vector<core::ConfirmedTermination> requests();

 private:
  std::mutex mutex_;
  std::vector<core::ConfirmedTermination> requests_;
};

class SimulatedPresenting final : public core::PresentingSource {
 public:
  explicit SimulatedPresenting(std::optional<core::PresentingReason> reason) : reason_(reason) {}
  std::optional<core::PresentingReason> reason() override { return reason_; }

 private:
  const std::optional<core::PresentingReason> reason_;
};

}  // namespace ombrelith::simulated
