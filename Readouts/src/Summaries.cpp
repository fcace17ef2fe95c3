#include "Readouts/Summaries.h"

#include <chrono>
#include <limits>
#include <variant>

#include "Core/Foundation/Formatters.h"
#include "ReadoutsNumbers.h"
#include "ReadoutsTexts.h"

namespace ombrelith::readouts::Summaries {

namespace {

std::string joinedSentences(const std::vector<std::string>& sentences) {
  std::string out;
  for (const auto& sentence : sentences) {
    if (!out.empty()) out += ' ';
    out += sentence;
  }
  return out;
}

std::string spokenPercent(double value, std::string_view locale) { return core::Formatters::percent(value, 0, locale); }

// An idle time as a duration; minutes beyond any real idle time are clamped
// so the conversion to nanoseconds cannot overflow.
core::Duration idleDuration(std::int64_t minutes) {
  constexpr std::int64_t maxMinutes = 100LL * 366 * 24 * 60;
  return std::chrono::minutes(clampedWhole(minutes, std::int64_t{0}, maxMinutes));
}

std::string projectSentence(const core::Project& project, std::string_view locale) {
  const std::string portsPhrase = ports(project.ports(), locale);
  const auto activity = project.activity();
  if (const auto* idle = std::get_if<core::ProjectActivity::Idle>(&activity.value)) {
    // Translator: spoken summary: a project, its ports (e.g. port 4321), and
    // how long it's been idle (e.g. 2h 5m).
    return readoutsText(locale, "%@: %@, idle %@.", project.name, portsPhrase,
                        core::Formatters::duration(idleDuration(idle->minutes)));
  }
  if (std::holds_alternative<core::ProjectActivity::BarelyUsed>(activity.value)) {
    // Translator: spoken summary: a project, its ports, and that it's been up
    // a day with almost no CPU time.
    return readoutsText(locale, "%@: %@, barely used.", project.name, portsPhrase);
  }
  // Translator: spoken summary: a project, its ports, and that it used CPU recently.
  return readoutsText(locale, "%@: %@, working.", project.name, portsPhrase);
}

}  // namespace

std::string system(const core::SystemSample& sample, std::string_view locale) {
  std::vector<std::string> sentences;
  // Translator: spoken summary. The argument is a percent.
  sentences.push_back(readoutsText(locale, "CPU is at %@.", spokenPercent(sample.cpu.totalPercent, locale)));
  // Translator: spoken summary: memory in use, then the computer's total
  // memory, e.g. 18 GB of 48 GB.
  sentences.push_back(readoutsText(locale, "%@ of %@ memory used.",
                                   core::Formatters::memory(sample.memory.usedBytes, locale),
                                   core::Formatters::memory(sample.memory.totalBytes, locale)));
  switch (sample.memory.pressure) {
    case core::MemoryPressure::normal:
      break;
    case core::MemoryPressure::warning:
      // Translator: spoken summary: the system reports memory pressure at its warning level.
      sentences.push_back(readoutsText(locale, "Memory pressure is elevated."));
      break;
    case core::MemoryPressure::critical:
      // Translator: spoken summary: the system reports memory pressure at its critical level.
      sentences.push_back(readoutsText(locale, "Memory pressure is critical."));
      break;
  }
  if (const auto& battery = sample.battery) {
    const std::string percent = spokenPercent(battery->percent, locale);
    if (battery->isCharging) {
      // Translator: spoken summary.
      sentences.push_back(readoutsText(locale, "Battery at %@, charging.", percent));
    } else if (battery->source == core::BatteryStats::PowerSource::ac) {
      // Translator: spoken summary: on the power adapter, not charging.
      sentences.push_back(readoutsText(locale, "Battery at %@, on power.", percent));
    } else if (battery->timeRemaining) {
      // Translator: spoken summary: battery percent, then time left, e.g. 2h 5m.
      sentences.push_back(readoutsText(locale, "Battery at %@, %@ left.", percent,
                                       core::Formatters::duration(*battery->timeRemaining)));
    } else {
      // Translator: spoken summary.
      sentences.push_back(readoutsText(locale, "Battery at %@.", percent));
    }
  }
  if (sample.thermal == core::ThermalPressure::serious || sample.thermal == core::ThermalPressure::critical) {
    // Translator: spoken summary.
    sentences.push_back(readoutsText(locale, "Your computer is running hot."));
  }
  return joinedSentences(sentences);
}

std::string topApps(const std::vector<core::AppAggregate>& apps, AppRanking ranking, std::string_view locale) {
  // Translator: spoken summary.
  if (apps.empty()) return readoutsText(locale, "No apps to rank right now.");
  std::vector<std::string> items;
  items.reserve(apps.size());
  for (const auto& app : apps) {
    // Translator: one app in a spoken list: its name, then its figure, e.g. Firefox 6.2 GB.
    items.push_back(readoutsText(locale, "%@ %@", app.app.name, formatted(ranking, app, locale)));
  }
  const std::string list = core::Formatters::andList(items, locale);
  // Translator: spoken summary; a list of apps.
  switch (ranking) {
    case AppRanking::cpu:
      return readoutsText(locale, "Top apps by CPU: %@.", list);
    case AppRanking::memory:
      return readoutsText(locale, "Top apps by memory: %@.", list);
    case AppRanking::energy:
      return readoutsText(locale, "Top apps by energy: %@.", list);
    case AppRanking::disk:
      return readoutsText(locale, "Top apps by disk: %@.", list);
    case AppRanking::network:
      return readoutsText(locale, "Top apps by network: %@.", list);
  }
  return {};
}

std::string ports(const std::vector<std::uint16_t>& portList, std::string_view locale) {
  // Translator: a dev server listening on no TCP ports.
  if (portList.empty()) return readoutsText(locale, "no ports");
  // Port numbers are identifiers, not quantities: digits only, never grouped.
  if (portList.size() == 1) {
    // Translator: a dev server's one TCP port (port 4321).
    return readoutsText(locale, "port %@", std::to_string(portList.front()));
  }
  std::vector<std::string> digits;
  digits.reserve(portList.size());
  for (auto port : portList) digits.push_back(std::to_string(port));
  // Translator: a dev server's TCP ports, e.g. ports 8080 and 8081.
  return readoutsText(locale, "ports %@", core::Formatters::andList(digits, locale));
}

std::string devServers(const std::vector<core::Project>& projects, std::string_view locale) {
  std::int64_t servers = 0;
  for (const auto& project : projects)
    servers = saturatingAdd(servers, static_cast<std::int64_t>(project.servers.size()));
  // Translator: spoken summary.
  if (servers == 0) return readoutsText(locale, "No dev servers are running.");
  std::vector<std::string> sentences;
  // Translator: spoken summary: how many dev servers are running, and in how many projects.
  sentences.push_back(readoutsPlural(
      locale, "%lld dev server in %@.", "%lld dev servers in %@.", servers, servers,
      readoutsPlural(locale, "%lld project", "%lld projects", static_cast<std::int64_t>(projects.size()))));
  for (const auto& project : projects) sentences.push_back(projectSentence(project, locale));
  return joinedSentences(sentences);
}

std::string idleServers(const std::vector<core::Project>& projects, std::string_view locale) {
  std::vector<std::string> items;
  for (const auto& project : projects)
    for (const auto& server : project.servers)
      if (server.activity.isIdle()) {
        // Translator: one project in a spoken list: its name, then its ports, e.g. web (port 4321).
        items.push_back(readoutsText(locale, "%@ (%@)", project.name, ports(server.ports, locale)));
      }
  // Translator: spoken summary.
  if (items.empty()) return readoutsText(locale, "No dev servers are idle.");
  // Translator: spoken summary: the number of idle dev servers, then a list of them.
  const auto count = static_cast<std::int64_t>(items.size());
  return readoutsPlural(locale, "%lld idle dev server: %@.", "%lld idle dev servers: %@.", count, count,
                        core::Formatters::andList(items, locale));
}

}  // namespace ombrelith::readouts::Summaries
