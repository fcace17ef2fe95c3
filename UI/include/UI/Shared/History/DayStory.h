#pragma once

// The one place where the interface reads the story of a single day, and
// where each of its events gets its words, its symbol and its tint: the day
// timeline, the comparison of two days and the Today card all read a day
// through DayStoryLoader and word it through DayEventWords, so the same
// event reads and looks the same everywhere.

#include <QColor>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Analyses/DayEvent.h"
#include "Core/Devices/PowerEvent.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Crashes/CrashFilter.h"

namespace ombrelith::core {
class AlertStateStore;
class CrashReportSource;
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class PageServices;
class LiveMetrics;
enum class MetricPalette;

// What reading a day takes from the app, gathered on the interface thread.
struct DayStorySources {
  std::shared_ptr<core::HistoryStore> history;
  std::shared_ptr<core::AlertStateStore> alertLog;
  std::shared_ptr<core::CrashReportSource> crashReports;  // none: no crashes
  bool hasBattery = false;
  // A fresh installed-version lookup for each read.
  std::function<CrashFilter::VersionLookup()> versions = [] { return CrashFilter::systemLookup(); };
  // The name a desktop id's entry gives its app; none when it has no entry.
  std::function<std::optional<std::string>(const std::string& desktopID)> appName = desktopAppName;

  static DayStorySources from(PageServices& services, LiveMetrics& metrics);
  // The Name of the desktop entry of an id in the XDG data folders.
  static std::optional<std::string> desktopAppName(const std::string& desktopID);
};

// A day's story with the app names its sensor events show.
struct LoadedDay {
  core::DayStoryResult story;
  // By the sensor event's app text: the name its desktop entry gives.
  std::map<std::string, std::string> sensorNames;
  friend bool operator==(const LoadedDay&, const LoadedDay&) = default;
};

struct DayStoryLoader {
  DayStoryLoader() = delete;

  // The story of the day holding `day`, up to `now`: the crash reports since
  // the day's start, narrowed to the installed versions, then the day-story
  // reader over the history and the alert log. Blocks: call it off the
  // interface thread. Never fails.
  static LoadedDay load(core::Date day, core::Date now, const DayStorySources& sources,
                        const core::LocalCalendar& calendar);
};

// A tint of an event: a fixed colour, or a slot the metric palette colours.
enum class EventTint { orange, red, green, yellow, purple, indigo, busy, power, traffic };

namespace DayEventWords {
// The localized title of a wake cause ("Lid opened").
std::string wakeTitle(core::WakeCause cause);
// The event's line. `names` gives the app names of sensor events.
std::string text(const core::DayEvent& event, const std::map<std::string, std::string>& names = {});
// The symbol's name.
std::string_view symbol(const core::DayEvent& event);
EventTint tint(const core::DayEvent& event);
// The colour of a tint under a palette, and under the user's palette now.
QColor color(EventTint tint, MetricPalette palette, ColorScheme scheme);
QColor color(EventTint tint, ColorScheme scheme);
}  // namespace DayEventWords

}  // namespace ombrelith::ui
