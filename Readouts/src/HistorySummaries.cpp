#include "Readouts/HistorySummaries.h"

#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <variant>

#include "Core/Foundation/Formatters.h"
#include "ReadoutsNumbers.h"
#include "ReadoutsTexts.h"

namespace ombrelith::readouts::HistorySummaries {

namespace {

enum class SpokenUnit { hour, minute, second };

struct SpokenUnitPart {
  SpokenUnit unit;
  std::int64_t value;
};

constexpr std::int64_t spokenUnitSeconds(SpokenUnit unit) {
  switch (unit) {
    case SpokenUnit::hour:
      return 3600;
    case SpokenUnit::minute:
      return 60;
    case SpokenUnit::second:
      return 1;
  }
  return 1;
}

// Seconds as at most two adjacent units, starting from the largest that is
// not zero; the remainder below the smaller one is rounded into it, halves
// up. Units that come out zero are left out; nothing at all reads as zero of
// the smallest unit.
std::vector<SpokenUnitPart> spokenUnitParts(double seconds, std::span<const SpokenUnit> units) {
  // Negative and not-a-number times count as 0; times beyond any recorded
  // history are clamped before they become whole numbers.
  constexpr double longest = 1e13;
  double total = std::isnan(seconds) || seconds < 0 ? 0 : std::min(seconds, longest);
  std::vector<SpokenUnitPart> parts;
  for (int pass = 0; pass < 3; ++pass) {
    std::size_t first = units.size() - 1;
    for (std::size_t i = 0; i < units.size(); ++i)
      if (total >= static_cast<double>(spokenUnitSeconds(units[i]))) {
        first = i;
        break;
      }
    const std::size_t last = std::min(first + 1, units.size() - 1);
    const std::int64_t step = spokenUnitSeconds(units[last]);
    const auto steps = static_cast<std::int64_t>(std::floor(total / static_cast<double>(step) + 0.5));
    const double rounded = static_cast<double>(steps) * static_cast<double>(step);
    // Rounding up may reach the next larger unit (59m 59.6s is 1h): choose again.
    if (first > 0 && rounded >= static_cast<double>(spokenUnitSeconds(units[first - 1])) && pass < 2) {
      total = rounded;
      continue;
    }
    parts.clear();
    const std::int64_t ratio = spokenUnitSeconds(units[first]) / step;
    const std::int64_t large = steps / ratio;
    const std::int64_t small = steps % ratio;
    if (large > 0 || first == last) parts.push_back({units[first], first == last ? steps : large});
    if (first != last && small > 0) parts.push_back({units[last], small});
    if (parts.empty()) parts.push_back({units.back(), 0});
    break;
  }
  return parts;
}

std::string spokenDuration(double seconds, std::span<const SpokenUnit> units, std::string_view locale) {
  const auto parts = spokenUnitParts(seconds, units);
  const std::string localeName = locale.empty() ? core::currentLocaleName() : std::string(locale);
  UErrorCode status = U_ZERO_ERROR;
  icu::MeasureFormat format(icu::Locale(localeName.c_str()), UMEASFMT_WIDTH_NARROW, status);
  std::vector<icu::Measure> measures;
  measures.reserve(parts.size());
  for (const auto& part : parts) {
    icu::MeasureUnit* unit = nullptr;
    switch (part.unit) {
      case SpokenUnit::hour:
        unit = icu::MeasureUnit::createHour(status);
        break;
      case SpokenUnit::minute:
        unit = icu::MeasureUnit::createMinute(status);
        break;
      case SpokenUnit::second:
        unit = icu::MeasureUnit::createSecond(status);
        break;
    }
    if (U_FAILURE(status)) {
      delete unit;
      break;
    }
    // The measure takes ownership of the unit.
    measures.emplace_back(icu::Formattable(static_cast<int64_t>(part.value)), unit, status);
  }
  if (U_SUCCESS(status)) {
    icu::UnicodeString text;
    icu::FieldPosition position;
    format.formatMeasures(measures.data(), static_cast<int32_t>(measures.size()), text, position, status);
    if (U_SUCCESS(status)) {
      std::string out;
      text.toUTF8String(out);
      return out;
    }
  }
  // Without ICU's unit data: the English narrow form.
  std::string out;
  for (const auto& part : parts) {
    if (!out.empty()) out += ' ';
    out += std::to_string(part.value) + (part.unit == SpokenUnit::hour     ? "h"
                                         : part.unit == SpokenUnit::minute ? "m"
                                                                           : "s");
  }
  return out;
}

constexpr std::array<SpokenUnit, 2> hoursAndMinutes{SpokenUnit::hour, SpokenUnit::minute};
constexpr std::array<SpokenUnit, 3> hoursMinutesAndSeconds{SpokenUnit::hour, SpokenUnit::minute, SpokenUnit::second};

// Minutes of agent time as seconds, for the duration texts.
double agentMinutesInSeconds(std::int64_t minutes) { return static_cast<double>(minutes) * 60; }

}  // namespace

std::string hoursMinutes(double seconds, std::string_view locale) {
  return spokenDuration(seconds, hoursAndMinutes, locale);
}

std::string hoursMinutesSeconds(double seconds, std::string_view locale) {
  // Whole seconds first, halves away from zero.
  return spokenDuration(std::round(seconds), hoursMinutesAndSeconds, locale);
}

std::string day(const core::DayStoryResult& story, bool isToday, std::string_view locale) {
  std::string out;
  const std::string active = hoursMinutes(story.activeSeconds, locale);
  // Translator: spoken, your day: time in use.
  out = isToday ? readoutsText(locale, "Today: %@ in use.", active)
                : readoutsText(locale, "Yesterday: %@ in use.", active);

  std::int64_t slowdowns = 0;
  std::int64_t alerts = 0;
  std::int64_t crashes = 0;
  for (const auto& event : story.events) {
    if (std::holds_alternative<core::DayEvent::Slowdown>(event.kind))
      slowdowns = saturatingAdd(slowdowns, 1);
    else if (const auto* alert = std::get_if<core::DayEvent::AlertFired>(&event.kind))
      alerts = saturatingAdd(alerts, alert->count);
    else if (std::holds_alternative<core::DayEvent::Crash>(event.kind))  // hangs count as crashes
      crashes = saturatingAdd(crashes, 1);
  }
  std::vector<std::string> phrases;
  // Translator: spoken, your day.
  if (slowdowns >= 1) phrases.push_back(readoutsPlural(locale, "%lld slowdown", "%lld slowdowns", slowdowns));
  if (alerts >= 1) phrases.push_back(readoutsPlural(locale, "%lld alert", "%lld alerts", alerts));
  if (crashes >= 1) phrases.push_back(readoutsPlural(locale, "%lld crash", "%lld crashes", crashes));
  out += ' ';
  if (phrases.empty())
    out += readoutsText(locale, "A quiet day: no slowdowns, alerts or crashes.");
  else
    out += core::Formatters::andList(phrases, locale) + ".";

  if (story.agentSeconds >= 60) {
    // Translator: spoken, your day.
    out += ' ' + readoutsText(locale, "Agents worked %@.", hoursMinutes(story.agentSeconds, locale));
  }
  return out;
}

std::string unusual(const std::vector<core::UnusualUsage>& findings, std::int64_t daysLeftToLearn,
                    const UnusualDetail& detail, std::string_view locale) {
  if (daysLeftToLearn >= 1) {
    // Translator: spoken, out of the ordinary, before there's enough history.
    return readoutsPlural(locale, "Still learning this computer's usual day: %lld more day of history.",
                          "Still learning this computer's usual day: %lld more days of history.", daysLeftToLearn);
  }
  if (findings.empty())
    return readoutsText(locale, "Nothing out of the ordinary today: every app is close to its usual day.");
  std::string out;
  for (const auto& finding : findings) {
    if (!out.empty()) out += '\n';
    out += finding.app.name + ": " + (detail ? detail(finding) : std::string()) + ".";
  }
  return out;
}

std::string builds(const std::vector<core::ProjectBuilds>& projects, std::int64_t builds, std::string_view locale) {
  // Translator: spoken, build times.
  if (builds < 1) return readoutsText(locale, "No builds this week.");
  std::string out = readoutsPlural(
      locale, "This week: %lld build in %@.", "This week: %lld builds in %@.", builds, builds,
      readoutsPlural(locale, "%lld project", "%lld projects", static_cast<std::int64_t>(projects.size())));
  for (const auto& entry : projects) {
    if (!entry.isSlower()) continue;
    const std::string& label = entry.project.empty() ? entry.tool : entry.project;
    // Translator: spoken: a project whose builds got slower: its median now, then before.
    out += ' ' + readoutsText(locale, "Slower: %@, %@ against %@.", label,
                              hoursMinutesSeconds(*entry.recentMedian, locale),
                              hoursMinutesSeconds(*entry.earlierMedian, locale));
  }
  return out;
}

std::string agents(const std::vector<core::AgentUsage>& rows, std::string_view locale) {
  // Agents running in the same quarter-hour count once: the largest of them.
  std::map<core::Date, std::int64_t> byQuarter;
  for (const auto& row : rows) {
    auto [it, inserted] = byQuarter.try_emplace(row.start, row.minutes);
    if (!inserted) it->second = std::max(it->second, row.minutes);
  }
  std::int64_t total = 0;
  for (const auto& [start, minutes] : byQuarter) total = saturatingAdd(total, minutes);
  // Translator: spoken, agent time.
  if (total < 1) return readoutsText(locale, "No agent sessions this week.");

  // Projects by their rows' minutes, every row counted; among equal sums the
  // first in name order stands.
  std::map<std::string, std::int64_t> byProject;
  for (const auto& row : rows) byProject[row.project] = saturatingAdd(byProject[row.project], row.minutes);
  const std::pair<const std::string, std::int64_t>* busiest = nullptr;
  for (const auto& entry : byProject)
    if (!busiest || entry.second > busiest->second) busiest = &entry;

  const std::string totalText = hoursMinutes(agentMinutesInSeconds(total), locale);
  if (busiest && !busiest->first.empty()) {
    std::map<std::string, std::int64_t> byAgent;
    for (const auto& row : rows)
      if (row.project == busiest->first) byAgent[row.agent] = saturatingAdd(byAgent[row.agent], row.minutes);
    std::string agent;
    std::int64_t most = 0;
    bool found = false;
    for (const auto& [name, minutes] : byAgent)
      if (!found || minutes > most) {
        agent = name;
        most = minutes;
        found = true;
      }
    // Translator: spoken: agent time, then the busiest project, its time and its agent.
    return readoutsText(locale, "This week your agents worked %@, most in %@ (%@, %@).", totalText, busiest->first,
                        hoursMinutes(agentMinutesInSeconds(busiest->second), locale), agent);
  }
  return readoutsText(locale, "This week your agents worked %@.", totalText);
}

}  // namespace ombrelith::readouts::HistorySummaries
