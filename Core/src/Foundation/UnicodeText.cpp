/*
 * Answers questions about UTF-8 text: case, character classes, length in user-visible characters,
 * decimal digits and validity. Several functions take a short cut for pure ASCII; otherwise the
 * text is turned into UTF-16 for ICU or walked scalar by scalar. The validity functions use a
 * decoder of their own and share one sequence check.
 */
#include "Core/Foundation/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace ombrelith::core::unicode {

namespace {

bool isASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

icu::UnicodeString unicode(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Calls `visit(codePoint, byteOffset)` for each scalar; stops early when it
// returns false. Returns false when the text is not valid UTF-8.
template <class Visit>
bool forEachScalar(std::string_view text, Visit visit) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
    // An early stop still returns true, as the bytes after it were not checked.
    if (!visit(c, static_cast<std::size_t>(start))) return true;
  }
  return true;
}

}  // namespace

std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string lowercased(std::string_view text) {
  if (isASCII(text)) return asciiLowercased(text);
  auto u = unicode(text);
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool isAlphanumericOr(std::string_view text, std::string_view extra) {
  constexpr uint32_t letterMarkNumber = U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK;
  bool ok = true;
  const bool valid = forEachScalar(text, [&](UChar32 c, std::size_t) {
    // extra is searched byte by byte, so only ASCII characters in it count; the c < 0x80 test
    // keeps the cast to char lossless.
    if (c < 0x80 && extra.find(static_cast<char>(c)) != std::string_view::npos) return true;
    if ((U_MASK(u_charType(c)) & letterMarkNumber) != 0) return true;
    ok = false;
    return false;
  });
  // Empty text passes, since no scalar was refused.
  return valid && ok;
}

std::size_t characterCount(std::string_view text) {
  if (isASCII(text)) {
    // CR LF is the only ASCII pair that forms one character.
    std::size_t count = text.size();
    for (std::size_t i = 1; i < text.size(); ++i)
      if (text[i - 1] == '\r' && text[i] == '\n') --count;
    return count;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  auto u = unicode(text);
  // Without a break iterator code points are counted, so a letter with a separate accent counts as
  // 2 rather than 1.
  if (U_FAILURE(status) || !it) return static_cast<std::size_t>(u.countChar32());
  it->setText(u);
  std::size_t count = 0;
  for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next()) ++count;
  return count;
}

std::string characterPrefix(std::string_view text, std::size_t count) {
  if (isASCII(text)) {
    std::size_t end = 0;
    // CR LF is taken as one character to agree with characterCount: a count of 1 on CR LF x keeps
    // 2 bytes.
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken)
      end += (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
    return std::string(text.substr(0, end));
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  auto u = unicode(text);
  if (U_FAILURE(status) || !it) return std::string(text);
  it->setText(u);
  // end is an offset in UTF-16 units and moves only to character boundaries, so no surrogate pair
  // or accent is cut off. A count beyond the text keeps all of it.
  int32_t end = 0;
  for (std::size_t taken = 0; taken < count; ++taken) {
    const int32_t next = it->next();
    if (next == icu::BreakIterator::DONE) break;
    end = next;
  }
  std::string out;
  u.tempSubString(0, end).toUTF8String(out);
  return out;
}

// Any Unicode number ends the prefix, not just 0 to 9; "en0" gives 2. With no number, or with
// broken UTF-8 before one, the whole length is returned.
std::size_t lengthBeforeNumber(std::string_view text) {
  std::size_t end = text.size();
  forEachScalar(text, [&](UChar32 c, std::size_t offset) {
    if ((U_MASK(u_charType(c)) & U_GC_N_MASK) != 0) {
      end = offset;
      return false;
    }
    return true;
  });
  return end;
}

bool containsIgnoringCase(std::string_view text, std::string_view needle) {
  auto folded = unicode(text);
  auto foldedNeedle = unicode(needle);
  // Folding, unlike lowercasing, makes ß equal to ss, so "STRASSE" contains "straße".
  folded.foldCase();
  foldedNeedle.foldCase();
  return folded.indexOf(foldedNeedle) >= 0;
}

std::optional<SignedDecimal> readSignedDecimal(std::string_view text) {
  SignedDecimal out;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    out.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // This refuses empty text, a lone sign and a second sign, so from_chars can then fail only on a
  // magnitude too large for its type.
  if (!isDigits(text)) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out.magnitude);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return out;
}

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {
// The length of the valid sequence starting at `at`, or 0 when it is invalid.
std::size_t validUTF8SequenceLength(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  // Leads 0x80 to 0xC1 end up at 0: they are continuation bytes or would start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // Must come before the reads at at + 1 and beyond, as the text may end inside a sequence.
  if (at + length > bytes.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}
}  // namespace

bool isValidUTF8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = validUTF8SequenceLength(bytes, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string repairedUTF8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t length = validUTF8SequenceLength(bytes, at);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Moving on by one byte keeps a valid character that follows a bad byte; a cut-off E2 82
      // gives two replacement characters.
      ++at;
    } else {
      out.append(bytes.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace ombrelith::core::unicode
