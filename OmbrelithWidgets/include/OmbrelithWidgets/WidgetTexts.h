#pragma once

// The widgets' texts and the few values their views compute: figure texts,
// the battery symbol and state, the memory gauge's fraction, the today
// widget's in-use and summary texts, the ribbon's hour labels and the large
// widget's "Updated … ago". Every user-visible text goes through the
// program's catalog with its English text as the key.

#include <optional>
#include <string>
#include <string_view>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Localized.h"
#include "Readouts/WidgetSnapshot.h"

namespace ombrelith::core {
class LocalCalendar;
}

namespace ombrelith::widgets {

const core::StringsCatalog& widgetStrings();

template <class... Args>
std::string widgetText(std::string_view key, Args&&... args) {
  return core::localizedIn(widgetStrings(), key, std::forward<Args>(args)...);
}

// Figures: whole percents ("–" for an absent GPU figure) and memory sizes.
std::string percentText(double percent, std::string_view locale = {});
std::string gpuText(const std::optional<double>& percent, std::string_view locale = {});
std::string memoryText(std::uint64_t bytes, std::string_view locale = {});

std::string batterySymbol(bool isCharging, double percent);
std::string batteryStateText(bool isCharging, bool onAC);

// Used over total memory, within 0...1; 0 for a total of 0.
double memoryFraction(const readouts::WidgetSnapshot& snapshot);

// Hours and minutes in narrow units, zero units left out ("2h 5m", "1m", "2h").
std::string dayDuration(double seconds, std::string_view locale = {});

// "%@ in use" from a minute of use on; nothing below.
std::optional<std::string> inUseText(double activeSeconds, std::string_view locale = {});

// "Slowdowns: 2 · Alerts: 3 · Agents: 1h 5m", or "A quiet day so far".
std::string todaySummary(const readouts::WidgetSnapshot::Today& today, std::string_view locale = {});

// An hour of a day as the locale writes the hour alone ("12 AM", "18 Uhr").
std::string hourLabel(core::Date at, const core::LocalCalendar& calendar, std::string_view locale = {});

// "Updated %@ ago": the whole minutes since the stamp (at least one), in
// hours and minutes from an hour on, spelt out.
std::string updatedAgoText(core::Date updatedAt, core::Date now, std::string_view locale = {});

}  // namespace ombrelith::widgets
