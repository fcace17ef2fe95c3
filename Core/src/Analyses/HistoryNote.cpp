/*
 * Cleans free text into a short single-line note. Text is walked by whole characters; a run of
 * line breaks becomes one space, blanks are cut from both ends, and what remains is shortened to
 * the longest allowed length. The factory passes its text through the same cleaning.
 */
#include "Core/Analyses/HistoryNote.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::core {

namespace {

bool isNoteLineBreak(UChar32 c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Unicode classes the tab as a control character, not a space separator, so it is tested
// separately.
bool isNoteSpace(UChar32 c) { return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR; }

}  // namespace

HistoryNote HistoryNote::tidied(UUID id, Date at, std::string_view text) { return {id, at, tidy(text)}; }

std::string HistoryNote::tidy(std::string_view text) {
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> characters(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return {};

  // Whole characters, so that a break's CR LF pair is one break and a
  // combining mark never parts from its letter.
  icu::UnicodeString joined;
  characters->setText(source);
  bool pendingBreak = false;
  for (int32_t start = characters->first(), end = characters->next(); end != icu::BreakIterator::DONE;
       start = end, end = characters->next()) {
    if (isNoteLineBreak(source.char32At(start))) {
      pendingBreak = true;
      continue;
    }
    // Leading breaks add nothing because joined is still empty, and trailing ones never reach this
    // line. "a\r\n\nb" becomes "a b", but spaces beside a break stay, so "a \nb" keeps two.
    if (pendingBreak && !joined.isEmpty()) joined.append(u' ');
    pendingBreak = false;
    joined.append(source, start, end - start);
  }

  // Trim spaces and tabs at both ends, then keep the first characters.
  int32_t from = 0;
  int32_t to = joined.length();
  while (from < to && isNoteSpace(joined.char32At(from))) from = joined.moveIndex32(from, 1);
  while (to > from) {
    const int32_t before = joined.moveIndex32(to, -1);
    if (!isNoteSpace(joined.char32At(before))) break;
    to = before;
  }
  std::string trimmed;
  icu::UnicodeString(joined, from, to - from).toUTF8String(trimmed);
  // Cutting after the trim keeps leading blanks from using up the allowed length.
  return unicode::characterPrefix(trimmed, longest);
}

}  // namespace ombrelith::core
