#include "Core/Slowdown/MacReportText.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <variant>

#include "Core/Devices/SystemProcessDescriptions.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/SystemName.h"

namespace ombrelith::core {

namespace {

// A report's span in whole seconds (never below one), as at most two
// neighbouring units of hours, minutes and seconds with zero units left out:
// "1m 30s", "59m 46s", "2h 1m", "3h".
std::string reportDuration(double seconds) {
  // Not-a-number and anything below a second read as one second; the upper
  // clamp keeps the conversion defined for figures no report holds.
  const double rounded = std::round(std::clamp(std::isnan(seconds) ? 1.0 : seconds, 1.0, 1.0e15));
  const auto total = static_cast<std::int64_t>(rounded);
  const std::int64_t hours = total / 3'600;
  const std::int64_t minutes = total % 3'600 / 60;
  const std::int64_t secs = total % 60;
  if (hours > 0) return minutes > 0 ? localized("%lldh %lldm", hours, minutes) : localized("%lldh", hours);
  if (minutes > 0) return secs > 0 ? localized("%lldm %llds", minutes, secs) : localized("%lldm", minutes);
  return localized("%llds", secs);
}

}  // namespace

std::string MacReportText::who(const MacReport& report, const std::optional<std::string>& owner) {
  // An empty process name names nobody, like an absent one.
  const bool hasProcess = report.process && !report.process->empty();
  const bool hasOwner = owner && !owner->empty();
  if (hasProcess && hasOwner && *owner != *report.process) {
    // Translators: A process and the app it belongs to.
    return localized("%@, in %@", *report.process, *owner);
  }
  const std::string name = hasProcess ? *report.process : hasOwner ? *owner : std::string();
  if (auto description = SystemProcesses::describe(name)) return name + " (" + *description + ")";
  return name;
}

std::string MacReportText::describe(const MacReport& report, const std::optional<std::string>& owner) {
  const std::string name = who(report, owner);
  if (const auto* writes = std::get_if<MacReport::DiskWrites>(&report.kind)) {
    const double perSecond = writes->seconds > 0 ? writes->bytes / writes->seconds : 0;
    // Translators: the system flagged heavy disk writes: who, how much, how long, the rate.
    return localized("%@ wrote %@ to disk in %@, %@ a second", name, Formatters::bytes(writes->bytes),
                     reportDuration(writes->seconds), Formatters::bytes(perSecond));
  }
  if (const auto* cpu = std::get_if<MacReport::CPU>(&report.kind)) {
    if (report.repeats <= 1) {
      // Translators: the system flagged heavy CPU use: who, CPU time, over how long.
      return localized("%@ kept the processor busy for %@ of %@", name, reportDuration(cpu->seconds),
                       reportDuration(cpu->over));
    }
    // Translators: the system (its name) flagged a process for heavy CPU use, repeatedly.
    return localized("%@ went past %@'s limit for processor use %lld times", name, systemName(), report.repeats);
  }
  if (const auto* wakeups = std::get_if<MacReport::Wakeups>(&report.kind)) {
    if (report.repeats <= 1) {
      // Translators: the system flagged too many wake-ups: who, how many, over how long.
      return localized("%@ woke the processor %@ times in %@", name, Formatters::number(std::trunc(wakeups->count), 0),
                       reportDuration(wakeups->over));
    }
    // Translators: the system (its name) flagged a process for too many wake-ups, repeatedly.
    return localized("%@ went past %@'s limit for waking the processor %lld times", name, systemName(), report.repeats);
  }
  if (std::holds_alternative<MacReport::MemoryKill>(report.kind)) {
    // Translators: an app closed by the system (its name) for lack of memory.
    return localized("%@ closed %@ because memory ran out", systemName(), name);
  }
  if (std::holds_alternative<MacReport::Panic>(report.kind))
    return localized("Your computer restarted on its own (a kernel panic)");
  return localized("A shutdown hung before your computer turned off");
}

}  // namespace ombrelith::core
