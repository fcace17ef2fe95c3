#include "Core/Foundation/Formatters.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::core {

namespace {

namespace number = icu::number;

std::string resolvedLocale(std::string_view locale) {
  return locale.empty() ? currentLocaleName() : std::string(locale);
}

std::string toUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The shapes of number text this file asks ICU for.
enum class Style : char {
  plain = 'n',    // fixed fraction digits, halves away from zero
  percent = 'p',  // the same with the locale's percent sign
  second = 's',   // narrow "5.2s", halves to even (the duration style's rounding)
  minute = 'm',   // narrow "3m", whole minutes
  hour = 'h',     // narrow "5h", whole hours
  weather = 'w',  // 100 °C in the locale's weather unit, for the Fahrenheit test
};

// More digits than a double carries say nothing; ICU refuses beyond 999.
int clampDigits(int digits) { return std::clamp(digits, 0, 17); }

number::LocalizedNumberFormatter build(Style style, const std::string& locale, int digits) {
  auto f = number::NumberFormatter::with().sign(UNUM_SIGN_NEGATIVE);  // never "-0"
  switch (style) {
    case Style::plain:
      f = f.precision(number::Precision::fixedFraction(digits)).roundingMode(UNUM_ROUND_HALFUP);
      break;
    case Style::percent:
      f = f.unit(icu::MeasureUnit::getPercent())
              .precision(number::Precision::fixedFraction(digits))
              .roundingMode(UNUM_ROUND_HALFUP);
      break;
    case Style::second:
      f = f.unit(icu::MeasureUnit::getSecond())
              .unitWidth(UNUM_UNIT_WIDTH_NARROW)
              .precision(number::Precision::fixedFraction(digits))
              .roundingMode(UNUM_ROUND_HALFEVEN);
      break;
    case Style::minute:
      f = f.unit(icu::MeasureUnit::getMinute())
              .unitWidth(UNUM_UNIT_WIDTH_NARROW)
              .precision(number::Precision::integer())
              .roundingMode(UNUM_ROUND_HALFEVEN);
      break;
    case Style::hour:
      f = f.unit(icu::MeasureUnit::getHour())
              .unitWidth(UNUM_UNIT_WIDTH_NARROW)
              .precision(number::Precision::integer())
              .roundingMode(UNUM_ROUND_HALFEVEN);
      break;
    case Style::weather:
      f = f.unit(icu::MeasureUnit::getCelsius())
              .usage("weather")
              .unitWidth(UNUM_UNIT_WIDTH_NARROW)
              .grouping(UNUM_GROUPING_OFF);
      break;
  }
  return f.locale(icu::Locale(locale.c_str()));
}

// Formatters are built on every shown figure, every tick, so they are kept per
// style, locale and digit count. A built LocalizedNumberFormatter is immutable
// and safe to use from several threads at once.
class NumberFormatters {
 public:
  const number::LocalizedNumberFormatter& get(Style style, const std::string& locale, int digits) {
    std::string key = fmt::format("{}{}|{}", static_cast<char>(style), digits, locale);
    {
      std::shared_lock lock(mutex_);
      if (auto it = cache_.find(key); it != cache_.end()) return *it->second;
    }
    auto built = std::make_unique<number::LocalizedNumberFormatter>(build(style, locale, digits));
    std::unique_lock lock(mutex_);
    auto [it, inserted] = cache_.try_emplace(std::move(key), std::move(built));
    return *it->second;  // entries are never removed, so the reference stays valid
  }

 private:
  std::shared_mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<number::LocalizedNumberFormatter>> cache_;
};

NumberFormatters& numberFormatters() {
  static NumberFormatters* formatters = new NumberFormatters;
  return *formatters;
}

std::optional<std::string> format(Style style, const std::string& locale, int digits, double value) {
  UErrorCode status = U_ZERO_ERROR;
  auto text = numberFormatters().get(style, locale, digits).formatDouble(value, status).toString(status);
  if (U_FAILURE(status)) return std::nullopt;
  return toUTF8(text);
}

// Joins texts in one of the locale's list styles: the narrow unit list
// ("1m 5s") or the wide "and" list ("A, B, and C"). Formatters are kept per
// type, width and locale. ICU does not promise that a ListFormatter may be
// shared between threads, so each is used under the lock. Should ICU fail,
// the items are joined with `fallbackSeparator`.
class ListFormatters {
 public:
  std::string join(UListFormatterType type, UListFormatterWidth width, const std::string& locale,
                   const icu::UnicodeString* items, int32_t count, const icu::UnicodeString& fallbackSeparator) {
    std::string key = fmt::format("{}{}|{}", static_cast<int>(type), static_cast<int>(width), locale);
    std::lock_guard lock(mutex_);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
      UErrorCode status = U_ZERO_ERROR;
      std::unique_ptr<icu::ListFormatter> f(
          icu::ListFormatter::createInstance(icu::Locale(locale.c_str()), type, width, status));
      if (U_FAILURE(status)) f.reset();
      it = cache_.emplace(std::move(key), std::move(f)).first;
    }
    icu::UnicodeString joined;
    UErrorCode status = U_ZERO_ERROR;
    if (it->second) it->second->format(items, count, joined, status);
    if (!it->second || U_FAILURE(status)) {
      joined.remove();
      for (int32_t i = 0; i < count; ++i) {
        if (i > 0) joined += fallbackSeparator;
        joined += items[i];
      }
    }
    return toUTF8(joined);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::unique_ptr<icu::ListFormatter>> cache_;
};

ListFormatters& listFormatters() {
  static ListFormatters* formatters = new ListFormatters;
  return *formatters;
}

std::string numberIn(double value, int digits, const std::string& locale) {
  if (!std::isfinite(value)) return std::string(Formatters::dash);
  digits = clampDigits(digits);
  if (auto text = format(Style::plain, locale, digits, value)) return *text;
  return fmt::format("{:.{}f}", value, digits);
}

std::string percentIn(double value, int digits, const std::string& locale) {
  if (!std::isfinite(value)) return std::string(Formatters::dash);
  if (digits < 1) {
    if (value > 0 && value < 0.5) {
      // Translator: a percentage below 1%. The argument is "1%" in the locale's style.
      return localized("<%@", percentIn(1, 0, locale));
    }
    value = std::round(value);
    digits = 0;
  }
  digits = clampDigits(digits);
  if (auto text = format(Style::percent, locale, digits, value)) return *text;
  return fmt::format("{:.{}f}%", value, digits);
}

// Unit names by scale step; French writes octets.
std::string_view unitName(int step, const std::string& locale) {
  static constexpr std::array<std::string_view, 6> english{"B", "kB", "MB", "GB", "TB", "PB"};
  static constexpr std::array<std::string_view, 6> french{"o", "ko", "Mo", "Go", "To", "Po"};
  const bool isFrench = std::string_view(icu::Locale(locale.c_str()).getLanguage()) == "fr";
  return (isFrench ? french : english)[static_cast<std::size_t>(step)];
}

// Every byte count is told one way, the desktop's: SI units (a kilobyte is
// 1,000 bytes, a gigabyte 10^9), with one decimal below 100 of a unit
// ("4.8 GB", "25.3 GB", "253 GB"). The figure is taken to the next unit as
// soon as its shown form would reach 1,000 ("1,000 kB" becomes "1.0 MB").
constexpr double sizeBase = 1000;

// The shown value: one decimal below 100, whole from there on.
double shownSize(double v) {
  const double tenths = std::round(v * 10) / 10;
  return tenths < 100 ? tenths : std::round(v);
}

std::string scaledSize(double x, std::string_view localeName) {
  if (std::isinf(x) && x > 0) return std::string(Formatters::dash);
  const std::string locale = resolvedLocale(localeName);
  double v = x >= 0 ? x : 0;  // a value that is not a number fails the test too
  int step = 0;
  if (std::round(v) >= sizeBase) {
    for (step = 1; step <= 4; ++step) {
      v /= sizeBase;
      if (shownSize(v) < sizeBase) break;
    }
    if (step == 5) v /= sizeBase;  // the last unit takes any size
  }
  const int digits = step >= 1 && shownSize(v) < 100 ? 1 : 0;
  return numberIn(v, digits, locale) + " " + std::string(unitName(step, locale));
}

std::string arrowRate(std::string_view arrow, double bytesPerSecond, bool compact, std::string_view locale) {
  std::string out(arrow);
  if (!compact) out += ' ';
  return out + Formatters::rate(bytesPerSecond, locale);
}

// Texts resolved once, for the rest of the process's life.
struct FixedTexts {
  std::array<std::string, 4> batteryStates;
  std::array<std::string, 4> thermal;
  std::string off;
};

const FixedTexts& fixedTexts() {
  static const FixedTexts texts = [] {
    FixedTexts t;
    t.batteryStates = {
        localized("Charging"),      // Translator: battery state on the power adapter.
        localized("Full"),          // Translator: battery state: fully charged, on the power adapter.
        localized("Not charging"),  // Translator: battery state: on the power adapter, held short of full.
        std::string(Formatters::dash),
    };
    t.thermal = {
        localized("Nominal"),   // Translator: thermal pressure level: normal.
        localized("Fair"),      // Translator: thermal pressure level: moderate.
        localized("Serious"),   // Translator: thermal pressure level: high.
        localized("Critical"),  // Translator: thermal pressure level: highest.
    };
    t.off = localized("Off");  // Translator: fan speed when the fans are stopped.
    return t;
  }();
  return texts;
}

// The metric text; the preferences store is only opened for temperatures.
std::string metricText(std::optional<double> value, Metric which, std::string_view localeName,
                       const Preferences* preferences) {
  if (!value || !std::isfinite(*value)) return std::string(Formatters::dash);
  const double v = *value;
  const std::string locale = resolvedLocale(localeName);
  switch (which) {
    case Metric::cpu:
    case Metric::gpu:
    case Metric::batteryLevel:
    case Metric::memoryPressure:
      return percentIn(v, 0, locale);
    case Metric::memory:
    case Metric::swapUsed:
      return Formatters::memory(v, locale);
    case Metric::energy:
    case Metric::powerDraw:
      return Formatters::power(v, locale);
    case Metric::diskRead:
    case Metric::diskWrite:
    case Metric::netIn:
    case Metric::netOut:
      return Formatters::rate(v, locale);
    case Metric::diskFree:
      return Formatters::bytes(v, locale);
    case Metric::energyImpact:
      return numberIn(v, 1, locale);
    case Metric::cpuTemperature:
    case Metric::gpuTemperature:
    case Metric::batteryTempCharging:
    case Metric::batteryTempInUse: {
      const auto unit = preferences ? currentTemperatureUnit(*preferences) : currentTemperatureUnit();
      return Formatters::temperature(v, locale, unit);
    }
    case Metric::fanSpeed:
      if (v >= 1) return localized("%@ rpm", numberIn(std::round(v), 0, locale));  // Translator: rpm = revolutions per minute.
      return fixedTexts().off;
    case Metric::thermalPressure:
      // Clamped as a real first: a huge value must not overflow the level.
      return Formatters::thermalPressureName(static_cast<std::int64_t>(std::clamp(std::round(v), 0.0, 3.0)));
    case Metric::onBattery:
      return percentIn(v * 100, 0, locale);
  }
  return std::string(Formatters::dash);
}

std::string axisText(double value, Metric which, std::string_view locale, const Preferences* preferences) {
  if (which == Metric::energyImpact) return Formatters::number(value, 0, locale);
  return metricText(value, which, locale, preferences);
}

}  // namespace

TemperatureUnit currentTemperatureUnit() { return currentTemperatureUnit(Preferences::standard()); }

TemperatureUnit currentTemperatureUnit(const Preferences& preferences) {
  const auto stored = preferences.text(temperatureUnitDefaultsKey);
  if (stored == "fahrenheit") return TemperatureUnit::fahrenheit;
  if (stored == "celsius") return TemperatureUnit::celsius;
  return TemperatureUnit::automatic;
}

namespace Formatters {

std::string number(double value, int fractionDigits, std::string_view locale) {
  return numberIn(value, fractionDigits, resolvedLocale(locale));
}

std::string percent(double value, int fractionDigits, std::string_view locale) {
  return percentIn(value, fractionDigits, resolvedLocale(locale));
}

std::string memory(double count, std::string_view locale) { return scaledSize(count, locale); }

std::string bytes(double count, std::string_view locale) { return scaledSize(count, locale); }

std::string rate(double bytesPerSecond, std::string_view locale) {
  auto text = bytes(bytesPerSecond, locale);
  if (text != dash) text += "/s";
  return text;
}

std::string download(double bytesPerSecond, bool compact, std::string_view locale) {
  return arrowRate("\u2193", bytesPerSecond, compact, locale);
}

std::string upload(double bytesPerSecond, bool compact, std::string_view locale) {
  return arrowRate("\u2191", bytesPerSecond, compact, locale);
}

std::string power(double milliwatts, std::string_view localeName) {
  const std::string locale = resolvedLocale(localeName);
  if (std::isnan(milliwatts) || milliwatts < 0) return numberIn(0, 0, locale) + " W";
  if (std::isinf(milliwatts)) return std::string(dash);
  const double watts = milliwatts / 1000;
  if (watts > 0 && watts < 0.005) return "<" + numberIn(0.01, 2, locale) + " W";
  int digits = 0;
  if (watts == 0) digits = 0;
  else if (std::round(watts * 100) / 100 < 1) digits = 2;
  else if (std::round(watts * 10) / 10 < 10) digits = 1;
  return numberIn(watts, digits, locale) + " W";
}

namespace {

// The C and POSIX locales (ICU reads them as "en_US_POSIX") say nothing about
// measures: a machine left in them is a server or a container, not a person
// in the United States, so they read as metric.
bool isPosixLocale(const std::string& name) {
  const icu::Locale locale(name.c_str());
  const std::string_view language = locale.getLanguage();
  return language == "c" || language == "posix" || std::string_view(locale.getVariant()) == "POSIX";
}

}  // namespace

bool prefersFahrenheit(std::string_view localeName) {
  static std::shared_mutex mutex;
  static auto* known = new std::unordered_map<std::string, bool>;
  const std::string locale = resolvedLocale(localeName);
  {
    std::shared_lock lock(mutex);
    if (auto it = known->find(locale); it != known->end()) return it->second;
  }
  const auto text = isPosixLocale(locale) ? std::string() : format(Style::weather, locale, 0, 100).value_or("");
  const bool fahrenheit =
      text.find("212") != std::string::npos || text.find("\u0662\u0661\u0662") != std::string::npos;
  std::unique_lock lock(mutex);
  known->emplace(locale, fahrenheit);
  return fahrenheit;
}

std::string temperature(double celsius, std::string_view localeName, TemperatureUnit unit) {
  const std::string locale = resolvedLocale(localeName);
  double value = celsius;
  if (unit == TemperatureUnit::fahrenheit || (unit == TemperatureUnit::automatic && prefersFahrenheit(locale)))
    value = celsius * 9 / 5 + 32;
  if (!std::isfinite(value)) return std::string(dash);
  return numberIn(std::round(value), 0, locale) + "\u00B0";
}

std::string seconds(double value, std::string_view localeName) {
  if (std::isinf(value) && value > 0) return std::string(dash);
  const std::string locale = resolvedLocale(localeName);
  const double s = value > 0 ? value : 0;  // negative and not-a-number count as 0
  if (s < 10) return format(Style::second, locale, 1, s).value_or(fmt::format("{:.1f}s", s));

  // Whole seconds, halves to even, then split; a unit that is zero is left out.
  const double total = std::nearbyint(s);
  const double minutes = std::floor(total / 60);
  const double rest = total - minutes * 60;
  icu::UnicodeString parts[2];
  int32_t count = 0;
  if (minutes > 0)
    parts[count++] = icu::UnicodeString::fromUTF8(
        format(Style::minute, locale, 0, minutes).value_or(fmt::format("{:.0f}m", minutes)));
  if (rest > 0 || count == 0)
    parts[count++] =
        icu::UnicodeString::fromUTF8(format(Style::second, locale, 0, rest).value_or(fmt::format("{:.0f}s", rest)));
  if (count == 1) return toUTF8(parts[0]);
  return listFormatters().join(ULISTFMT_TYPE_UNITS, ULISTFMT_WIDTH_NARROW, locale, parts, count, u" ");
}

std::string hoursAndMinutes(double value, int maximumUnits, std::string_view localeName) {
  if (std::isinf(value) && value > 0) return std::string(dash);
  const std::string locale = resolvedLocale(localeName);
  const double s = value > 0 ? value : 0;  // negative and not-a-number count as 0
  double hours = 0;
  double minutes = 0;
  if (maximumUnits < 2) {
    // One unit: whole hours from an hour on, else whole minutes; 59.5
    // minutes round up into the hour.
    minutes = std::round(s / 60);
    if (s >= 3'600 || minutes >= 60) {
      hours = std::max(1.0, std::round(s / 3'600));
      minutes = 0;
    }
  } else {
    const double total = std::round(s / 60);
    hours = std::floor(total / 60);
    minutes = total - hours * 60;
  }
  icu::UnicodeString parts[2];
  int32_t count = 0;
  if (hours > 0)
    parts[count++] =
        icu::UnicodeString::fromUTF8(format(Style::hour, locale, 0, hours).value_or(fmt::format("{:.0f}h", hours)));
  if (minutes > 0 || count == 0)
    parts[count++] = icu::UnicodeString::fromUTF8(
        format(Style::minute, locale, 0, minutes).value_or(fmt::format("{:.0f}m", minutes)));
  if (count == 1) return toUTF8(parts[0]);
  return listFormatters().join(ULISTFMT_TYPE_UNITS, ULISTFMT_WIDTH_NARROW, locale, parts, count, u" ");
}

std::string duration(Duration d) {
  const std::int64_t t = std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(d).count(), 0);
  const std::int64_t days = t / 86'400;
  const std::int64_t hours = t % 86'400 / 3'600;
  const std::int64_t minutes = t % 3'600 / 60;
  const std::int64_t secs = t % 60;
  // Minutes never stand beside days, nor seconds beside minutes. Translator
  // notes: d = days, h = hours, m = minutes, s = seconds.
  if (days > 0 && hours > 0) return localized("%lldd %lldh", days, hours);
  if (days > 0) return localized("%lldd", days);
  if (hours > 0 && minutes > 0) return localized("%lldh %lldm", hours, minutes);
  if (hours > 0) return localized("%lldh", hours);
  if (minutes > 0) return localized("%lldm", minutes);
  return localized("%llds", secs);
}

std::string andList(const std::vector<std::string>& items, std::string_view locale) {
  std::vector<icu::UnicodeString> texts;
  texts.reserve(items.size());
  for (const auto& item : items) texts.push_back(icu::UnicodeString::fromUTF8(item));
  return listFormatters().join(ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, resolvedLocale(locale), texts.data(),
                               static_cast<int32_t>(texts.size()), u", ");
}

std::string loadAverage(const LoadAverage& load, std::string_view localeName) {
  const std::string locale = resolvedLocale(localeName);
  return numberIn(load.one, 2, locale) + "  " + numberIn(load.five, 2, locale) + "  " + numberIn(load.fifteen, 2, locale);
}

std::string localDay(Date date, std::string_view timeZoneID) {
  // ISO 8601 counts in the proleptic Gregorian calendar (ICU's calendar turns
  // Julian before 1582), so only the zone's offset comes from ICU.
  const double local = ReferenceClock::toUnixSeconds(date) + LocalCalendar(timeZoneID).utcOffsetSeconds(date);
  const double days = std::floor(local / 86'400);
  if (!(std::abs(days) < 10'000'000)) return std::string(dash);  // beyond the calendar's years, or not a number
  const std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(static_cast<std::int64_t>(days)))};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

std::string displayPath(std::string_view path, std::string_view home) {
  if (!home.empty() && path.starts_with(home) && (path.size() == home.size() || path[home.size()] == '/'))
    return "~" + std::string(path.substr(home.size()));
  return std::string(path);
}

std::string batteryTime(const BatteryStats& battery) {
  if (battery.source == BatteryStats::PowerSource::battery)
    return battery.timeRemaining ? duration(*battery.timeRemaining) : std::string(dash);
  const auto& texts = fixedTexts().batteryStates;
  if (battery.isCharging) return texts[0];
  return battery.percent >= 95 ? texts[1] : texts[2];
}

std::string batteryPower(const BatteryStats& battery, std::string_view locale) {
  if (battery.source == BatteryStats::PowerSource::ac) return batteryTime(battery);
  if (!battery.powerDrawWatts) return std::string(dash);
  return power(*battery.powerDrawWatts * 1000, locale);
}

const std::array<std::string, 4>& batteryStateTexts() { return fixedTexts().batteryStates; }

const std::string& thermalPressureName(std::int64_t level) {
  return fixedTexts().thermal[static_cast<std::size_t>(std::clamp<std::int64_t>(level, 0, 3))];
}

std::string metric(std::optional<double> value, Metric which, std::string_view locale) {
  return metricText(value, which, locale, nullptr);
}

std::string metric(std::optional<double> value, Metric which, std::string_view locale,
                   const Preferences& preferences) {
  return metricText(value, which, locale, &preferences);
}

std::string axis(double value, Metric which, std::string_view locale) {
  return axisText(value, which, locale, nullptr);
}

std::string axis(double value, Metric which, std::string_view locale, const Preferences& preferences) {
  return axisText(value, which, locale, &preferences);
}

}  // namespace Formatters

}  // namespace ombrelith::core
