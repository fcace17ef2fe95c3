/*
 * Turns usage figures and alerts into the title and body of a daily or weekly digest, and decides
 * when each is due. No state is kept: the caller passes in the current time, the last send and the
 * calendar. Weekly timing rests on the slot, the latest planned moment that has been reached; the
 * due check compares the last send with it, and the reported week ends at the slot or at the start
 * of its day. The texts are built sentence by sentence, and too little to tell gives no content at
 * all.
 */
#include "Alerts/Digest.h"

#include <algorithm>
#include <cmath>

#include "AlertsFormats.h"
#include "AlertsText.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/NameOrder.h"

namespace ombrelith::alerts {

namespace {

constexpr double digestLeastCPU = 5;            // percent, for the busiest-app line
constexpr double digestLeastNetwork = 100'000;  // bytes per second
// Caps the names in the alert line, not the count beside them.
constexpr std::size_t digestNamedApps = 3;

// The first entry that is not the system itself and passes the test.
template <class Test>
const core::AppTotal* digestFirst(const std::vector<core::AppTotal>& list, Test test) {
  // Takes the first hit without comparing values, so the list must come largest first for the
  // result to be the top app. The pointer reaches into the list and is valid no longer than it.
  for (const auto& entry : list)
    if (entry.app.kind != core::AppIdentity::Kind::system && test(entry.value)) return &entry;
  return nullptr;
}

std::string digestJoined(const std::vector<std::string>& lines) {
  std::string body;
  for (const auto& line : lines) {
    if (!body.empty()) body += ' ';
    body += line;
  }
  return body;
}

// Compares calendar fields instead of elapsed seconds, so 23:59 and 00:01 fall on different days.
// Both arguments must come from the same calendar.
bool digestSameDay(const core::DateParts& a, const core::DateParts& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

}  // namespace

std::optional<Digest::Content> Digest::daily(const std::vector<core::AppTotal>& cpu,
                                             const std::vector<core::AppTotal>& memory,
                                             const std::vector<core::AppTotal>& network,
                                             const std::vector<core::Alert>& alerts, std::string_view locale) {
  std::vector<std::string> lines;
  // With the system at 40 and an editor at 12 percent, the editor is named; with the editor at 3
  // percent the sentence is left out.
  if (const auto* busiest = digestFirst(cpu, [](double v) { return v >= digestLeastCPU; }))
    lines.push_back(alertsText("Busiest: %@, %@ CPU on average.", busiest->app.name,
                               core::Formatters::percent(busiest->value, 0, locale)));
  if (const auto* most = digestFirst(memory, [](double) { return true; }))
    lines.push_back(alertsText("Most memory: %@, %@.", most->app.name, core::Formatters::memory(most->value, locale)));
  if (const auto* most = digestFirst(network, [](double v) { return v >= digestLeastNetwork; }))
    lines.push_back(
        alertsText("Most network: %@, %@ on average.", most->app.name, core::Formatters::rate(most->value, locale)));
  if (!alerts.empty()) {
    std::vector<std::string> names;
    // Names each app once, while the count below takes in every alert. Alerts from Mail, Files,
    // Mail, Chat and Photos read as 5 alerts with the names Chat, Files and Mail.
    for (const auto& alert : alerts)
      if (std::find(names.begin(), names.end(), alert.app.name) == names.end()) names.push_back(alert.app.name);
    // Sorting before the cut means the names kept are the first by name, not the latest to fire.
    std::stable_sort(names.begin(), names.end(), core::nameLessIgnoringCase);
    if (names.size() > digestNamedApps) names.resize(digestNamedApps);
    const auto count = static_cast<std::int64_t>(alerts.size());
    lines.push_back(
        alertsPlural("%lld alert: %@.", "%lld alerts: %@.", count, count, core::Formatters::andList(names, locale)));
  }
  if (lines.empty()) return std::nullopt;
  // A network line alone is not worth a notification.
  const bool busyCPU = std::any_of(cpu.begin(), cpu.end(), [](const auto& e) { return e.value >= digestLeastCPU; });
  // At least one line exists by now. An alert, a CPU entry of 5 percent or more, or a memory list
  // with entries is enough to send it.
  if (alerts.empty() && !busyCPU && memory.empty()) return std::nullopt;
  return Content{alertsText("Your computer over the last day"), digestJoined(lines)};
}

std::optional<Digest::Content> Digest::weekly(const core::WeeklyReport& report, core::WeeklySummaryDay day,
                                              core::Date now, const core::LocalCalendar& calendar) {
  // The negated comparison also turns away a figure that is not a number. Past this point the
  // first line is always added, so the body cannot be empty.
  if (!(report.activeSeconds >= 3'600) || report.recordingSince) return std::nullopt;
  std::vector<std::string> lines;
  const auto active = core::Formatters::hoursAndMinutes(report.activeSeconds, 2);
  lines.push_back(report.topApps.empty()
                      ? alertsText("In use for %@.", active)
                      : alertsText("In use for %@, most of it in %@.", active, report.topApps.front().app.name));
  if (report.averageSleepSeconds)
    lines.push_back(alertsText("Asleep %@ a night.", core::Formatters::hoursAndMinutes(*report.averageSleepSeconds, 2)));
  if (report.agentSeconds && *report.agentSeconds >= 3'600 && report.topAgent) {
    const auto worked = core::Formatters::hoursAndMinutes(*report.agentSeconds, 2);
    lines.push_back(report.topAgent->project.empty()
                        ? alertsText("Agents worked %@, mostly %@.", worked, report.topAgent->agent)
                        : alertsText("Agents worked %@, mostly %@ in %@.", worked, report.topAgent->agent,
                                     report.topAgent->project));
  }
  if (report.crashes >= 1) lines.push_back(alertsText("Crashes: %lld.", report.crashes));

  std::string title;
  // A Sunday summary sent late, say on Monday, names its dates, since "this week" would then be
  // wrong. The span steps back one second from the report's end, so an end at Monday 00:00 shows
  // Sunday as the last day.
  if (day == core::WeeklySummaryDay::sundayEvening && digestSameDay(calendar.parts(now), calendar.parts(report.end)))
    title = alertsText("Your computer this week");
  else if (day == core::WeeklySummaryDay::monday)
    title = alertsText("Your computer last week");
  else
    title = alertsText("Your computer, %@",
                       daySpan(report.start, report.end - core::ReferenceClock::duration(1), calendar.timeZoneID()));
  return Content{std::move(title), digestJoined(lines)};
}

// Due from 7:00 local time, once per calendar day: after a send at 23:00 yesterday it is due again
// at 7:00 today.
bool Digest::dailyDue(core::Date now, std::optional<core::Date> lastSent, const core::LocalCalendar& calendar) {
  const auto today = calendar.parts(now);
  if (today.hour < 7) return false;
  return !lastSent || !digestSameDay(calendar.parts(*lastSent), today);
}

std::optional<core::Date> Digest::lastWeeklySlot(core::Date before, core::WeeklySummaryDay day,
                                                 const core::LocalCalendar& calendar) {
  // Together with the strict comparison below, the added second lets a slot at exactly the given
  // time count as reached.
  const core::Date limit = before + core::ReferenceClock::duration(1);
  if (!std::isfinite(core::referenceSeconds(limit))) return std::nullopt;
  const int weekday = core::WeeklySummaryDays::weekday(day);
  const int hour = core::WeeklySummaryDays::hour(day);
  const core::Date first = calendar.startOfDay(limit);
  // Eight days back always reach the weekday once before the limit.
  for (int back = 0; back <= 8; ++back) {
    const auto parts = calendar.parts(calendar.addingDays(first, -back));
    if (parts.weekday != weekday) continue;
    // Built from the date and the hour, not by adding hours to midnight, so a clock change that
    // day does not shift it. If today is the weekday but the hour is still ahead, the search goes
    // on to the same weekday seven days back.
    const core::Date slot = calendar.date(parts.year, parts.month, parts.day, hour);
    if (slot < limit) return slot;
  }
  return std::nullopt;
}

// A Sunday evening week runs up to the slot itself; for other choices it ends at midnight, so a
// Monday slot reports up to Monday 00:00.
core::Date Digest::weekEnd(core::Date slot, core::WeeklySummaryDay day, const core::LocalCalendar& calendar) {
  return day == core::WeeklySummaryDay::sundayEvening ? slot : calendar.startOfDay(slot);
}

bool Digest::weeklyDue(core::Date now, std::optional<core::Date> lastSent, core::WeeklySummaryDay day,
                       std::optional<core::Date> dayChanged, const core::LocalCalendar& calendar) {
  const auto slot = lastWeeklySlot(now, day, calendar);
  if (!slot) return false;
  const double slotSeconds = core::referenceSeconds(*slot);
  // With no earlier send, the summary is due just within a day of the slot; after that it waits
  // for the next one.
  if (!lastSent) return core::referenceSeconds(now) - slotSeconds < 86'400;
  const double last = core::referenceSeconds(*lastSent);
  if (last > core::referenceSeconds(now)) return true;  // the clock went back
  if (last >= slotSeconds) return false;
  // After a change of day, the new slot may come soon after the last summary. It is skipped unless
  // dayChangeGap seconds lie between them, and a later slot is then measured against the same last
  // send.
  if (dayChanged && core::referenceSeconds(*dayChanged) > last) return slotSeconds - last >= dayChangeGap;
  return true;
}

}  // namespace ombrelith::alerts
