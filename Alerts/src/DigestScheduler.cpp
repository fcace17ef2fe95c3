/*
 * Checks whether a daily or weekly digest is due, marks it as taken, gathers the figures, has
 * Digest word them and hands the text to a posting callback. The due check and the mark share one
 * lock, so two overlapping checks on a scheduler do not both take the same digest once the mark is
 * stored. Reading and posting come after the lock is released. A true result means the day or week
 * was taken, not that a text was posted.
 */
#include "Alerts/DigestScheduler.h"

#include <algorithm>
#include <cmath>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"

namespace ombrelith::alerts {

namespace {

std::shared_ptr<spdlog::logger> digestLog() { return core::logger("alerts", "digest"); }

// A missing or non-finite number counts as no date, which the due checks read as never sent.
std::optional<core::Date> digestStoredDate(const core::Preferences& preferences, std::string_view key) {
  const auto seconds = preferences.number(key);
  if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
  return core::dateFromReference(*seconds);
}

// Marks the day or week taken; a mark that cannot be written is logged, and
// the send goes on (a repeat is the lesser harm than a lost digest).
void digestMark(core::Preferences& preferences, std::string_view key, core::Date now) {
  if (auto written = preferences.setNumber(key, core::referenceSeconds(now)); !written)
    digestLog()->error("Couldn't store {}: {}", key, written.error().describe());
}

}  // namespace

DigestScheduler::DigestScheduler(core::Preferences& preferences, const core::WallClock& clock, ReadDaily readDaily,
                                 ReadWeekly readWeekly, Post post, std::optional<core::LocalCalendar> calendar)
    : preferences_(preferences),
      clock_(clock),
      readDaily_(std::move(readDaily)),
      readWeekly_(std::move(readWeekly)),
      post_(std::move(post)),
      calendar_(std::move(calendar)) {}

// Without a fixed calendar the current one is fetched for each check, and each check uses that one
// copy throughout.
core::LocalCalendar DigestScheduler::calendar() const {
  return calendar_ ? *calendar_ : core::LocalCalendar::current();
}

bool DigestScheduler::checkDaily() {
  const auto now = clock_.now();
  const auto zone = calendar();
  {
    std::lock_guard lock(marking_);
    // The daily digest is opt-in: an unset preference counts as off. The weekly check below
    // compares with false instead, so there unset counts as on.
    if (preferences_.boolean("dailyDigest") != true) return false;
    if (!Digest::dailyDue(now, digestStoredDate(preferences_, "lastDigestSent"), zone)) return false;
    // Marked before the figures are read, so a day with nothing to tell or a failed delivery is
    // not tried again until the next day.
    digestMark(preferences_, "lastDigestSent", now);
  }
  const auto figures = readDaily_(now);
  const auto content = Digest::daily(figures.cpu, figures.memory, figures.network, figures.alerts);
  if (!content) return true;
  if (auto posted = post_(content->title, content->body); !posted)
    digestLog()->error("Digest delivery failed: {}", posted.error().describe());
  return true;
}

bool DigestScheduler::checkWeekly() {
  const auto now = clock_.now();
  const auto zone = calendar();
  // A missing or unknown day falls back to Monday.
  const auto day = core::fromString<core::WeeklySummaryDay>(preferences_.text("weeklyDigestDay").value_or(""))
                       .value_or(core::WeeklySummaryDay::monday);
  {
    std::lock_guard lock(marking_);
    if (preferences_.boolean("weeklyDigest") == false) return false;
    if (!Digest::weeklyDue(now, digestStoredDate(preferences_, "lastWeeklyDigestSent"), day,
                           digestStoredDate(preferences_, "weeklyDigestDayChanged"), zone))
      return false;
    digestMark(preferences_, "lastWeeklyDigestSent", now);
  }
  // The same time, day and calendar went into weeklyDue, so this finds the slot it accepted. The
  // report is asked for by the end of its week, not by the time of sending.
  const auto slot = Digest::lastWeeklySlot(now, day, zone);
  const auto report = readWeekly_(Digest::weekEnd(slot.value_or(now), day, zone));
  if (!report) return true;
  const auto content = Digest::weekly(*report, day, now, zone);
  if (!content) return true;
  if (auto posted = post_(content->title, content->body); !posted)
    digestLog()->error("Weekly summary delivery failed: {}", posted.error().describe());
  return true;
}

DigestScheduler::DailyFigures DigestScheduler::readDaily(core::HistoryStore& history, core::AlertStateStore& alerts,
                                                         core::Date now) {
  DailyFigures figures;
  // A failed read is logged and gives an empty list, so the digest is still made from the other
  // figures. Three entries leave room for Digest to pass over the system and name the next app.
  const auto top = [&](core::Metric metric) -> std::vector<core::AppTotal> {
    auto read = history.topApps(metric, core::HistoryRange::h24, 3);
    if (read) return std::move(*read);
    digestLog()->error("Couldn't read top apps for the digest: {}", read.error().describe());
    return {};
  };
  figures.cpu = top(core::Metric::cpu);
  figures.memory = top(core::Metric::memory);
  figures.network = top(core::Metric::netIn);
  // Reads at most 50 alerts and keeps those of the last 24 hours, so the digest's alert count
  // cannot exceed 50.
  if (auto recent = alerts.recentAlerts(50)) {
    const double since = core::referenceSeconds(now) - 86'400;
    for (auto& alert : *recent)
      if (core::referenceSeconds(alert.firedAt) >= since) figures.alerts.push_back(std::move(alert));
  } else {
    digestLog()->error("Couldn't read recent alerts for the digest: {}", recent.error().describe());
  }
  return figures;
}

}  // namespace ombrelith::alerts
