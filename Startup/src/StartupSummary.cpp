/*
 * Turns a list of startup items into counts, ordered groups and the localized phrases that
 * describe them. Counting and grouping only read the items; the text functions then take the
 * counts, a schedule or a single item and fill phrases from the module's catalog. Schedule wording
 * is layered: schedule() chooses the sentence, interval() and calendar() supply the part about
 * repetition, and calendar() in turn relies on the name lists and time(). Month and weekday names
 * are built once and kept, while clock times are formatted on each call.
 */
#include "Startup/StartupSummary.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unordered_map>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/NameOrder.h"
#include "Core/Foundation/SystemName.h"
#include "StartupTexts.h"

namespace ombrelith::startup {

namespace {

// Lower ranks sort first inside a group. The final 4 is reached only by a value that matches none
// of the cases, which puts it last.
int startupKindRank(StartupKind kind) {
  switch (kind) {
    case StartupKind::loginItem:
      return 0;
    case StartupKind::agent:
      return 1;
    case StartupKind::daemon:
      return 2;
    case StartupKind::appHelper:
      return 3;
  }
  return 4;
}

// Pads to at least two digits, so 5 becomes "05". The buffer has room for any 64-bit number, sign
// included.
std::string twoDigitMinute(std::int64_t minute) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(minute));
  return buffer;
}

// The names follow the catalog's locale rather than the system's, so they match the language of
// the sentences around them. The result counts from zero: Sunday and January are both at index 0.
std::vector<std::string> symbolNames(bool weekdays) {
  UErrorCode status = U_ZERO_ERROR;
  const std::string locale = startupStrings().locale().empty() ? "en" : startupStrings().locale();
  icu::DateFormatSymbols symbols(icu::Locale(locale.c_str()), status);
  if (U_FAILURE(status)) {
    // ICU functions return at once when handed a failed status, so it has to be cleared before the
    // English retry.
    status = U_ZERO_ERROR;
    symbols = icu::DateFormatSymbols(icu::Locale("en"), status);
  }
  std::int32_t count = 0;
  // The array belongs to the symbols object, which is why the names are copied out before it goes
  // out of scope.
  const icu::UnicodeString* names =
      weekdays ? symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::WIDE)
               : symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::WIDE);
  std::vector<std::string> out;
  // ICU's weekday list begins with an empty entry so that Sunday is 1.
  for (std::int32_t i = weekdays ? 1 : 0; i < count; ++i) {
    // toUTF8String appends to its target, so each name needs a fresh string.
    std::string name;
    names[i].toUTF8String(name);
    out.push_back(name);
  }
  return out;
}

}  // namespace

// Each item is either starting or not starting, while broken and unusual are separate tallies that
// may both count the same item. With 5 items of which 3 start, notStarting is 2.
StartupSummary StartupSummary::of(const std::vector<StartupItem>& items, std::int64_t macOS) {
  StartupSummary s;
  for (const auto& item : items) {
    if (item.startsWithMac()) {
      s.starting += 1;
      if (item.owner.hasApp()) s.fromApps += 1;
    }
    // This skip comes after the starting count on purpose: an item switched off here still belongs
    // to the totals, but no longer to the problems.
    if (item.state == StartupState::disabledByOmbrelith) continue;
    if (item.isBroken()) s.broken += 1;
    if (item.isUnusual()) s.unusual += 1;
  }
  s.notStarting = static_cast<std::int64_t>(items.size()) - s.starting;
  s.macOS = macOS;
  return s;
}

// Items are copied into their group, and a group takes its owner from the first item that had its
// key.
std::vector<StartupGroup> StartupGroup::groups(const std::vector<StartupItem>& items) {
  std::vector<StartupGroup> groups;
  std::unordered_map<std::string, std::size_t> byKey;
  for (const auto& item : items) {
    // The map holds positions rather than pointers, because growing the vector may move the
    // groups. For a new key, groups.size() is the position the next push_back fills: with two
    // groups present, a third key stores 2.
    auto [it, fresh] = byKey.try_emplace(item.owner.groupKey(), groups.size());
    if (fresh) groups.push_back(StartupGroup{item.owner, {}});
    groups[it->second].items.push_back(item);
  }
  for (auto& group : groups)
    std::stable_sort(group.items.begin(), group.items.end(), [](const StartupItem& a, const StartupItem& b) {
      // Kind decides first and name second; the stable sort leaves items that tie on both in their
      // input order.
      const int ra = startupKindRank(a.kind), rb = startupKindRank(b.kind);
      if (ra != rb) return ra < rb;
      return core::compareNamesIgnoringCase(a.name, b.name) < 0;
    });
  std::stable_sort(groups.begin(), groups.end(), [](const StartupGroup& a, const StartupGroup& b) {
    const bool aUnknown = a.owner.evidence == StartupOwner::Evidence::unknown;
    const bool bUnknown = b.owner.evidence == StartupOwner::Evidence::unknown;
    // Reached with exactly one unknown owner, this puts the known one first, so unknown owners end
    // up at the bottom whatever their names.
    if (aUnknown != bUnknown) return bUnknown;
    return core::compareNamesIgnoringCase(a.owner.name, b.owner.name) < 0;
  });
  return groups;
}

// Built on the first call and kept for the life of the process, so a later change of locale
// doesn't alter the names.
const std::vector<std::string>& StartupText::weekdayNames() {
  static const std::vector<std::string> names = symbolNames(true);
  return names;
}

const std::vector<std::string>& StartupText::monthNames() {
  static const std::vector<std::string> names = symbolNames(false);
  return names;
}

std::string StartupText::summaryLine(const StartupSummary& s) {
  std::string line =
      startupPlural("%lld thing starts with your computer", "%lld things start with your computer", s.starting);
  line += " · " + startupText("%lld from apps you have", s.fromApps);
  // Problem counts appear only when there are some. In English, 5 starting, 3 from apps, 1 broken
  // and 0 unusual gives "5 things start with your computer · 3 from apps you have · 1 broken".
  if (s.broken > 0) line += " · " + startupText("%lld broken", s.broken);
  if (s.unusual > 0) line += " · " + startupText("%lld unusual", s.unusual);
  return line;
}

std::string StartupText::footnote(const StartupSummary& s) {
  std::string text = startupText("Plus %lld from %@, not listed.", s.macOS, core::systemName());
  if (s.notStarting >= 1)
    text += " " + startupPlural("%lld more is off or starts only when its app turns it on.",
                                "%lld more are off or start only when their app turns them on.", s.notStarting);
  return text;
}

// Splits seconds into days, hours, minutes and seconds and leaves out units that are zero: 93,784
// becomes "1d 2h 3m 4s" and 3,600 becomes "1h".
std::string StartupText::interval(std::int64_t s) {
  std::vector<std::string> pieces;
  if (s >= 86'400) pieces.push_back(startupText("%lldd", s / 86'400));
  if (s % 86'400 >= 3'600) pieces.push_back(startupText("%lldh", s % 86'400 / 3'600));
  if (s % 3'600 >= 60) pieces.push_back(startupText("%lldm", s % 3'600 / 60));
  // The empty check makes an interval of 0 read "0s" instead of nothing.
  if (s % 60 > 0 || pieces.empty()) pieces.push_back(startupText("%llds", s % 60));
  std::string text;
  for (const auto& piece : pieces) text += (text.empty() ? "" : " ") + piece;
  return text;
}

// Uses the process's default time zone and ICU locale, so the clock style follows the system even
// where the catalog's language differs.
std::string StartupText::time(std::int64_t hour, std::int64_t minute) {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  std::string zoneID;
  id.toUTF8String(zoneID);
  return time(hour, minute, zoneID, icu::Locale::getDefault().getName());
}

std::string StartupText::time(std::int64_t hour, std::int64_t minute, std::string_view zoneID,
                              std::string_view locale) {
  auto plain = [&] {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(hour), static_cast<long long>(minute));
    return std::string(buffer);
  };
  // The range check must precede the narrowing to int and the building of a date. Values outside
  // it are shown as plain digits, such as "25:00".
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return plain();
  const core::LocalCalendar calendar(zoneID);
  // The day is arbitrary but fixed, so the text doesn't depend on today's date. The zone that
  // builds this instant also formats it below, which brings the same hour and minute back.
  const core::Date at = calendar.date(2001, 1, 1, static_cast<int>(hour), static_cast<int>(minute));
  const icu::Locale where(std::string(locale).c_str());
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, where));
  if (!format) return plain();
  // The formatter takes ownership of the zone, so it must not be deleted here.
  format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(std::string(zoneID))));
  icu::UnicodeString text;
  // ICU counts time in milliseconds since the Unix epoch, hence the factor.
  format->format(core::ReferenceClock::toUnixSeconds(at) * 1000.0, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Words a single entry in full and sums up several by their number. The follows flag selects the
// lower-case phrases that fit after "At login, then".
std::string StartupText::calendar(const std::vector<CalendarInterval>& entries, bool follows) {
  if (entries.empty()) return follows ? startupText("on a schedule") : startupText("On a schedule");
  if (entries.size() >= 2) {
    const auto count = static_cast<std::int64_t>(entries.size());
    return follows ? startupText("on a schedule (%lld times)", count)
                   : startupText("On a schedule (%lld times)", count);
  }
  const CalendarInterval& e = entries.front();
  // A month outside 1 to 12 is treated as absent, which keeps the lookup below in range: month 13
  // with day 5 reads "Monthly on day 5".
  const std::optional<std::int64_t> month = e.month && *e.month >= 1 && *e.month <= 12 ? e.month : std::nullopt;
  std::optional<std::string> dayPart;
  if (month) {
    const std::string name = monthNames().at(static_cast<std::size_t>(*month - 1));
    if (e.day)
      dayPart = follows ? startupText("yearly in %@ on day %lld", name, *e.day)
                        : startupText("Yearly in %@ on day %lld", name, *e.day);
    else
      dayPart = follows ? startupText("yearly in %@", name) : startupText("Yearly in %@", name);
  } else if (e.day) {
    dayPart = follows ? startupText("monthly on day %lld", *e.day) : startupText("Monthly on day %lld", *e.day);
  } else if (e.weekday) {
    // Maps any number to 0 through 6, negative ones included: 7 becomes 0, which is Sunday, and -1
    // becomes 6.
    const std::int64_t index = ((*e.weekday % 7) + 7) % 7;
    const std::string name = weekdayNames().at(static_cast<std::size_t>(index));
    dayPart = follows ? startupText("weekly on %@", name) : startupText("Weekly on %@", name);
  } else if (e.hour) {
    dayPart = follows ? startupText("daily") : startupText("Daily");
  }
  if (dayPart) {
    if (!e.hour && !e.minute) return *dayPart;
    // An absent field means every value of it, so day 5 with only minute 7 reads "Monthly on day
    // 5, every hour at :07".
    if (!e.hour) return startupText("%@, every hour at :%@", *dayPart, twoDigitMinute(*e.minute));
    if (e.minute) return startupText("%@ at %@", *dayPart, time(*e.hour, *e.minute));
    return startupText("%@, every minute of %@", *dayPart, time(*e.hour, 0));
  }
  // Without a day part there is no hour either, so only the minute can still narrow the schedule.
  if (e.minute)
    return follows ? startupText("hourly at :%@", twoDigitMinute(*e.minute))
                   : startupText("Hourly at :%@", twoDigitMinute(*e.minute));
  return follows ? startupText("every minute") : startupText("Every minute");
}

std::string StartupText::schedule(const StartupSchedule& schedule, StartupKind kind) {
  const bool daemon = kind == StartupKind::daemon;
  return std::visit(
      [&](const auto& s) -> std::string {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, StartupSchedule::AlwaysRunning>) {
          return s.conditional ? startupText("Kept running") : startupText("Always running");
        } else if constexpr (std::is_same_v<S, StartupSchedule::Interval>) {
          const std::string every = interval(s.seconds);
          if (!s.atLoad) return startupText("Every %@", every);
          return daemon ? startupText("At startup, then every %@", every)
                        : startupText("At login, then every %@", every);
        } else if constexpr (std::is_same_v<S, StartupSchedule::Calendar>) {
          if (!s.atLoad) return calendar(s.intervals, false);
          const std::string when = calendar(s.intervals, true);
          return daemon ? startupText("At startup, then %@", when) : startupText("At login, then %@", when);
        } else if constexpr (std::is_same_v<S, StartupSchedule::AtLoad>) {
          return daemon ? startupText("At startup") : startupText("At login");
        } else {
          // Takes every alternative not tested above.
          return startupText("On demand");
        }
      },
      schedule.value);
}

std::string StartupText::running(const StartupItem& item) {
  // An unset value means the state is unknown, which the dash keeps apart from "Not running".
  if (!item.isRunning) return "\u2014";
  return *item.isRunning ? startupText("Running") : startupText("Not running");
}

}  // namespace ombrelith::startup
