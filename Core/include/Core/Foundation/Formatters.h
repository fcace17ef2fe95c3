#pragma once

// Formatters: the one place where figures become text. Every percentage, byte
// count, rate, power, temperature, duration, load average, battery state and
// path that is shown anywhere goes through here, so the same figure reads the
// same in the app, the widget, spoken summaries and the checkup.
//
// Operations taking a `locale` format their numbers for it (an ICU name such
// as "en_US"); an empty locale means the current one (currentLocaleName()).
// Words around the numbers always come from the current locale's catalog.
// The dash "–" stands for a figure that is absent or cannot be shown.
//
// Everything here may be called from any thread at once.

#include <array>
#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Records/Metric.h"

namespace ombrelith::core {

class Preferences;
struct BatteryStats;
struct LoadAverage;

// The user's choice of temperature scale, stored under "temperatureUnit" as
// the case's text.
enum class TemperatureUnit { automatic, celsius, fahrenheit };

inline constexpr std::string_view temperatureUnitDefaultsKey = "temperatureUnit";

// The stored choice, read afresh on every call so a change shows on the next
// figure: "fahrenheit" and "celsius" choose those scales, anything else
// (nothing stored, "automatic", an unknown text, a value that is no text)
// means automatic. The first form reads the user's own store.
TemperatureUnit currentTemperatureUnit();
TemperatureUnit currentTemperatureUnit(const Preferences& preferences);

// Whole milliseconds of a duration, truncated toward zero. (Its seconds as a
// real are toSeconds() of Core/Date.h.)
inline std::int64_t toMilliseconds(Duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

namespace Formatters {

inline constexpr std::string_view dash = "\u2013";

// A plain number with exactly `fractionDigits` digits after the separator and
// the locale's grouping, halves rounded away from zero. A value that is not
// finite reads as the dash.
std::string number(double value, int fractionDigits, std::string_view locale = {});

// A value on the 0-to-100 scale as a percentage. With 0 digits a value
// strictly between 0 and 0.5 reads "<1%", and others round to a whole percent.
// A value that is not finite reads as the dash.
std::string percent(double value, int fractionDigits, std::string_view locale = {});

// Byte counts, all in the one convention the desktop uses: SI units that step
// by 1000 (memory too: 25.3e9 bytes of memory read "25.3 GB", as the
// desktop's own monitor says), with one fraction digit below 100 of a unit
// ("1.0 kB", "25.3 GB", "253 GB", "999 B"). `memory` is the same text as
// `bytes`, kept for the figures that are memory. Negative and not-a-number
// counts read as 0 B; an infinite count reads as the dash.
std::string memory(double bytes, std::string_view locale = {});
std::string bytes(double bytes, std::string_view locale = {});
template <std::integral T>
std::string memory(T count, std::string_view locale = {}) {
  return memory(static_cast<double>(count), locale);
}
template <std::integral T>
std::string bytes(T count, std::string_view locale = {}) {
  return bytes(static_cast<double>(count), locale);
}

// Bytes per second: the `bytes` text followed by "/s"; download and upload put
// an arrow first ("↓ 1.2 MB/s", compact "↓1.2 MB/s").
std::string rate(double bytesPerSecond, std::string_view locale = {});
std::string download(double bytesPerSecond, bool compact = false, std::string_view locale = {});
std::string upload(double bytesPerSecond, bool compact = false, std::string_view locale = {});

// Milliwatts shown in watts: "<0.01 W", "0.99 W", "1.0 W", "10 W". Negative
// and not-a-number powers read as 0 W; an infinite power reads as the dash.
std::string power(double milliwatts, std::string_view locale = {});

// Whole degrees with "°" and no scale letter, in Fahrenheit when the unit says
// so or when it is automatic and the locale prefers Fahrenheit. Callers pass
// currentTemperatureUnit(). A reading that is not finite reads as the dash.
std::string temperature(double celsius, std::string_view locale, TemperatureUnit unit);

// Whether the locale shows weather temperatures in Fahrenheit; the C and
// POSIX locales do not (they have no measurement system and read as metric).
bool prefersFahrenheit(std::string_view locale = {});

// Seconds as minutes and seconds in the narrow unit style ("1m 5s", "4.2s":
// one fraction digit below 10 s). Negative and not-a-number values count as
// 0; an infinite value reads as the dash.
std::string seconds(double seconds, std::string_view locale = {});

// A duration in hours and minutes, narrow ("5h 12m", "2h", "45m"), with at
// most `maximumUnits` units (1 or 2) counted from the largest that is not
// zero; the last one shown carries the rest rounded to the nearest whole
// unit, and a unit that is zero is left out. With one unit an hour or more
// reads in whole hours (1 h 40 min reads "2h"). What rounds to no minutes
// reads "0m"; negative and not-a-number durations count as 0, an infinite
// one reads as the dash.
std::string hoursAndMinutes(double seconds, int maximumUnits, std::string_view locale = {});

// The largest whole units of a duration: "2d 3h", "2d", "1h 5m", "1h", "45m",
// "59s". Only whole seconds count; a negative duration reads "0s".
std::string duration(Duration duration);

// Texts joined in the locale's "and" list at standard width: "A", "A and B",
// "A, B, and C"; nothing for no texts.
std::string andList(const std::vector<std::string>& items, std::string_view locale = {});

// The three load averages with two fraction digits, joined by two spaces.
std::string loadAverage(const LoadAverage& load, std::string_view locale = {});

// The calendar day of a moment in a time zone (IANA name), "2026-03-09".
std::string localDay(Date date, std::string_view timeZoneID);

// A path under the home folder written with "~" ("/home/a/x" -> "~/x").
std::string displayPath(std::string_view path, std::string_view home);

// On battery the time left ("–" when unknown); on the power adapter
// "Charging", "Full" (95 % or more) or "Not charging".
std::string batteryTime(const BatteryStats& battery);

// On battery the power it delivers ("–" when unknown); on the power adapter
// the same text as batteryTime.
std::string batteryPower(const BatteryStats& battery, std::string_view locale = {});

// The battery texts on the power adapter and the dash, in the order
// "Charging", "Full", "Not charging", "–".
const std::array<std::string, 4>& batteryStateTexts();

// The name of a thermal-pressure level; levels outside 0 to 3 are clamped.
const std::string& thermalPressureName(std::int64_t level);

// A metric's value in its unit ("12%", "1.5 GB", "2.3 MB/s", "37°",
// "1,234 rpm", "Serious"...); an absent or non-finite value reads as the dash.
// Temperatures follow the stored unit of `preferences` (the first form reads
// the user's own store, and only for temperature metrics).
std::string metric(std::optional<double> value, Metric metric, std::string_view locale = {});
std::string metric(std::optional<double> value, Metric metric, std::string_view locale,
                   const Preferences& preferences);

// A chart-axis label: the metric text, except that the energy score has no
// fraction digit.
std::string axis(double value, Metric metric, std::string_view locale = {});
std::string axis(double value, Metric metric, std::string_view locale, const Preferences& preferences);

}  // namespace Formatters

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::TemperatureUnit> {
  static constexpr std::array<std::pair<TemperatureUnit, std::string_view>, 3> values{
      {{TemperatureUnit::automatic, "automatic"},
       {TemperatureUnit::celsius, "celsius"},
       {TemperatureUnit::fahrenheit, "fahrenheit"}}};
};
