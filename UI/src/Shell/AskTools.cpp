/*
 * Answers questions about recorded history in plain sentences that a language model can ask for as
 * tools. The three tool classes share one shape: call turns a period or day word into dates, reads
 * the stores and formats the result, and tool wraps call in a named function with a list of
 * accepted argument values. That function holds a copy of the tool object, so it shares the stores
 * and clock and does not need the original to stay alive. Words are matched by exact text or by
 * first character, so the lists in tool and the checks behind call must change together.
 */
#include "UI/Shell/AskTools.h"

#include <cmath>
#include <vector>

#include "Core/Analyses/DayStoryReader.h"
#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Developer/AgentWeek.h"
#include "Core/Devices/CrashReport.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Metric.h"
#include "Core/Records/Stores.h"
#include "Shared/History/HistoryDates.h"

namespace ombrelith::ui {

namespace {

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    text += items[i];
  }
  return text;
}

// A missing argument becomes an empty string, which the period, day and figure checks further on
// treat like an unknown word: they fall back to today or to CPU.
std::string argument(const std::map<std::string, std::string>& arguments, const std::string& name) {
  const auto found = arguments.find(name);
  return found == arguments.end() ? std::string() : found->second;
}

// Hours and minutes, zero units left out, no fractions.
std::string usedTime(double seconds) { return core::Formatters::hoursAndMinutes(seconds, 2); }

}  // namespace

// Mixes two kinds of period. The "last" ones roll back a fixed number of seconds from now, while
// today and yesterday follow calendar days. At 15:30, "last hour" runs from 14:30 to 15:30,
// "yesterday" from midnight to midnight, and "today" from midnight to 15:30. The word "today" has
// no check of its own: it takes the final return, as does unknown or empty text.
AskPeriod AskPeriod::of(const std::string& period, core::Date now, const core::LocalCalendar& calendar) {
  using std::chrono::seconds;
  const core::Date today = calendar.startOfDay(now);
  if (period == "last hour") return {now - seconds(3'600), now};
  // Steps back through the calendar instead of taking off 86,400 seconds, because a day on which
  // the clocks change is longer or shorter than that.
  if (period == "yesterday") return {calendar.addingDays(today, -1), today};
  if (period == "last 7 days") return {now - seconds(604'800), now};
  if (period == "last 30 days") return {now - seconds(2'592'000), now};
  return {today, now};
}

// ---- appHistory -------------------------------------------------------------

AppHistoryTool::AppHistoryTool(std::shared_ptr<core::DailyHistoryStore> store, AskClock now,
                               core::LocalCalendar calendar)
    : store_(std::move(store)), now_(std::move(now)), calendar_(std::move(calendar)) {}

// The figure decides both the query and the formatter, and a figure without a branch of its own is
// ranked by CPU. The figure and period words go back into the answer as they came in, so the
// sentence says what was asked.
std::expected<std::string, core::StoreError> AppHistoryTool::call(const std::string& figure,
                                                                  const std::string& period) const {
  using core::Metric;
  const auto range = AskPeriod::of(period, now_(), calendar_);
  std::expected<std::vector<core::AppTotal>, core::StoreError> apps;
  // Set in the same branch as the query, so that the unit in the text fits the metric that was
  // read.
  std::function<std::string(double)> value;
  if (figure == "disk" || figure == "network") {
    // Disk and network are each recorded as two metrics, one per direction. Both go into a single
    // appTotals query, where the other figures ask topApps for one metric.
    const std::vector<Metric> metrics =
        figure == "disk" ? std::vector{Metric::diskRead, Metric::diskWrite} : std::vector{Metric::netIn, Metric::netOut};
    apps = store_->appTotals(metrics, range.from, range.to, appLimit);
    value = [](double v) { return core::Formatters::bytes(v); };
  } else if (figure == "memory") {
    apps = store_->topApps(Metric::memory, range.from, range.to, appLimit);
    value = [](double v) { return core::Formatters::memory(v); };
  } else if (figure == "energy") {
    // The energy score, not the power draw.
    apps = store_->topApps(Metric::energyImpact, range.from, range.to, appLimit);
    // Rounded before formatting with no decimals, so a score of 12.6 reads as 13.
    value = [](double v) { return "Energy score " + core::Formatters::number(std::round(v), 0) + " on average"; };
  } else {
    apps = store_->topApps(Metric::cpu, range.from, range.to, appLimit);
    value = [](double v) { return core::Formatters::percent(v, 1) + " CPU on average"; };
  }
  // A failed read is returned before the empty check, so that a store error is not reported as a
  // period without history.
  if (!apps) return std::unexpected(apps.error());
  if (apps->empty()) return "Ombrelith has no " + figure + " history for " + period + ".";
  std::vector<std::string> items;
  for (const auto& app : *apps) items.push_back(app.app.name + " " + value(app.value));
  return "Top apps by " + figure + ", " + period + ": " + joined(items, "; ") + ".";
}

platform::LanguageModelTool AppHistoryTool::tool() const {
  platform::LanguageModelTool tool;
  tool.name = "appHistory";
  tool.description =
      "Which apps used the most CPU, memory, energy, disk or network over an earlier period, from Ombrelith's "
      "history.";
  tool.arguments = {{"figure", "What to rank apps by", {"cpu", "memory", "energy", "disk", "network"}},
                    {"period", "The period", {"last hour", "today", "yesterday", "last 7 days", "last 30 days"}}};
  // Captures a copy of the whole tool, not this, because the language model may call the function
  // after the AppHistoryTool is gone. The copied shared pointer keeps the store open for as long
  // as the function exists.
  tool.call = [self = *this](const std::map<std::string, std::string>& arguments)
      -> std::expected<std::string, std::string> {
    auto answer = self.call(argument(arguments, "figure"), argument(arguments, "period"));
    // The tool function reports errors as text, so the store's error is turned into its
    // description here.
    if (!answer) return std::unexpected(answer.error().describe());
    return *answer;
  };
  return tool;
}

// ---- dayTimeline ------------------------------------------------------------

DayTimelineTool::DayTimelineTool(std::shared_ptr<core::HistoryStore> history,
                                 std::shared_ptr<core::AlertStateStore> alerts,
                                 std::shared_ptr<core::CrashReportSource> crashes, bool hasBattery, AskClock now,
                                 core::LocalCalendar calendar, CrashFilter::VersionLookup versions)
    : history_(std::move(history)),
      alerts_(std::move(alerts)),
      crashes_(std::move(crashes)),
      hasBattery_(hasBattery),
      now_(std::move(now)),
      calendar_(std::move(calendar)),
      versions_(std::move(versions)) {}

// Reads just the first character of phrases such as "3 days ago", which gives 3. That is enough
// for the values offered in tool, which stop at 6. An empty or unknown phrase counts as today.
int DayTimelineTool::daysBack(const std::string& day) {
  if (day == "today") return 0;
  if (day == "yesterday") return 1;
  if (!day.empty() && day[0] >= '0' && day[0] <= '9') return day[0] - '0';
  return 0;
}

// Cannot fail: without a history store the story stays empty and the answer says that nothing
// notable was recorded. A missing crash source leaves the crash list empty in the same way.
std::string DayTimelineTool::call(const std::string& day) const {
  const core::Date now = now_();
  // Moves back by whole days first and then cuts to the start of that day. At 15:30 on the 10th,
  // "2 days ago" gives 15:30 on the 8th and then midnight on the 8th.
  const core::Date start = calendar_.startOfDay(calendar_.addingDays(now, -daysBack(day)));
  std::vector<core::CrashReport> crashes;
  if (crashes_) crashes = CrashFilter::forInstalledVersions(crashes_->reports(start), versions_);
  core::DayStoryResult story;
  if (history_) story = core::DayStoryReader::read(start, now, *history_, hasBattery_, alerts_.get(), crashes, calendar_);
  const std::string title = HistoryDates::skeleton(start, calendar_, u"EEEEMMMd");
  const std::string used = usedTime(story.activeSeconds);
  if (story.events.empty()) return title + ": " + used + " in use; nothing notable recorded.";
  return title + ", " + used + " in use:\n" + joined(story.englishLines(calendar_), "\n");
}

platform::LanguageModelTool DayTimelineTool::tool() const {
  platform::LanguageModelTool tool;
  tool.name = "dayTimeline";
  tool.description =
      "What happened on this computer on a day, in order: wakes and sleep, busy stretches and slowdowns with the "
      "apps behind them, unplugging and charging, big downloads, alerts, crashes and coding-agent sessions.";
  // daysBack depends on these phrases: a new one has to be a word it knows or start with the digit
  // of the days to go back.
  tool.arguments = {{"day",
                     "Which day",
                     {"today", "yesterday", "2 days ago", "3 days ago", "4 days ago", "5 days ago", "6 days ago"}}};
  tool.call = [self = *this](const std::map<std::string, std::string>& arguments)
      -> std::expected<std::string, std::string> { return self.call(argument(arguments, "day")); };
  return tool;
}

// ---- agentHistory -----------------------------------------------------------

AgentHistoryTool::AgentHistoryTool(std::shared_ptr<core::AgentHistoryStore> store, AskClock now,
                                   core::LocalCalendar calendar)
    : store_(std::move(store)), now_(std::move(now)), calendar_(std::move(calendar)) {}

// Works like AppHistoryTool::call, but the stored rows first go through AgentWeek::totals, and the
// list is cut at totalLimit entries in the order that function returns them.
std::expected<std::string, core::StoreError> AgentHistoryTool::call(const std::string& period) const {
  const auto range = AskPeriod::of(period, now_(), calendar_);
  const auto rows = store_->agentUsage(range.from, range.to);
  if (!rows) return std::unexpected(rows.error());
  const auto totals = core::AgentWeek::totals(*rows, calendar_);
  if (totals.empty()) return "No coding-agent sessions recorded " + period + ".";
  std::vector<std::string> items;
  for (std::size_t i = 0; i < totals.size() && i < totalLimit; ++i) {
    const auto& total = totals[i];
    std::string item = total.agent;
    if (!total.project.empty()) item += " in " + total.project;
    // Minutes become seconds because usedTime expects seconds: 90 minutes are passed on as 5,400.
    item += " " + usedTime(static_cast<double>(total.minutes) * 60) + ", ";
    item += core::Formatters::percent(total.averageCPU(), 1) + " CPU on average, ";
    item += "peak " + core::Formatters::memory(total.peakMemory);
    items.push_back(std::move(item));
  }
  return "Coding agents, " + period + ": " + joined(items, "; ") + ".";
}

platform::LanguageModelTool AgentHistoryTool::tool() const {
  platform::LanguageModelTool tool;
  tool.name = "agentHistory";
  tool.description =
      "How long each coding agent (Claude Code, Codex, Gemini CLI, Aider…) worked in each project, with its average "
      "CPU and peak memory.";
  // Leaves out "last hour", which AppHistoryTool offers, although AskPeriod would understand it
  // here too.
  tool.arguments = {{"period", "The period", {"today", "yesterday", "last 7 days", "last 30 days"}}};
  tool.call = [self = *this](const std::map<std::string, std::string>& arguments)
      -> std::expected<std::string, std::string> {
    auto answer = self.call(argument(arguments, "period"));
    if (!answer) return std::unexpected(answer.error().describe());
    return *answer;
  };
  return tool;
}

}  // namespace ombrelith::ui
