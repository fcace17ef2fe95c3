/*
 * Reduces a runtime's version to its release cycle and looks up when support for that cycle ends.
 * homebrew() turns a package name and version into a Runtime by way of cycleOf(), and endOfLife()
 * uses the resulting kind and cycle as table keys. The two must agree on the form of a cycle: the
 * major number alone for Node.js and PostgreSQL, major and minor for the others.
 */
#include "Core/Developer/Runtime.h"

#include <charconv>
#include <map>
#include <vector>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Utf8Scalars.h"

namespace ombrelith::core {

std::string_view Runtime::name(Kind kind) {
  switch (kind) {
    case Kind::python: return "Python";
    case Kind::node: return "Node.js";
    case Kind::ruby: return "Ruby";
    case Kind::php: return "PHP";
    case Kind::postgresql: return "PostgreSQL";
    case Kind::mysql: return "MySQL";
  }
  return {};
}

std::optional<std::string> Runtime::cycleOf(std::string_view version, Kind kind) {
  // The runs of number characters, as text (a piece "03" stays "03").
  std::vector<std::string_view> pieces;
  // start marks the beginning of the current run of number characters; when it equals i, the run
  // is empty. Separators in a row, or a leading "v", therefore add no empty piece.
  std::size_t start = 0, i = 0;
  while (i < version.size()) {
    auto [c, n] = utf8::scalarAt(version, i);
    if (!utf8::isNumber(c)) {
      if (i > start) pieces.push_back(version.substr(start, i - start));
      start = i + n;
    }
    i += n;
  }
  // A run that reaches the end of the text has no separator after it to close it.
  if (i > start) pieces.push_back(version.substr(start, i - start));
  if (pieces.empty()) return std::nullopt;
  switch (kind) {
    case Kind::node:
    case Kind::postgresql:
      return std::string(pieces[0]);
    case Kind::python:
    case Kind::ruby:
    case Kind::php:
    case Kind::mysql:
      break;
  }
  // "3.12.4" gives "3.12" for Python, but a bare "3" gives nothing, as it does not say which cycle
  // is meant.
  if (pieces.size() < 2) return std::nullopt;
  return std::string(pieces[0]) + "." + std::string(pieces[1]);
}

std::optional<Runtime> Runtime::homebrew(std::string_view formula, std::string_view version) {
  static const std::map<std::string_view, Kind> kinds{
      {"python", Kind::python}, {"python3", Kind::python},        {"node", Kind::node},  {"ruby", Kind::ruby},
      {"php", Kind::php},       {"postgresql", Kind::postgresql}, {"mysql", Kind::mysql}};
  auto found = kinds.find(formula.substr(0, formula.find('@')));
  if (found == kinds.end()) return std::nullopt;
  auto cycle = Runtime::cycleOf(version, found->second);
  if (!cycle) return std::nullopt;
  return Runtime{found->second, std::move(*cycle)};
}

namespace RuntimeSupport {

// The lookup compares text, so "3.1" and "3.10" are separate cycles. A cycle without a row gives
// nullopt, meaning unknown, not unsupported; a new release needs a row here.
std::optional<Date> endOfLife(const Runtime& runtime, const LocalCalendar& calendar) {
  using K = Runtime::Kind;
  static const std::map<K, std::map<std::string_view, std::string_view>> table{
      {K::python,
       {{"2.7", "2020-01-01"},
        {"3.6", "2021-12-23"},
        {"3.7", "2023-06-27"},
        {"3.8", "2024-10-07"},
        {"3.9", "2025-10-31"},
        {"3.10", "2026-10-31"},
        {"3.11", "2027-10-31"},
        {"3.12", "2028-10-31"},
        {"3.13", "2029-10-31"},
        {"3.14", "2030-10-31"}}},
      {K::node,
       {{"12", "2022-04-30"},
        {"14", "2023-04-30"},
        {"16", "2023-09-11"},
        {"17", "2022-06-01"},
        {"18", "2025-04-30"},
        {"19", "2023-06-01"},
        {"20", "2026-04-30"},
        {"21", "2024-06-01"},
        {"22", "2027-04-30"},
        {"23", "2025-06-01"},
        {"24", "2028-04-30"},
        {"25", "2026-06-01"},
        {"26", "2029-04-30"}}},
      {K::ruby,
       {{"2.6", "2022-03-31"},
        {"2.7", "2023-03-31"},
        {"3.0", "2024-04-23"},
        {"3.1", "2025-03-31"},
        {"3.2", "2026-03-31"},
        {"3.3", "2027-03-31"},
        {"3.4", "2028-03-31"}}},
      {K::php,
       {{"7.4", "2022-11-28"},
        {"8.0", "2023-11-26"},
        {"8.1", "2025-12-31"},
        {"8.2", "2026-12-31"},
        {"8.3", "2027-12-31"},
        {"8.4", "2028-12-31"},
        {"8.5", "2029-12-31"}}},
      {K::postgresql,
       {{"11", "2023-11-09"},
        {"12", "2024-11-21"},
        {"13", "2025-11-13"},
        {"14", "2026-11-12"},
        {"15", "2027-11-11"},
        {"16", "2028-11-09"},
        {"17", "2029-11-08"},
        {"18", "2030-11-14"}}},
      {K::mysql, {{"5.7", "2023-10-31"}, {"8.0", "2026-04-30"}, {"8.4", "2032-04-30"}}},
  };
  auto kind = table.find(runtime.kind);
  if (kind == table.end()) return std::nullopt;
  auto day = kind->second.find(runtime.cycle);
  if (day == kind->second.end()) return std::nullopt;

  std::vector<int> numbers;
  std::string_view text = day->second;
  // Splits the day at its hyphens into year, month and day. from_chars() reads base 10, so a month
  // written "08" is 8, and a piece that is not wholly a number is left out, which the count below
  // then catches.
  for (std::size_t i = 0; i <= text.size();) {
    const auto end = std::min(text.find('-', i), text.size());
    int value = 0;
    const auto piece = text.substr(i, end - i);
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (!piece.empty() && ec == std::errc() && ptr == piece.data() + piece.size()) numbers.push_back(value);
    i = end + 1;
  }
  if (numbers.size() != 3) return std::nullopt;
  return calendar.date(numbers[0], numbers[1], numbers[2]);
}

}  // namespace RuntimeSupport

OMBRELITH_JSON_FIELDS(Runtime);

}  // namespace ombrelith::core
