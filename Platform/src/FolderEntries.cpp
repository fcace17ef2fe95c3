/*
 * Lists a folder without throwing, and picks out the entries named with a prefix, a number and a
 * suffix, ordered by that number.
 */
#include "Platform/FolderEntries.h"

#include <algorithm>
#include <optional>
#include <system_error>

#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// The number between `prefix` and `suffix` when the whole name is made of the
// three.
std::optional<int> numberIn(std::string_view name, std::string_view prefix, std::string_view suffix) {
  // The size test demands at least one character between the two, and keeps the length below from
  // wrapping when prefix and suffix overlap in a short name.
  if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size())
    return std::nullopt;
  auto value = parseNumber<int>(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
  if (!value || *value < 0) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  // A folder that cannot be opened gives an empty list; an error midway ends the walk with the
  // entries found so far.
  while (!ec && it != end) {
    out.push_back(it->path());
    it.increment(ec);
  }
  return out;
}

std::vector<std::pair<int, std::filesystem::path>> numberedEntries(const std::filesystem::path& folder,
                                                                   std::string_view prefix, std::string_view suffix) {
  std::vector<std::pair<int, std::filesystem::path>> entries;
  for (auto& entry : entriesOf(folder))
    if (auto n = numberIn(entry.filename().native(), prefix, suffix)) entries.emplace_back(*n, std::move(entry));
  // Numbers are compared first, so "card2" comes before "card10"; equal numbers are ordered by
  // path.
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace ombrelith::platform
