#pragma once

// Reading the small texts the kernel writes under /proc and /sys: whole
// numbers, blank-separated words, lines and one-value attribute files.
// Nothing here throws or accepts a partial match.

#include <charconv>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

namespace ombrelith::platform {

// The blanks that surround a value in these files.
inline constexpr std::string_view blankCharacters = " \t\r\n";

// The value of one hexadecimal digit, either case; -1 for any other character.
inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The whole text as a number of type T: absent when it is empty, holds
// anything else (a sign the type cannot take, blanks, a trailing unit) or does
// not fit. Whole numbers are read in `base`; reals in plain or exponent form.
template <class T>
std::optional<T> parseNumber(std::string_view text, int base = 10) {
  if (text.empty()) return std::nullopt;
  const char* const last = text.data() + text.size();
  T value{};
  std::from_chars_result result;
  if constexpr (std::is_floating_point_v<T>)
    result = std::from_chars(text.data(), last, value);
  else
    result = std::from_chars(text.data(), last, value, base);
  if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
  return value;
}

// The words of a line: the runs between any of the `separators`, without
// empty ones.
std::vector<std::string_view> splitWords(std::string_view line, std::string_view separators = " \t\r");

// The text without any of `characters` at either end.
std::string_view trimmed(std::string_view text, std::string_view characters = blankCharacters);

// Calls visit(line) for each line of the text, without its "\n"; a last line
// without one counts too, and an empty text has none.
template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    visit(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// The trimmed text of a small attribute file (a sysfs value, a kernel
// setting); absent when it cannot be read or is longer than `limit`.
std::optional<std::string> readTrimmedText(const std::filesystem::path& file, std::size_t limit = 4096);

// The same, also absent when nothing is left after trimming.
std::optional<std::string> readAttribute(const std::filesystem::path& file, std::size_t limit = 4096);

}  // namespace ombrelith::platform
