#pragma once

// The history database: one SQLite file (or, as a fallback, a private
// in-memory database) holding every minute, quarter-hour and hour of figures
// per app and for the whole machine, and the event tables the recorders fill.
// It answers every store protocol over recorded history.
//
// Operations block until they are done; the owner calls them on the sampling
// executor, so recording, queries and alert-state writes never overlap. A
// lock guards the connection all the same, because the CSV export runs on
// its caller's thread.
//
// Reads of a file are answered on read-only connections of their own (a few,
// opened when first needed), so a page loading a year of history holds
// neither the writing connection nor its lock: recording goes on meanwhile,
// as the log's readers never block its writer. Each read sees every write
// committed before it began.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Core/Analyses/AppLaunchTimes.h"
#include "Core/Analyses/BusiestHours.h"
#include "Core/Analyses/DeskSample.h"
#include "Core/Analyses/HistoryNote.h"
#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Developer/BuildHistoryStore.h"
#include "Core/Devices/ChargerTally.h"
#include "Core/Devices/ChargerUse.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/HeldFiles.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Paths.h"
#include "Core/Network/NetworkHistory.h"
#include "Core/Privacy/NotificationEvents.h"
#include "Core/Privacy/SensorChanges.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/RecordedApps.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"
#include "History/HistorySchema.h"
#include "History/MinuteAccumulator.h"

namespace ombrelith::history {

// The store's clock. The demonstration mode passes the simulated timeline's
// clock, so the age of rows is measured on the same time as their dates.
using HistoryClock = std::function<core::Date()>;

// Network and sensor stores both name their range read `changes`; these
// give each its own name inside the history store.
class NetworkHistoryBridge : public core::NetworkHistoryStore {
 public:
  std::expected<std::vector<core::NetworkChange>, core::StoreError> changes(core::Date from, core::Date to) final {
    return networkChanges(from, to);
  }
  virtual std::expected<std::vector<core::NetworkChange>, core::StoreError> networkChanges(core::Date from,
                                                                                           core::Date to) = 0;
};

class SensorHistoryBridge : public core::SensorHistoryStore {
 public:
  std::expected<std::vector<core::SensorChange>, core::StoreError> changes(core::Date from, core::Date to) final {
    return sensorChanges(from, to);
  }
  virtual std::expected<std::vector<core::SensorChange>, core::StoreError> sensorChanges(core::Date from,
                                                                                         core::Date to) = 0;
};

// What happened to the history file that the user must be told about; the
// store reports each once.
struct HistoryNotice {
  enum class Kind {
    // The file was found damaged: it was moved aside to `keptCopy` and a
    // fresh one took its place, so recording goes on.
    damaged,
    // A write failed for want of space: what is recorded meanwhile is lost.
    diskFull,
    // A minute was written again after the disk was full.
    resumed,
    // The file was written by a newer version of the app, which this one
    // cannot record into: it was moved, untouched, to `keptCopy` and a
    // fresh one took its place.
    newerVersion,
    // The file cannot be opened (`reason` says why): what is recorded
    // meanwhile stays in memory and is lost; it is tried again each minute.
    unavailable,
    // A minute was written again after the file could not be opened.
    reopened,
    // The file was found damaged once more after `mostReplacements`
    // replacements: it is left as it is and recording goes on in memory
    // for the rest of the run.
    keepsGettingDamaged,
  };
  Kind kind = Kind::damaged;
  core::Date at;
  std::filesystem::path keptCopy;  // for `damaged` and `newerVersion`
  std::string reason;              // for `unavailable`: the failure's own words

  friend bool operator==(const HistoryNotice&, const HistoryNotice&) = default;
};

// Today's battery figures not yet written.
struct BatteryAccumulator {
  std::int64_t day = 0;  // the start of the local day, seconds since 1970
  std::optional<double> maxCapacity;
  std::optional<std::int64_t> cycles;
  double unsavedSeconds = 0;
  friend bool operator==(const BatteryAccumulator&, const BatteryAccumulator&) = default;
};

class SQLiteHistoryStore final : public core::HistoryStore,
                                 public core::DailyHistoryStore,
                                 public core::AlertStateStore,
                                 public core::BatteryHistoryStore,
                                 public core::BatteryUseStore,
                                 public core::ChargerHistoryStore,
                                 public core::DeviceBatteryStore,
                                 public core::HourRhythmStore,
                                 public core::FocusStore,
                                 public core::AppLaunchStore,
                                 public core::PowerEventStore,
                                 public NetworkHistoryBridge,
                                 public SensorHistoryBridge,
                                 public core::NotificationHistoryStore,
                                 public core::DeskHistoryStore,
                                 public core::AgentHistoryStore,
                                 public core::BuildHistoryStore,
                                 public core::NoteStore,
                                 public core::RecordedAppsStore,
                                 public core::HistoryExporting {
 public:
  using Result = std::expected<std::unique_ptr<SQLiteHistoryStore>, core::StoreError>;

  static constexpr std::int64_t defaultRetentionDays = 365;

  // "history.sqlite" in the data folder's "Ombrelith". Naming it creates
  // nothing: a reader that only looks (readOnly) leaves no folder behind.
  static std::expected<std::filesystem::path, core::StoreError> defaultFileURL(
      const core::EnvironmentLookup& env = core::processEnvironment());

  // Opens the file (or, without one, a private in-memory database) and runs
  // the migrations it lacks; a file written by a newer version (one that
  // has applied migrations this version does not know) is refused, never
  // migrated or written. The file and its folder are private to the
  // user: created 0600 and 0700, and narrowed to that when an earlier
  // version left them open to others. Retention below 1 day counts as 1.
  static Result create(const std::optional<std::filesystem::path>& file, std::int64_t retentionDays, HistoryClock now,
                       core::LocalCalendar calendar = core::LocalCalendar::current());

  // create() for the app's file after an integrity check of it, and when
  // the file is damaged (SQLite's primary code 11 or 26, or a failed check)
  // it is moved aside and a fresh one opened once more; the store then
  // holds a `damaged` notice. A file of a newer version is kept the same
  // way, untouched, under a "-newer-" name, with a `newerVersion` notice.
  static Result open(const std::filesystem::path& file, std::int64_t retentionDays, HistoryClock now,
                     core::LocalCalendar calendar = core::LocalCalendar::current());

  // open() for the app's recording, which never fails for want of the file:
  // when it cannot be opened, the store records into memory and holds an
  // `unavailable` notice (`diskFull` when the disk is full), tries the file
  // again as each minute is written, and once a minute goes into it holds a
  // `reopened` (`resumed`) notice. Fails only when not even memory serves.
  static Result openOrWait(const std::filesystem::path& file, std::int64_t retentionDays, HistoryClock now,
                           core::LocalCalendar calendar = core::LocalCalendar::current());

  // Moves the database and its "-wal" and "-shm" companions to
  // "<name>-<label>-<local yyyy-MM-ddTHHmmss>.<extension><suffix>" beside it,
  // the label "damaged" unless given; when a copy of that name is there
  // already, "-2", "-3"... follows the stamp, so no earlier copy is ever
  // replaced. The database's new path.
  static std::expected<std::filesystem::path, core::StoreError> moveAside(const std::filesystem::path& file,
                                                                          core::Date now,
                                                                          const core::LocalCalendar& calendar,
                                                                          std::string_view label = "damaged");

  // A second store that only reads an existing file, on its own connection;
  // it never creates, migrates or writes. Retention counts as 365 days.
  static Result readOnly(const std::filesystem::path& file,
                         core::LocalCalendar calendar = core::LocalCalendar::current());

  ~SQLiteHistoryStore() override;
  SQLiteHistoryStore(const SQLiteHistoryStore&) = delete;
  SQLiteHistoryStore& operator=(const SQLiteHistoryStore&) = delete;

  const std::optional<std::filesystem::path>& fileURL() const { return file_; }

  // The notices not yet taken, oldest first. A read or write of the file
  // that finds it damaged moves it aside and starts a fresh one (at most
  // `mostReplacements` times a run, so a failing disk does not fill its
  // folder with copies, and the damage after those stops recording into
  // the file for the run); a write refused for want of space starts a full
  // disk, and the next minute written ends it.
  std::vector<HistoryNotice> takeNotices();
  static constexpr int mostReplacements = 3;

  // What a database file's first bytes (100 of them make its header) and
  // its size say of it: sound, not a database, or shorter than its header
  // says. Fewer bytes than a header are no database.
  enum class FileLook { sound, notADatabase, cutShort };
  static FileLook judgeHeader(std::span<const unsigned char> header, std::int64_t fileSize);
  std::int64_t retentionDays() const;

  // ---- recording and housekeeping ----
  std::expected<void, core::StoreError> record(const core::Snapshot& snapshot) override;
  std::expected<void, core::StoreError> flush() override;
  std::uint64_t fileSize() override;
  std::expected<void, core::StoreError> eraseAll() override;
  void setRetentionDays(std::int64_t days) override;
  // Runs retention when the last run is an hour old (or in the future).
  std::expected<void, core::StoreError> applyRetentionIfDue();
  // Rolls up, deletes expired rows, then compacts.
  std::expected<void, core::StoreError> applyRetention(core::Date now);
  // Vacuums when more than half the file is free, then truncates the log.
  std::expected<void, core::StoreError> compact();
  // Whether a file of `pages` pages with `freePages` free ones of `pageSize`
  // bytes is worth vacuuming: more than half free and more than 2 MiB free.
  static bool needsCompaction(std::int64_t pages, std::int64_t freePages, std::int64_t pageSize);

  // ---- series, top apps and totals over a range ----
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric metric,
                                                                         const std::optional<std::string>& app,
                                                                         core::HistoryRange range) override;
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(core::Metric metric, core::HistoryRange range,
                                                                       std::int64_t limit) override;
  std::expected<std::vector<core::AppTotal>, core::StoreError> topAppsBefore(core::Metric metric,
                                                                             core::HistoryRange range,
                                                                             std::int64_t limit) override;
  std::expected<double, core::StoreError> total(core::Metric metric, core::HistoryRange range) override;

  // ---- daily queries between dates ----
  std::expected<std::vector<core::DayValue>, core::StoreError> dailyValues(core::Metric metric, int days) override;
  std::expected<std::vector<core::SeriesPoint>, core::StoreError> series(core::Metric metric,
                                                                         const std::optional<std::string>& app,
                                                                         core::Date from, core::Date to) override;
  std::expected<std::vector<core::AppTotal>, core::StoreError> topApps(core::Metric metric, core::Date from,
                                                                       core::Date to, int limit) override;
  std::expected<std::vector<core::AppTotal>, core::StoreError> appTotals(const std::vector<core::Metric>& metrics,
                                                                         core::Date from, core::Date to,
                                                                         int limit) override;
  std::expected<double, core::StoreError> total(const std::vector<core::Metric>& metrics, core::Date from,
                                                core::Date to) override;
  std::expected<std::optional<core::Date>, core::StoreError> firstRecorded() override;

  // The tier a span of whole seconds reads: minutes for at most three hours
  // within the last two days, else coarseTier.
  Tier tier(std::int64_t from, std::int64_t to);
  // Hours for spans starting before min(retention, 30) days ago, else quarters.
  Tier coarseTier(std::int64_t from);

  // ---- alert state and log ----
  std::expected<core::AlertState, core::StoreError> loadState() override;
  std::expected<void, core::StoreError> saveState(const core::AlertState& state) override;
  std::expected<std::vector<core::Alert>, core::StoreError> recentAlerts(std::int64_t limit) override;
  std::expected<void, core::StoreError> recordAlert(const core::Alert& alert) override;
  static constexpr std::int64_t alertLogLimit = 500;

  // ---- battery, battery use, chargers, accessories ----
  std::expected<std::vector<core::BatteryDay>, core::StoreError> batteryDays(std::int64_t days) override;
  std::expected<core::BatteryUse, core::StoreError> batteryUse(core::Date from, core::Date to,
                                                               std::int64_t limit) override;
  std::expected<std::optional<core::Date>, core::StoreError> onBatterySince(core::Date now) override;
  std::expected<std::vector<core::ChargerUse>, core::StoreError> chargerUses(std::int64_t days) override;
  // Writes the charger use tallied so far, when any, in a transaction of its own.
  std::expected<void, core::StoreError> saveChargerUses();
  std::expected<void, core::StoreError> saveDeviceBatteries(const std::vector<core::PeripheralBattery>& readings,
                                                            core::Date at) override;
  std::expected<std::vector<core::DeviceBatteryHistory>, core::StoreError> deviceBatteries(std::int64_t days) override;

  // ---- developer work and hour rhythm ----
  std::expected<void, core::StoreError> saveAgentUsage(const std::vector<core::AgentUsage>& rows) override;
  std::expected<void, core::StoreError> mergeAgentUsage(const std::vector<core::AgentUsage>& rows) override;
  std::expected<std::vector<core::AgentUsage>, core::StoreError> agentUsage(core::Date from, core::Date to) override;
  std::expected<void, core::StoreError> saveRun(const core::BuildRun& run) override;
  std::expected<std::vector<core::BuildRun>, core::StoreError> builds(core::Date from, core::Date to) override;
  std::expected<std::vector<core::BuildRun>, core::StoreError> tests(core::Date from, core::Date to) override;
  std::expected<std::vector<core::HourSample>, core::StoreError> hourSamples(core::Date from, core::Date to) override;

  // ---- time in front, launches, power events ----
  std::expected<void, core::StoreError> saveSpan(const core::AppIdentity& app, core::Date start,
                                                 core::Date end) override;
  std::expected<std::vector<core::AppTotal>, core::StoreError> timeByApp(core::Date from, core::Date to,
                                                                         std::int64_t limit) override;
  std::expected<double, core::StoreError> totalTime(core::Date from, core::Date to) override;
  std::expected<std::optional<core::Date>, core::StoreError> firstStart() override;
  std::expected<std::map<std::string, core::Date>, core::StoreError> lastFrontByApp() override;
  std::expected<std::vector<core::FocusStretch>, core::StoreError> spans(core::Date from, core::Date to) override;
  std::expected<void, core::StoreError> saveLaunch(const core::AppLaunch& launch) override;
  std::expected<std::vector<core::AppLaunch>, core::StoreError> launches(core::Date from, core::Date to) override;
  std::expected<void, core::StoreError> savePowerEvent(const core::PowerEvent& event) override;
  std::expected<std::vector<core::PowerEvent>, core::StoreError> powerEvents(std::int64_t days) override;

  // ---- network, Wi-Fi, desk, sensors, notifications, notes ----
  std::expected<void, core::StoreError> saveChange(const core::NetworkChange& change) override;
  std::expected<std::vector<core::NetworkChange>, core::StoreError> networkChanges(core::Date from,
                                                                                   core::Date to) override;
  std::expected<void, core::StoreError> saveWiFiMinute(const core::WiFiReading& reading) override;
  std::expected<std::vector<core::WiFiReading>, core::StoreError> wifiMinutes(core::Date from, core::Date to) override;
  std::expected<void, core::StoreError> saveDeskSample(const core::DeskSample& sample) override;
  std::expected<std::vector<core::DeskSample>, core::StoreError> deskSamples(core::Date from, core::Date to) override;
  std::expected<void, core::StoreError> saveChanges(const std::vector<core::SensorChange>& changes) override;
  std::expected<std::vector<core::SensorChange>, core::StoreError> sensorChanges(core::Date from,
                                                                                 core::Date to) override;
  std::expected<std::optional<core::SensorChange>, core::StoreError> latest() override;
  std::expected<void, core::StoreError> saveEvents(const std::vector<core::NotificationEvent>& events) override;
  std::expected<std::vector<core::NotificationEvent>, core::StoreError> events(core::Date from, core::Date to) override;
  std::expected<std::optional<RecordedSpan>, core::StoreError> recordedSpan() override;
  std::expected<void, core::StoreError> save(const core::HistoryNote& note) override;
  std::expected<void, core::StoreError> remove(const core::UUID& id) override;
  std::expected<std::vector<core::HistoryNote>, core::StoreError> notes(core::Date from, core::Date to) override;

  // ---- recorded apps and export ----
  std::expected<std::vector<core::RecordedApp>, core::StoreError> recordedApps() override;
  // Writes a temporary file beside `file` and renames it over `file` only
  // when every row is written, so a failed export never damages what was
  // there. The error names the real cause.
  std::expected<std::int64_t, core::StoreError> exportCSV(const std::filesystem::path& file) override;

  // ---- the rows behind every figure ----
  // One tier row of one metric: its bucket's start, its snapshots, the
  // seconds it covers and those that reported the metric, the average and
  // maximum (absent when nothing reported the metric) and its amount,
  // average × reported seconds (0 when absent). Every roll-up holds the
  // seconds and amount of the rows it came from.
  struct TierRow {
    core::Date start;
    std::int64_t samples = 0;
    double seconds = 0;
    double metricSeconds = 0;
    std::optional<double> average;
    std::optional<double> maximum;
    double amount() const { return average.value_or(0) * metricSeconds; }
  };
  // The rows of `tier` for an app ("*" for the whole machine) in [from,
  // to), oldest first; none for an app the file never had.
  std::expected<std::vector<TierRow>, core::StoreError> tierRows(Tier tier, core::Metric metric, const std::string& app,
                                                                 core::Date from, core::Date to);

  // What recording holds in memory (for checks).
  const std::optional<MinuteAccumulator>& pendingMinute() const { return current_; }
  const std::optional<BatteryAccumulator>& pendingBatteryDay() const { return batteryToday_; }
  bool hasUnsavedChargerUse() const { return chargerTally_.hasUnsaved(); }

 private:
  struct Connection;
  struct Readers;
  struct DeviceReading {
    double percent = 0;
    std::int64_t at = 0;
  };

  SQLiteHistoryStore(std::unique_ptr<Connection> database, std::optional<std::filesystem::path> file,
                     std::int64_t retentionDays, HistoryClock now, core::LocalCalendar calendar);

  // create(), and with `check` the file's integrity is checked before use.
  // `newer`, when given, is set when the file was refused as a newer
  // version's.
  static Result make(const std::optional<std::filesystem::path>& file, std::int64_t retentionDays, HistoryClock now,
                     core::LocalCalendar calendar, bool check, bool* newer = nullptr);
  // open() with what befell the file noted in `noted`, whether it opens or not.
  static Result openNoting(const std::filesystem::path& file, std::int64_t retentionDays, HistoryClock now,
                           const core::LocalCalendar& calendar, std::vector<HistoryNotice>& noted);

  // The connection to the app's file, configured, its schema brought up to
  // date; with `check`, after reading the whole file for damage. A file of
  // a newer version is refused before anything is written to it.
  static std::expected<std::unique_ptr<Connection>, core::StoreError> fileConnection(const std::filesystem::path& file,
                                                                                     std::int64_t todayStart,
                                                                                     bool check, bool* newer = nullptr);

  // Runs `body` under the lock and turns the database's exceptions into errors.
  template <class T, class Body>
  std::expected<T, core::StoreError> guarded(Body&& body);

  // `call` on an idle read-only store over the same file, opening one when
  // none is idle and fewer than Readers::most are open; none (the caller
  // reads on its own connection) for an in-memory store, a store that is
  // itself a reader, or when every reader is busy or none can be opened.
  template <class Call>
  auto onReader(Call&& call) -> std::optional<std::invoke_result_t<Call&, SQLiteHistoryStore&>>;
  std::unique_ptr<SQLiteHistoryStore> borrowReader();
  void giveBack(std::unique_ptr<SQLiteHistoryStore> reader);

  // After a failed call (under the lock): a damaged file is replaced, a
  // full disk noted. Only the writing store of a file acts; a reader's
  // failure reaches its writer through readerFailed.
  void failedLocked(int extendedCode);
  void readerFailed(const core::StoreError& error, std::uint64_t generation);
  void replaceDamagedLocked(int primaryCode);
  void noteLocked(HistoryNotice::Kind kind, std::filesystem::path keptCopy = {}, std::string reason = {});
  // A minute was written: a full disk, or a file that could not be opened, is over.
  void wroteMinuteLocked();
  // Before a minute is written: a file at the app's path that no longer
  // begins as a database, or is shorter than its header says, is replaced
  // as damage is.
  void checkFileLocked();
  FileLook lookAtFileLocked();
  // Whether a file shorter than its header says reads as damaged on a
  // connection of its own (a checkpoint of another program's under way
  // makes it short for a moment, and then it reads whole).
  bool cutShortReadsDamaged();
  // While the file could not be opened: tries it again.
  void retryFileLocked();
  // Recording goes on in a private in-memory database; reads are answered
  // on it.
  void recordInMemoryLocked();
  // What was written to a file that is no longer the store's.
  void forgetWrittenLocked();

  // Recording steps (called under the lock).
  void accumulateBatteryDay(const core::Snapshot& snapshot);
  void writeBatteryDay();
  void writeMinute(const MinuteAccumulator& minute, std::int64_t until);
  // Writes the identities and answers the key of each app the minute has,
  // new keys in `added` (kept once the minute's transaction commits).
  std::unordered_map<std::string, std::int64_t> writeApps(const MinuteAccumulator& minute,
                                                          const std::vector<core::AppIdentity>& apps);
  void writeMinuteRows(const MinuteAccumulator& minute, const std::unordered_map<std::string, std::int64_t>& added);
  void writeChargerUses(const std::vector<core::ChargerUse>& uses);
  void saveChargerUsesLocked();
  void rollUpQuarters(std::int64_t until);
  void rollUpHours(std::int64_t until);
  // Sums the minute blocks after the newest summed one and before
  // `untilBlock`; none on a file without per-block sums.
  void sumMinuteBlocks(std::int64_t untilBlock);
  std::optional<std::int64_t> newestSummedMinuteBlock();
  // Sums a minute block again after a write into it, if it is summed.
  void resumMinuteBlock(std::int64_t block);
  void applyRetentionIfDueLocked();
  void applyRetentionLocked(core::Date now);
  void deleteExpired(std::int64_t now);
  void deleteExpiredEvents(std::int64_t now, std::int64_t retention);
  void compactLocked();
  void checkpoint();

  // Query steps (called under the lock).
  std::int64_t nowSeconds() const;
  std::int64_t rangeStart(core::HistoryRange range) const;
  Tier tierLocked(std::int64_t from, std::int64_t to) const;
  Tier coarseTierLocked(std::int64_t from) const;
  static Tier finerTier(Tier tier);
  // The start of the tier's newest bucket of the whole machine before a
  // moment; none when it has none.
  std::optional<std::int64_t> newestBucketLocked(Tier tier, std::int64_t before);
  // The sum of the metrics over the tier's rows of the whole machine in
  // [from, to), each row by the seconds it covers.
  double tierTotalLocked(const std::vector<core::Metric>& metrics, Tier tier, std::int64_t from, std::int64_t to);
  // [from, to) as the tiers hold it, oldest first: the window's own tier up
  // to the newest bucket rolled up there, then each finer tier in turn.
  struct TierSpan {
    Tier tier;
    std::int64_t from;
    std::int64_t to;
  };
  std::vector<TierSpan> tierSpansLocked(std::int64_t from, std::int64_t to);
  // The same from a given tier on, for a window read from a tier of its own.
  std::vector<TierSpan> tierSpansLocked(Tier first, std::int64_t from, std::int64_t to);
  // Adds each named app's amount of the metrics over the tier's rows in
  // [from, to) to its entry in `sums` (a new entry for an app not there).
  struct AppSum {
    std::int64_t app;
    long double sum;
  };
  void addAppSumsLocked(const std::vector<core::Metric>& appMetrics, Tier tier, std::int64_t from, std::int64_t to,
                        std::vector<AppSum>& sums);
  std::vector<core::AppTotal> appTotalsFor(core::Metric metric, Tier tier, std::int64_t from, std::int64_t to,
                                           std::int64_t limit);
  // The apps ranked by the metric's average over [from, to) as the tiers
  // hold it, from `first` on.
  std::vector<core::AppTotal> appTotalsOverTiersLocked(core::Metric metric, Tier first, std::int64_t from,
                                                       std::int64_t to, std::int64_t limit);
  // The whole machine's covered seconds over the tier's rows in [from, to).
  double machineSecondsLocked(Tier tier, std::int64_t from, std::int64_t to);
  // The key of an app's tier rows ("*" for the whole machine); none when
  // the file never had the app.
  std::optional<std::int64_t> appKeyLocked(const std::string& app);
  std::vector<core::SeriesPoint> seriesRows(core::Metric metric, const std::optional<std::string>& app, Tier tier,
                                            std::int64_t from, std::optional<std::int64_t> to);

  std::unique_ptr<Connection> db_;
  std::unique_ptr<Readers> readers_;
  // The retention the readers take when borrowed: it decides their tiers.
  std::atomic<std::int64_t> sharedRetention_{defaultRetentionDays};
  std::optional<std::filesystem::path> file_;
  HistoryClock now_;
  core::LocalCalendar calendar_;
  mutable std::mutex lock_;

  std::int64_t retentionDays_ = defaultRetentionDays;
  std::optional<MinuteAccumulator> current_;
  std::optional<core::Date> lastRetentionRun_;
  std::optional<BatteryAccumulator> batteryToday_;
  core::ChargerTally chargerTally_;
  std::unordered_map<std::string, core::AppIdentity> writtenApps_;
  // Each app's integer key in the tier tables, as committed.
  std::unordered_map<std::string, std::int64_t> appKeys_;
  std::unordered_map<std::string, DeviceReading> lastDeviceReading_;

  // Which file the connection is on: each replacement of a damaged file
  // counts one up, so readers of the old file are not given back and a
  // reader's late report of damage to it replaces nothing.
  std::atomic<std::uint64_t> generation_{0};
  std::uint64_t readerGeneration_ = 0;  // on a reader: the generation it was opened in
  int replacements_ = 0;
  // Why minutes are not reaching the file, until one does.
  enum class Outage { none, diskFull, unavailable };
  Outage outage_ = Outage::none;
  // In memory while the file cannot be opened: tried again each minute.
  bool waiting_ = false;
  // The files the writing connection holds, so nothing else in the process
  // opens them, and the database's own identity, to tell it from another
  // file put at its path.
  core::HeldFiles::Hold held_;
  std::optional<core::FileIdentity> heldFile_;
  std::mutex noticesLock_;
  std::vector<HistoryNotice> notices_;
};

}  // namespace ombrelith::history
