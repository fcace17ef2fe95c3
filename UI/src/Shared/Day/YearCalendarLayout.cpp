#include "UI/Shared/Day/YearCalendarLayout.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::ui {

namespace {

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t yearGridDaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct YearGridCivil {
  std::int64_t year;
  int month;
  int day;
};

YearGridCivil yearGridCivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Local seconds at midnight of a day counted from 1970, on the reference
// clock's scale (seconds since 2001-01-01 as if the zone were UTC).
constexpr std::int64_t yearGridReferenceDay = 11'323;  // 2001-01-01 in days since 1970

// The abbreviated month names and the very short weekday symbols of the
// current locale, read from ICU once per locale: the layout is made on
// every paint and must not build formatters.
struct YearGridNames {
  std::string locale;
  std::array<std::string, 12> months;
  std::array<std::string, 7> weekdays;  // Sunday first
};

std::string yearGridUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

const YearGridNames& yearGridNames() {
  static std::mutex lock;
  static YearGridNames names;
  std::lock_guard guard(lock);
  const std::string locale = icu::Locale::getDefault().getName();
  if (names.locale == locale && !names.months[0].empty()) return names;
  names.locale = locale;
  UErrorCode status = U_ZERO_ERROR;
  icu::DateFormatSymbols symbols(icu::Locale::getDefault(), status);
  if (U_FAILURE(status)) {
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    static constexpr std::array<const char*, 7> days{"S", "M", "T", "W", "T", "F", "S"};
    for (std::size_t i = 0; i < 12; ++i) names.months[i] = months[i];
    for (std::size_t i = 0; i < 7; ++i) names.weekdays[i] = days[i];
    return names;
  }
  std::int32_t count = 0;
  const auto* months =
      symbols.getMonths(count, icu::DateFormatSymbols::STANDALONE, icu::DateFormatSymbols::ABBREVIATED);
  for (std::int32_t i = 0; i < std::min<std::int32_t>(count, 12); ++i)
    names.months[static_cast<std::size_t>(i)] = yearGridUTF8(months[i]);
  // ICU's weekday list starts with an empty entry: index 1 is Sunday.
  const auto* days = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, icu::DateFormatSymbols::NARROW);
  for (std::int32_t i = 1; i < std::min<std::int32_t>(count, 8); ++i)
    names.weekdays[static_cast<std::size_t>(i - 1)] = yearGridUTF8(days[i]);
  return names;
}

// The zone's offsets over the shown year: each stretch from its first
// instant on, the earliest first.
struct YearGridOffsets {
  struct Stretch {
    double from;  // reference seconds
    double offset;
  };
  std::vector<Stretch> stretches;

  YearGridOffsets(const core::LocalCalendar& calendar, double fromLocal, double toLocal) {
    // Two days around the span cover any offset a zone has.
    auto at = core::dateFromReference(fromLocal - 2 * core::secondsPerDay);
    stretches.push_back({-std::numeric_limits<double>::infinity(),
                         static_cast<double>(calendar.utcOffsetSeconds(at))});
    for (int guard = 0; guard < 16; ++guard) {
      const auto next = calendar.nextTransition(at);
      if (!next || !(core::referenceSeconds(*next) < toLocal + 2 * core::secondsPerDay)) break;
      if (!(*next > at)) break;
      at = *next;
      stretches.push_back({core::referenceSeconds(at), static_cast<double>(calendar.utcOffsetSeconds(at))});
    }
  }

  // The instant of a local time: the stretch whose offset places it inside
  // itself, the earlier of two (a repeated hour); for a time that a clock
  // change skips, the offset before the change, which moves it forward.
  double instant(double local) const {
    std::optional<double> skipped;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
      const double candidate = local - stretches[i].offset;
      const bool afterStart = candidate >= stretches[i].from;
      const bool beforeEnd = i + 1 == stretches.size() || candidate < stretches[i + 1].from;
      if (afterStart && beforeEnd) return candidate;
      if (afterStart) skipped = candidate;
    }
    return skipped.value_or(local - stretches.front().offset);
  }
};

}  // namespace

YearCalendarLayout YearCalendarLayout::make(double width, core::Date today, const core::LocalCalendar& calendar) {
  YearCalendarLayout layout;
  const auto parts = calendar.parts(today);
  const std::int64_t todayNumber = yearGridDaysFromCivil(parts.year, parts.month, parts.day);
  const int offset = ((parts.weekday - calendar.firstWeekday()) % 7 + 7) % 7;
  const std::int64_t gridStart = todayNumber - offset - (shownDays - 1);
  const std::int64_t firstShown = todayNumber - (shownDays - 1);

  double pitch = (width - labelColumnWidth - 1) / columns;
  if (!std::isfinite(pitch)) pitch = smallestPitch;
  layout.pitch = std::clamp(pitch, smallestPitch, largestPitch);
  const double gap = std::min(layout.pitch * 0.25, largestGap);
  layout.side = layout.pitch - gap;
  layout.slotBase_ = static_cast<int>(firstShown - gridStart);

  const auto localSeconds = [](std::int64_t dayNumber) {
    return static_cast<double>(dayNumber - yearGridReferenceDay) * core::secondsPerDay;
  };
  const YearGridOffsets offsets(calendar, localSeconds(firstShown), localSeconds(todayNumber));
  const auto& names = yearGridNames();
  layout.cells.reserve(shownDays);
  for (int column = 0; column < columns; ++column) {
    for (int row = 0; row < rows; ++row) {
      const std::int64_t number = gridStart + column * rows + row;
      if (number < firstShown || number > todayNumber) continue;
      layout.cells.push_back({core::dateFromReference(offsets.instant(localSeconds(number))), column, row});
      const auto civil = yearGridCivilFromDays(number);
      if (civil.day == 1)
        layout.monthLabels.push_back(
            {names.months[static_cast<std::size_t>(civil.month - 1)], labelColumnWidth + column * layout.pitch});
    }
  }
  for (const int row : {1, 3, 5}) {
    const auto index = static_cast<std::size_t>((calendar.firstWeekday() + row - 1) % 7);
    layout.weekdayLabels.push_back(
        {names.weekdays[index], labelRowHeight + row * layout.pitch + layout.side / 2});
  }
  return layout;
}

std::optional<core::Date> YearCalendarLayout::day(double x, double y) const {
  if (!(pitch > 0)) return std::nullopt;
  const double column = std::floor((x - labelColumnWidth) / pitch);
  const double row = std::floor((y - labelRowHeight) / pitch);
  if (!(column >= 0 && column < columns && row >= 0 && row < rows)) return std::nullopt;
  const int index = static_cast<int>(column) * rows + static_cast<int>(row) - slotBase_;
  if (index < 0 || index >= static_cast<int>(cells.size())) return std::nullopt;
  return cells[static_cast<std::size_t>(index)].day;
}

std::optional<YearCalendarLayout::Cell> YearCalendarLayout::cell(core::Date day) const {
  const auto found =
      std::lower_bound(cells.begin(), cells.end(), day, [](const Cell& cell, core::Date d) { return cell.day < d; });
  if (found == cells.end() || found->day != day) return std::nullopt;
  return *found;
}

}  // namespace ombrelith::ui
