#include "Core/Analyses/HistoryNote.h"

#include <string>

#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::core {

namespace {

// The byte length of a line break starting at `i`, 0 when none starts there:
// LF, VT, FF, CR, and NEL, LS and PS in their UTF-8 forms.
std::size_t noteLineBreakLength(std::string_view text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if (c >= 0x0A && c <= 0x0D) return 1;
  if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
  if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
    const auto third = static_cast<unsigned char>(text[i + 2]);
    if (third == 0xA8 || third == 0xA9) return 3;
  }
  return 0;
}

bool isNoteBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string HistoryNote::tidy(std::string_view text) {
  std::string joined;
  std::size_t pieceStart = 0;
  auto takePiece = [&](std::size_t end) {
    if (end > pieceStart) {
      if (!joined.empty()) joined += ' ';
      joined.append(text.substr(pieceStart, end - pieceStart));
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    if (const auto length = noteLineBreakLength(text, i); length > 0) {
      takePiece(i);
      i += length;
      pieceStart = i;
    } else {
      ++i;
    }
  }
  takePiece(text.size());

  std::size_t first = 0;
  std::size_t last = joined.size();
  while (first < last && isNoteBlank(joined[first])) ++first;
  while (last > first && isNoteBlank(joined[last - 1])) --last;
  return unicode::characterPrefix(std::string_view(joined).substr(first, last - first), longestText);
}

}  // namespace ombrelith::core
