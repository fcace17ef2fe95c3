#pragma once

// The cards the History page places under its section headers, besides the
// strips: the insight cards built here, given the narrow store they read
// and the history generation through the page services, and a plain card
// for the sections whose card is another page's.

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/BusiestHours.h"
#include "Core/Analyses/FocusStreaks.h"
#include "Core/Devices/ChargingHabits.h"
#include "Core/Devices/HeatByApp.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/BatteryHistory.h"
#include "Core/Slowdown/MacReport.h"
#include "Foundation/CardParts.h"
#include "UI/Shell/PageServices.h"

class QVBoxLayout;

#include "Core/Records/HistoryStores.h"
#include "Core/Records/Metric.h"

namespace ombrelith::ui {

class AppHistoryModel;
enum class HistoryCard;

// The system's diagnostic reports of the last days before a time, answered
// on the interface thread (the hub reads and caches them).
using MacReportsReader =
    std::function<void(double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer)>;

struct HistoryCardInputs {
  PageServices& services;
  AppHistoryModel& appHistory;
  core::Preferences& preferences;
  const MacReportsReader& macReports;
  core::HistoryRange range;
  bool sleepLevels = false;  // the sleep card reads battery levels
};

// Where a four-week look-back starts: 28 days back, but no earlier than the
// history is kept, so a short retention still reads quarter-hours instead
// of the hour rows that lie beyond it.
core::Date fourWeeksBack(core::Date now, std::int64_t retentionDays);

// A side column of a card: as wide as it asks for up to its preferred width,
// narrower (down to its least width) when the page is, so the card fits a
// narrow window instead of running past its edge.
class NarrowingColumn : public QWidget {
 public:
  NarrowingColumn(int preferred, int least) : preferred_(preferred) {
    setMinimumWidth(least);
    setMaximumWidth(preferred);
  }
  QSize sizeHint() const override { return {preferred_, QWidget::sizeHint().height()}; }

 private:
  int preferred_;
};

// A card that follows the page's range.
class RangeBoundCard : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void setRange(core::HistoryRange range) = 0;
};

// The card of a section whose content another page provides: its plate
// stands in its place, empty.
class PendingCard : public QWidget {
 public:
  PendingCard();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Shared texts of the history cards.
namespace HistoryTexts {
// Narrow hours and minutes, at most two units, never below one minute.
std::string durationText(double seconds);
// A clock hour as a short label ("3 PM"): 1 January 2001 at that hour.
std::string hourLabel(std::int64_t hour);
}  // namespace HistoryTexts

// A card of the page that loads on first showing and again for every new
// history generation; a load that a newer one replaced stores nothing.
class InsightCard : public QWidget {
 public:
  explicit InsightCard(PageServices& services, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  virtual void reload() = 0;
  // Shows what the card holds again, nothing read (a new appearance).
  virtual void refresh() = 0;
  // Removes every row of the content column.
  void clearContent();
  template <class Work, class Apply>
  void load(Work work, Apply apply) {
    const auto pass = ++pass_;
    loadOffInterfaceThread(services_.runner(), this, std::move(work), [this, pass, apply](auto result) mutable {
      if (pass != pass_) return;
      apply(std::move(result));
    });
  }

  PageServices& services_;
  QVBoxLayout* content_;
  std::uint64_t pass_ = 0;
};

class FocusStreaksCard : public InsightCard {
 public:
  // A replaced store: read on the next load (the generation bump that follows).
  void setStore(std::shared_ptr<core::FocusStore> store) { store_ = std::move(store); }
  FocusStreaksCard(std::shared_ptr<core::FocusStore> store, PageServices& services);

  // The last seven days (from the start of the day six days back) up to now.
  static core::FocusStreaks::Report read(core::FocusStore& store, core::Date now, const core::LocalCalendar& calendar);
  // A streak's length: whole seconds under a minute, else hours and minutes.
  static std::string streakLength(double seconds);
  // The fourth column of a day: its longest streak's times, then the others.
  static std::string dayDetail(const core::FocusStreaks::Day& day, const core::LocalCalendar& calendar);
  const std::optional<core::FocusStreaks::Report>& report() const { return report_; }

 protected:
  void reload() override;

 private:
  void refresh() override;
  std::shared_ptr<core::FocusStore> store_;
  std::optional<core::FocusStreaks::Report> report_;
};

class BusiestHoursGrid;

class BusiestHoursCard : public InsightCard {
 public:
  void setStore(std::shared_ptr<core::HourRhythmStore> store) { store_ = std::move(store); }
  static constexpr double lookBack = 7'257'600;  // 84 days

  BusiestHoursCard(std::shared_ptr<core::HourRhythmStore> store, PageServices& services);

  static core::BusiestHours read(core::HourRhythmStore& store, core::Date now, const core::LocalCalendar& calendar);
  // The texts above the grid: one line while a square is hovered, else the
  // busiest (and idlest) lines, or why none can be named yet.
  static std::vector<std::string> summary(const core::BusiestHours& hours,
                                          const std::optional<core::BusiestHours::Cell>& hovered);
  // A cell's opacity: base + share of the peak × (1 − base).
  static double opacity(double average, double peak, bool increasedContrast);
  const std::optional<core::BusiestHours>& hours() const { return hours_; }
  void setHovered(std::optional<core::BusiestHours::Cell> cell);

 protected:
  void reload() override;

 private:
  void refresh() override;
  std::shared_ptr<core::HourRhythmStore> store_;
  std::optional<core::BusiestHours> hours_;
  std::optional<core::BusiestHours::Cell> hovered_;
  QLabel* summary_ = nullptr;
};

class DataUsedCard : public RangeBoundCard {
 public:
  void setStore(std::shared_ptr<core::DailyHistoryStore> store) { store_ = std::move(store); }
  static constexpr int appLimit = 8;
  struct Loaded {
    std::vector<core::AppTotal> apps;
    double total = 0;
  };

  DataUsedCard(std::shared_ptr<core::DailyHistoryStore> store, core::HistoryRange range, PageServices& services,
               AppHistoryModel& appHistory);

  static Loaded read(core::DailyHistoryStore& store, core::HistoryRange range, core::Date now);
  std::string headline() const;
  const Loaded& loaded() const { return loaded_; }
  void setRange(core::HistoryRange range) override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void reload();
  void refresh();
  std::shared_ptr<core::DailyHistoryStore> store_;
  core::HistoryRange range_;
  PageServices& services_;
  AppHistoryModel& appHistory_;
  Loaded loaded_;
  QVBoxLayout* content_;
  std::uint64_t pass_ = 0;
};

class BatteryHealthCard : public InsightCard {
 public:
  void setStore(std::shared_ptr<core::BatteryHistoryStore> store) { store_ = std::move(store); }
  BatteryHealthCard(std::shared_ptr<core::BatteryHistoryStore> store, PageServices& services);

  // "Max capacity 87% · 100% on Jan 3, 2026", or "Max capacity over time".
  static std::string caption(const std::vector<core::BatteryDay>& days, const core::LocalCalendar& calendar);
  static std::string cycleCount(const std::vector<core::BatteryDay>& days);
  // The mean minutes on battery of the last 30 rows at most, as a duration.
  static std::string dailyOnBattery(const std::vector<core::BatteryDay>& days);
  // "About 14 months to 80% at this rate" and its kin.
  static std::string forecastText(std::optional<double> monthsUntil, std::optional<double> capacityPercent);
  const std::vector<core::BatteryDay>& days() const { return days_; }
  void showMonths();

 protected:
  void reload() override;

 private:
  void refresh() override;
  std::shared_ptr<core::BatteryHistoryStore> store_;
  std::vector<core::BatteryDay> days_;
};

class HeatByAppCard : public InsightCard {
 public:
  void setStore(std::shared_ptr<core::DailyHistoryStore> store) { store_ = std::move(store); }
  static constexpr int candidates = 12;
  using Result = std::optional<core::HeatByApp::Result>;

  HeatByAppCard(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services, core::Preferences& preferences);

  // One temperature series, the candidates, then each candidate's series.
  static Result read(core::DailyHistoryStore& store, core::Date now, std::int64_t retentionDays);
  // The sentences the card shows for a result (rows aside).
  static std::vector<std::string> texts(const std::optional<Result>& result, const core::Preferences& preferences);
  static std::string rowText(const core::AppHeat& heat);
  const std::optional<Result>& result() const { return result_; }

 protected:
  void reload() override;

 private:
  void refresh() override;
  std::shared_ptr<core::DailyHistoryStore> store_;
  core::Preferences& preferences_;
  std::optional<Result> result_;
};

class ChargingHabitsCard : public InsightCard {
 public:
  void setStore(std::shared_ptr<core::DailyHistoryStore> store) { store_ = std::move(store); }
  static constexpr double defaultBucket = 900;
  using Habits = std::optional<core::ChargingHabits>;

  ChargingHabitsCard(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services,
                     core::Preferences& preferences);

  static Habits read(core::DailyHistoryStore& store, core::Date now, std::int64_t retentionDays);
  // The smallest gap among the first 20 level points; 900 s with fewer than
  // two points, or when that gap is 0 or less (points out of order or at one
  // time).
  static double bucketGaps(const std::vector<core::SeriesPoint>& level);
  static std::string adviceText(const core::ChargingHabits::Advice& advice);
  static std::string adviceSymbol(const core::ChargingHabits::Advice& advice);
  const std::optional<Habits>& habits() const { return habits_; }

 protected:
  void reload() override;

 private:
  void refresh() override;
  std::shared_ptr<core::DailyHistoryStore> store_;
  core::Preferences& preferences_;
  std::optional<Habits> habits_;
};

class FlaggedCard : public InsightCard {
 public:
  static constexpr double days = 30;
  static constexpr std::size_t shownRows = 12;
  static constexpr double panicLookBack = 21'600;

  // `sample`: a fixed list shown as it is, nothing loaded (previews).
  FlaggedCard(MacReportsReader reports, PageServices& services,
              std::optional<std::vector<core::MacReport>> sample = std::nullopt);

  // Folded, newest first, routine reports left out.
  static std::vector<core::MacReport> kept(const std::vector<core::MacReport>& reports);
  // The apps busiest just before a panic: around the last recorded minute
  // of the six hours before it (or the panic itself), at most 3 names.
  static std::vector<std::string> busiestBefore(core::DailyHistoryStore& store, core::Date at);
  // The desktop entry's name of each owner id that has one.
  static std::map<std::string, std::string> ownerNames(const std::vector<core::MacReport>& reports);
  // Opens a report only when it is a regular file that nobody may execute.
  static bool canOpen(const std::filesystem::path& file);
  const std::vector<core::MacReport>& shown() const { return sample_ ? *sample_ : reports_; }
  const std::map<std::string, std::vector<std::string>>& before() const { return before_; }
  const std::map<std::string, std::string>& owners() const { return owners_; }

 protected:
  void reload() override;

 private:
  void refresh() override;
  void lookUpPanics(std::uint64_t pass, std::vector<core::MacReport> panics);
  MacReportsReader reports_reader_;
  std::optional<std::vector<core::MacReport>> sample_;
  std::vector<core::MacReport> reports_;
  std::map<std::string, std::vector<std::string>> before_;
  std::map<std::string, std::string> owners_;
};

// The insight card of a section; nullptr where the page shows a plain card.
QWidget* makeHistoryCard(HistoryCard card, const HistoryCardInputs& inputs);
// Hands a card that stays on the page the store that replaced the one it
// was built with, in the protocol it reads; the generation bump that comes
// with a replaced store then reloads it. Cards that reach the store through
// the services need nothing.
void followHistoryStore(QWidget* card, HistoryCard kind, const std::shared_ptr<core::HistoryStore>& store,
                        bool sleepLevels);

// One line at the end of the free-space header: when the startup disk fills
// up at the last 30 days' rate; nothing when no forecast can be made.
class DiskForecastNote : public QWidget {
 public:
  void setStore(std::shared_ptr<core::DailyHistoryStore> store) { store_ = std::move(store); }
  DiskForecastNote(std::shared_ptr<core::DailyHistoryStore> store, PageServices& services);

  const std::string& text() const { return text_; }
  // "" without a forecast, "Full within a day at this rate", "Full in about
  // 3 weeks at this rate".
  static std::string forecastText(std::optional<double> days);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void load();

  std::shared_ptr<core::DailyHistoryStore> store_;
  PageServices& services_;
  std::string text_;
  std::uint64_t pass_ = 0;
};

}  // namespace ombrelith::ui
