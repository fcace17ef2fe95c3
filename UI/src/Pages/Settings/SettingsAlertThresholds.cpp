/*
 * Defines which thresholds each alert rule offers and how a threshold is worded. A picker joins a
 * title, a list of choices in the rule's own unit, and a form that tells choiceLabel how to read
 * that unit. ruleSummary uses the same labels, so a change of form shows up there too. pickerIndex
 * finds a stored value among the choices by exact match.
 */
#include "UI/Pages/Settings/SettingsAlertThresholds.h"

#include <unicode/locid.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

// Memory choices use the binary units and disk and network choices the decimal ones. They aren't
// interchangeable: 512 * thresholdMiB is 536,870,912, while 512 * thresholdMB is 512,000,000.
constexpr double thresholdMiB = 1'048'576;
constexpr double thresholdGiB = 1'073'741'824;
constexpr double thresholdMB = 1'000'000;
constexpr double thresholdGB = 1'000'000'000;

}  // namespace

// Splits a day count for display: 10 gives one week and three days, 14 just two weeks. An empty
// locale means the current one.
std::string weeksAndDays(std::int64_t days, std::string_view locale) {
  const std::string name = locale.empty() ? core::currentLocaleName() : std::string(locale);
  UErrorCode status = U_ZERO_ERROR;
  icu::MeasureFormat format(icu::Locale(name.c_str()), UMEASFMT_WIDTH_WIDE, status);
  std::vector<icu::Measure> parts;
  const std::int64_t weeks = days / 7, rest = days % 7;
  if (weeks > 0)
    parts.emplace_back(icu::Formattable(static_cast<int64_t>(weeks)), icu::MeasureUnit::createWeek(status), status);
  // A zero day part is left out after whole weeks but kept when there are none, so 0 reads as zero
  // days and not as empty text.
  if (rest > 0 || weeks == 0)
    parts.emplace_back(icu::Formattable(static_cast<int64_t>(rest)), icu::MeasureUnit::createDay(status), status);
  icu::UnicodeString text;
  icu::FieldPosition position;
  format.formatMeasures(parts.data(), static_cast<int32_t>(parts.size()), text, position, status);
  // One check is enough: ICU calls pass the status along and do nothing once it holds a failure.
  // The fallback is the bare number of days.
  if (U_FAILURE(status)) return std::to_string(days);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// The value is in the unit of the form, not in a common base unit: 3 means three minutes in one
// form and three times in another.
std::string ThresholdPicker::choiceLabel(double value, std::string_view locale) const {
  using std::chrono::seconds;
  switch (form) {
    case Form::percent:
      return core::Formatters::percent(value, 0, locale);
    case Form::memory:
      return core::Formatters::memory(value, locale);
    case Form::bytes:
      return core::Formatters::bytes(value, locale);
    case Form::rate:
      return core::Formatters::rate(value, locale);
    case Form::weeksAndDays:
      return weeksAndDays(static_cast<std::int64_t>(value), locale);
    // The fraction is cut before formatting, so 2.9 reads as 2 and isn't rounded up to 3.
    case Form::wholeNumber:
      return core::Formatters::number(std::trunc(value), 0, locale);
    // The cast comes after the multiplication, so parts of a minute survive: 1.5 becomes 90
    // seconds. The hours below work the same way, with 3600.
    case Form::minutes:
      return core::Formatters::duration(seconds(static_cast<std::int64_t>(value * 60)));
    case Form::hours:
      return core::Formatters::duration(seconds(static_cast<std::int64_t>(value * 3600)));
    case Form::times:
      return core::Formatters::number(std::trunc(value), 0, locale) + "\u00D7";
  }
  return {};
}

// The choices are the very numbers kept as thresholds. If one is changed or removed, a stored
// value that used it no longer matches in pickerIndex.
std::optional<ThresholdPicker> thresholdPicker(core::AlertRule rule) {
  using core::AlertRule;
  using Form = ThresholdPicker::Form;
  switch (rule) {
    case AlertRule::highCPU:
      return ThresholdPicker{uiText("Above"), {50, 60, 70, 80, 90}, Form::percent};
    case AlertRule::growingMemory:
      return ThresholdPicker{
          uiText("Grows by"), {512 * thresholdMiB, thresholdGiB, 2 * thresholdGiB, 4 * thresholdGiB}, Form::memory};
    case AlertRule::heavyDisk:
      return ThresholdPicker{uiText("Writing above"),
                             {20 * thresholdMB, 50 * thresholdMB, 100 * thresholdMB, 200 * thresholdMB},
                             Form::rate};
    case AlertRule::heavyNetwork:
      return ThresholdPicker{
          uiText("Above"), {thresholdMB, 5 * thresholdMB, 10 * thresholdMB, 50 * thresholdMB}, Form::rate};
    case AlertRule::accessoryBatteryLow:
      return ThresholdPicker{uiText("At or below"), {10, 15, 20, 25}, Form::percent};
    case AlertRule::diskFilling:
      return ThresholdPicker{uiText("Full within"), {7, 14, 30}, Form::weeksAndDays};
    case AlertRule::diskLow:
      return ThresholdPicker{uiText("Free space below"),
                             {5 * thresholdGB, 10 * thresholdGB, 20 * thresholdGB, 50 * thresholdGB},
                             Form::bytes};
    case AlertRule::appCrashing:
      return ThresholdPicker{uiText("Crashes in a day"), {2, 3, 5}, Form::wholeNumber};
    case AlertRule::overheating:
      return ThresholdPicker{uiText("Slowed down for"), {3, 5, 8}, Form::minutes};
    case AlertRule::hotspotData:
      return ThresholdPicker{uiText("In 10 minutes, above"),
                             {50 * thresholdMB, 200 * thresholdMB, 500 * thresholdMB, thresholdGB},
                             Form::bytes};
    case AlertRule::runawayProcess:
      return ThresholdPicker{uiText("At a full core for"), {5, 10, 15, 30}, Form::minutes};
    case AlertRule::outOfTheOrdinary:
      return ThresholdPicker{uiText("At least"), {3, 4, 6, 10}, Form::times};
    case AlertRule::agentLongSession:
      return ThresholdPicker{uiText("Running longer than"), {1, 2, 4, 8, 12}, Form::hours};
    case AlertRule::agentMemory:
      return ThresholdPicker{uiText("Holding at least"),
                             {4 * thresholdGiB, 8 * thresholdGiB, 16 * thresholdGiB, 32 * thresholdGiB},
                             Form::memory};
    case AlertRule::dataBudget:
      return ThresholdPicker{uiText("At"), {50, 75, 80, 90}, Form::percent};
    // These rules offer no choice of threshold. They are named one by one instead of under a
    // default, so a compiler can point out a new rule that is missing here.
    case AlertRule::notSleeping:
    case AlertRule::connectionLost:
    case AlertRule::newStartupItem:
    case AlertRule::vulnerableSoftware:
      return std::nullopt;
  }
  return std::nullopt;
}

// Gives the position of the stored value, or -1 if it isn't offered: with 50, 60, 70, 80, 90 a
// stored 80 gives 3 and 85 gives -1. Callers must handle -1 before using it as an index. Exact
// comparison works for the choices above because they are whole numbers that a double holds
// exactly.
int pickerIndex(std::span<const double> choices, double stored) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == stored) return static_cast<int>(i);
  return -1;
}

// The same search for whole-number settings, without a detour through double, which can't hold
// every 64-bit value. An empty list gives -1 here too.
int pickerIndex(std::span<const std::int64_t> choices, std::int64_t stored) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == stored) return static_cast<int>(i);
  return -1;
}

}  // namespace ombrelith::ui
