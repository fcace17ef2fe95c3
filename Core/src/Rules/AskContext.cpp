/*
 * Turns the latest figures and the slowdown causes into plain English text, one fact per line. The
 * time always comes first; without a snapshot one line says there are no figures yet, and the
 * causes are then left out as well. Otherwise the system figures come first, followed by two app
 * rankings and the slowdown check. Parts for hardware that may be absent, such as GPU, battery and
 * CPU temperature, are added only when there is a reading.
 */
#include "Core/Rules/AskContext.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>

#include "CheckupText.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {

namespace {

// Caps the slowdown lines: with six causes, the first four are written.
constexpr std::size_t causesNamed = 4;

// The words are fixed English and don't pass through localization. The return after the switch
// covers a value outside the enum.
std::string_view pressureWord(MemoryPressure pressure) {
  switch (pressure) {
    case MemoryPressure::normal: return "normal";
    case MemoryPressure::warning: return "warning";
    case MemoryPressure::critical: return "critical";
  }
  return "normal";
}

std::string_view thermalWord(ThermalPressure pressure) {
  switch (pressure) {
    case ThermalPressure::nominal: return "nominal";
    case ThermalPressure::fair: return "fair";
    case ThermalPressure::serious: return "serious";
    case ThermalPressure::critical: return "critical";
  }
  return "nominal";
}

// The power source is tested first, so a computer running on battery is never called charging,
// whatever the charging flag says.
std::string powerWord(const BatteryStats& battery) {
  if (battery.source == BatteryStats::PowerSource::battery) return "on battery";
  return battery.isCharging ? "charging" : "plugged in";
}

// ", CPU 65 °C", halves away from zero; nothing when there is no CPU reading
// or it cannot be written as a whole number.
std::string temperaturePart(const std::optional<SensorStats>& sensors) {
  if (!sensors) return {};
  auto celsius = sensors->temperature("cpu");
  if (!celsius) return {};
  const double rounded = std::round(*celsius);
  if (!std::isfinite(rounded) || rounded < -9.2e18 || rounded > 9.2e18) return {};
  return fmt::format(", CPU {} \u00B0C", static_cast<std::int64_t>(rounded));
}

// Takes the list already ranked and writes its leading entries, separated by commas. `entry`
// formats one app, which lets the CPU and memory lines share the same limit and separators.
std::string appEntries(const std::vector<AppAggregate>& ranked, auto entry) {
  std::string out;
  for (std::size_t i = 0; i < ranked.size() && i < static_cast<std::size_t>(AskContext::appsListed); ++i) {
    if (i > 0) out += ", ";
    out += entry(ranked[i]);
  }
  return out;
}

}  // namespace

// Each line ends with its own full stop apart from the heading of the causes and the causes
// themselves, whose ending comes from their detail text.
std::string AskContext::describe(const std::optional<Snapshot>& snapshot, const std::vector<SlowdownCause>& causes,
                                 Date now, const LocalCalendar& calendar) {
  std::vector<std::string> lines;
  lines.push_back("Time now: " + ruletext::dateAndTime(now, calendar.timeZoneID()) + ".");
  if (!snapshot) {
    lines.push_back("No figures yet: Ombrelith has just started.");
  } else {
    const SystemSample& s = snapshot->system;
    lines.push_back("CPU: " + Formatters::percent(s.cpu.totalPercent, 0) + " of the whole computer (" +
                    std::to_string(s.cpu.perCorePercent.size()) + " cores), load average " +
                    Formatters::number(s.cpu.loadAverage.one, 1) + ".");
    lines.push_back("Memory: " + Formatters::memory(s.memory.usedBytes) + " used of " +
                    Formatters::memory(s.memory.totalBytes) + ", memory pressure " +
                    std::string(pressureWord(s.memory.pressure)) + ", swap " +
                    Formatters::memory(s.memory.swapUsedBytes) + ".");
    // The first volume is taken as the startup disk, so this line depends on the order of the
    // list. With no volumes, the disk's read and write rates are left out too.
    if (!s.disk.volumes.empty()) {
      const auto& startup = s.disk.volumes.front();
      lines.push_back("Startup disk: " + Formatters::bytes(startup.freeBytes) + " free of " +
                      Formatters::bytes(startup.totalBytes) + "; reading " + Formatters::rate(s.disk.readBPS) +
                      ", writing " + Formatters::rate(s.disk.writeBPS) + ".");
    }
    lines.push_back("Network: receiving " + Formatters::rate(s.network.inBPS) + ", sending " +
                    Formatters::rate(s.network.outBPS) + ".");
    if (s.gpu) lines.push_back("GPU: " + Formatters::percent(s.gpu->utilizationPercent, 0) + ".");
    if (s.battery) {
      std::string time;
      // The remaining time stays an empty string when it is unknown, so the battery line closes
      // right after the power state.
      if (s.battery->timeRemaining) time = ", about " + Formatters::duration(*s.battery->timeRemaining) + " left";
      lines.push_back("Battery: " + Formatters::percent(s.battery->percent, 0) + ", " + powerWord(*s.battery) + time +
                      ".");
    }
    lines.push_back("Thermal pressure: " + std::string(thermalWord(s.thermal)) + temperaturePart(s.sensors) + ".");

    // The same apps are ranked twice, once per measure, so an app can appear in both lines.
    const auto busiest = AppAggregate::ranked(snapshot->apps, [](const AppAggregate& a) { return a.cpuPercent; });
    lines.push_back(
        "Busiest apps by CPU: " +
        appEntries(busiest,
                   [](const AppAggregate& a) { return a.app.name + " " + Formatters::percent(a.cpuPercent, 1); }) +
        ".");
    // The byte count is turned into a double for ranking only; the text is made from the original
    // integer.
    const auto largest =
        AppAggregate::ranked(snapshot->apps, [](const AppAggregate& a) { return static_cast<double>(a.memoryBytes); });
    lines.push_back(
        "Largest apps by memory: " +
        appEntries(largest,
                   [](const AppAggregate& a) { return a.app.name + " " + Formatters::memory(a.memoryBytes); }) +
        ".");

    if (causes.empty()) {
      lines.push_back("Slowdown check: nothing stands out.");
    } else {
      lines.push_back("Slowdown check, worst first:");
      // Causes are written in the order given and not sorted here, so the caller must pass them
      // worst first for the heading to hold.
      for (std::size_t i = 0; i < causes.size() && i < causesNamed; ++i)
        lines.push_back("- " + causes[i].title + ". " + causes[i].detail);
    }
  }

  // Line breaks go between lines only, so the text has none at its end.
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

}  // namespace ombrelith::core
