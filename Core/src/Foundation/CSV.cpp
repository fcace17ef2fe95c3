#include "Core/Foundation/CSV.h"

#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace ombrelith::core {

namespace {

// Looks at the UTF-8 bytes directly. Every line-break character (LF, VT, FF,
// CR, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR) is a control that always
// starts a character of its own, so spotting its code point anywhere is the
// same as spotting it at the start of a character. A comma or quote followed
// by a combining mark is quoted too: a reader splits on the byte, not on the
// character, so leaving it bare would break the row.
bool needsQuoting(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case ',':
      case '"':
      case '\n':
      case '\v':
      case '\f':
      case '\r': return true;
      case 0xC2:  // U+0085
        if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
        break;
      case 0xE2:  // U+2028, U+2029
        if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
          const auto third = static_cast<unsigned char>(text[i + 2]);
          if (third == 0xA8 || third == 0xA9) return true;
        }
        break;
      default: break;
    }
  }
  return false;
}

// A spreadsheet takes a cell that begins with one of these for a formula
// (tab and carriage return because some programs skip them before looking),
// so a name a program chose for itself, "=HYPERLINK(...)" or "@SUM(...)",
// would run when the file is opened.
bool startsLikeAFormula(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string CSV::field(std::string_view text) {
  std::string guarded;
  if (startsLikeAFormula(text)) {
    guarded.reserve(text.size() + 1);
    guarded += '\'';
    guarded += text;
    text = guarded;
  }
  if (!needsQuoting(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string CSV::number(std::optional<double> value) {
  if (!value || !std::isfinite(*value)) return {};
  const double v = *value;
  if (std::round(v) == v && std::fabs(v) < 1e15) return fmt::format("{}", static_cast<std::int64_t>(v));
  // fmt never consults the locale unless asked, so the point is always ".".
  return fmt::format("{:.3f}", v);
}

}  // namespace ombrelith::core
