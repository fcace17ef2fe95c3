/*
 * Splits and trims text, and reads small text files in trimmed form. splitWords and trimmed return
 * views into the caller's text, so that text has to outlive them.
 */
#include "Platform/TextFields.h"

#include "Core/Foundation/Files.h"

namespace ombrelith::platform {

std::vector<std::string_view> splitWords(std::string_view line, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    // Skips a whole run of separators, so "a  b" gives two words and no empty one between them.
    at = line.find_first_not_of(separators, at);
    if (at == std::string_view::npos) break;
    std::size_t end = line.find_first_of(separators, at);
    if (end == std::string_view::npos) end = line.size();
    out.push_back(line.substr(at, end - at));
    at = end;
  }
  return out;
}

std::string_view trimmed(std::string_view text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

std::optional<std::string> readTrimmedText(const std::filesystem::path& file, std::size_t limit) {
  auto contents = core::readFile(file, limit);
  if (!contents) return std::nullopt;
  return std::string(trimmed(*contents));
}

// Treats an empty file like an unreadable one, where readTrimmedText would return an empty string.
std::optional<std::string> readAttribute(const std::filesystem::path& file, std::size_t limit) {
  auto text = readTrimmedText(file, limit);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

}  // namespace ombrelith::platform
