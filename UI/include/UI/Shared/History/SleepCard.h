#pragma once

// The History page's sleep card: what keeps the computer awake now (polled
// every 10 seconds while shown), when it slept over the last seven days
// (one bar a day, clock changes included) and the recent sleeps with what
// woke it and the battery they used. Loaded when shown and again for every
// history generation.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/PowerEvent.h"
#include "Core/Devices/SleepBlocker.h"
#include "Core/Devices/SleepSpan.h"
#include "Core/Devices/SleepTimeline.h"
#include "Core/Foundation/Date.h"

class QLabel;
class QTimer;
class QVBoxLayout;

namespace ombrelith::core {
class DailyHistoryStore;
class LocalCalendar;
class PowerEventStore;
class SleepBlockerSource;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class PageServices;

namespace SleepCardRules {
inline constexpr std::int64_t eventDays = 8;
inline constexpr std::size_t recentLimit = 5;
inline constexpr double minimumSleep = 1'800;

// At most `limit` sleeps of half an hour or more, newest first, with the
// battery used measured for those alone (two level reads around each).
// Blocking.
std::vector<core::SleepSpan> loadSleeps(const std::vector<core::PowerEvent>& events,
                                        core::DailyHistoryStore* levels, std::size_t limit);

struct WeekDay {
  core::Date day;
  double length = 86'400;  // seconds: 23 or 25 hours on a clock change
  std::vector<core::SleepTimeline::Interval> intervals;
  double total = 0;
  friend bool operator==(const WeekDay&, const WeekDay&) = default;
};
// Today and the six days before it, oldest first; sleeps not ended yet are
// left out.
std::vector<WeekDay> week(const std::vector<core::PowerEvent>& events, core::Date now,
                          const core::LocalCalendar& calendar);
// "7h 32m", or "–" for nothing.
std::string totalText(double seconds);
// "Mon 11:42 PM – 7:15 AM".
std::string timeRange(const core::SleepSpan& span, const core::LocalCalendar& calendar);
// "Used 12%, 1.2% an hour", "Used 5%", or nothing under an hour or unmeasured.
std::string batteryText(const core::SleepSpan& span);
bool isHeavy(const core::SleepSpan& span);
std::string wakeTitle(const core::SleepSpan& span);
// "keeps the display on" or "keeps the computer awake".
std::string keepsText(const core::SleepBlocker& blocker);
}  // namespace SleepCardRules

class SleepCard : public QWidget {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr int pollSeconds = 10;

  // `levels` only on a computer with a battery. The blocker source is the
  // one the card polls until it goes.
  SleepCard(std::shared_ptr<core::PowerEventStore> store, std::shared_ptr<core::SleepBlockerSource> blockers,
            std::shared_ptr<core::DailyHistoryStore> levels, PageServices& services, QWidget* parent = nullptr);

  // Replaced stores: read from the next load on.
  void setStores(std::shared_ptr<core::PowerEventStore> store, std::shared_ptr<core::DailyHistoryStore> levels) {
    store_ = std::move(store);
    levels_ = std::move(levels);
  }
  const std::vector<core::PowerEvent>& events() const { return events_; }
  const std::vector<core::SleepSpan>& sleeps() const { return sleeps_; }
  const std::vector<core::SleepBlocker>& awake() const { return awake_; }
  void reload();
  void poll();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refreshBlockers();
  void refreshWeek();

  std::shared_ptr<core::PowerEventStore> store_;
  std::shared_ptr<core::SleepBlockerSource> blockers_;
  std::shared_ptr<core::DailyHistoryStore> levels_;
  PageServices& services_;
  std::vector<core::PowerEvent> events_;
  std::vector<core::SleepSpan> sleeps_;
  std::vector<core::SleepBlocker> awake_;
  std::uint64_t loads_ = 0, polls_ = 0;
  QTimer* timer_;
  QVBoxLayout* blockerRows_;
  QVBoxLayout* weekRows_;
  QWidget* recentBox_;
  QVBoxLayout* recentRows_;
};

}  // namespace ombrelith::ui
