/*
 * Turns the log lines Control Center writes about its sensor indicators into a time-ordered list
 * of changes, each holding the full set of uses active at that moment. changes fetches a date
 * range with the log tool, parse walks the lines, and activeUses reads the JSON list behind the
 * marker text.
 */
#include "PrivateAPIs/SensorIndicatorLog.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "Core/Foundation/JsonCoding.h"
#include "LogTool.h"

namespace ombrelith::privateapis {

const std::string& SensorIndicatorLog::predicate() {
  static const std::string text =
      std::string("subsystem == \"com.apple.controlcenter\" AND category == \"sensor-indicators\" AND "
                  "eventMessage BEGINSWITH \"") +
      std::string(marker) + "\"";
  return text;
}

std::optional<std::vector<core::SensorChange>> SensorIndicatorLog::changes(core::Date from, core::Date to,
                                                                          const std::string& tool) {
  auto output = detail::runLogTool(tool, logShowArguments(from, to, predicate()), timeoutSeconds);
  if (!output) return std::nullopt;
  return parse(*output);
}

std::optional<std::set<core::SensorUse>> SensorIndicatorLog::activeUses(std::string_view message) {
  const auto at = message.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  auto parsed = core::json::parseSorted(message.substr(at + marker.size()));
  if (!parsed || !parsed->is_array()) return std::nullopt;
  const auto& list = *parsed;
  // Checked ahead of the loop because get_ref throws on an element that isn't a string; one such
  // element rejects the whole message.
  if (!std::all_of(list.begin(), list.end(), [](const auto& element) { return element.is_string(); }))
    return std::nullopt;

  std::set<core::SensorUse> uses;
  for (const auto& element : list) {
    auto use = core::SensorUse::fromCode(element.template get_ref<const std::string&>());
    // A code that isn't understood or names no app is left out, without dropping the rest.
    if (use && use->app) uses.insert(std::move(*use));
  }
  return uses;
}

std::vector<core::SensorChange> SensorIndicatorLog::parse(std::string_view output) {
  std::vector<core::SensorChange> changes;
  for (const auto& line : logLines(output)) {
    if (!line.eventMessage || !line.timestamp) continue;
    auto uses = activeUses(*line.eventMessage);
    // An empty list still passes here: it is a change to no active uses.
    if (!uses) continue;
    changes.push_back({*line.timestamp, std::move(*uses)});
  }
  std::stable_sort(changes.begin(), changes.end(), [](const auto& a, const auto& b) { return a.at < b.at; });
  return changes;
}

}  // namespace ombrelith::privateapis
