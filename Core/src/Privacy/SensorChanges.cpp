/*
 * Writes the set of sensor uses active at one moment as compact text and reads it back. A use
 * becomes "code:app" and a change joins its uses with commas; the date is not in the text and must
 * be supplied when reading.
 */
#include "Core/Privacy/SensorChanges.h"

#include <algorithm>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/TextCompare.h"

namespace ombrelith::core {

// A comma in the app would split the use in two on reading, so it is replaced, and reading doesn't
// restore it. An empty app and no app both give "cam:", which reads back as no app.
std::string SensorUse::code() const {
  std::string out(ombrelith::core::code(sensor));
  out += ':';
  if (app) {
    for (char c : *app) {
      if (c == ',') out += commaReplacement;
      else out += c;
    }
  }
  return out;
}

// Only the first colon separates, so "cam:A:B" is the camera used by "A:B". Text without a colon
// or with an unknown sensor code is refused.
std::optional<SensorUse> SensorUse::fromCode(std::string_view text) {
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto sensor = privacySensorFromCode(text.substr(0, colon));
  if (!sensor) return std::nullopt;
  auto rest = text.substr(colon + 1);
  if (rest.empty()) return SensorUse{*sensor, std::nullopt};
  return SensorUse{*sensor, std::string(rest)};
}

OMBRELITH_JSON_FIELDS(SensorUse);

std::string SensorChange::encoded() const {
  std::vector<std::string> codes;
  codes.reserve(active.size());
  for (const auto& use : active) codes.push_back(use.code());
  // Code-point order; texts that differ only in their composition fall back
  // to their bytes so the text stays the same from run to run.
  std::sort(codes.begin(), codes.end(), [](const std::string& a, const std::string& b) {
    int c = canonicalCompare(a, b);
    return c != 0 ? c < 0 : a < b;
  });
  std::string out;
  for (const auto& c : codes) {
    if (!out.empty()) out += ',';  // a use's text is never empty
    out += c;
  }
  return out;
}

SensorChange SensorChange::fromEncoded(Date at, std::string_view text) {
  SensorChange change{at, {}};
  while (!text.empty()) {
    auto comma = text.find(',');
    // Without a comma this takes all the remaining text. Empty or unreadable pieces are dropped
    // and the rest still counts: "cam:A,,mic:" gives two uses.
    auto piece = text.substr(0, comma);
    if (!piece.empty())
      if (auto use = SensorUse::fromCode(piece)) change.active.insert(std::move(*use));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return change;
}

}  // namespace ombrelith::core
