#pragma once

// Unicode text tests shared by the network, ssh, interface and accessory rules. Names,
// hosts and paths arrive as UTF-8 bytes; these helpers look at them as Unicode
// scalars and characters where a rule needs that, and treat invalid UTF-8 as
// matching nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrelith::core::unicode {

// The text in lower case, by the Unicode rules and the same in every locale.
std::string lowercased(std::string_view text);

// The text with only its ASCII letters lowered, for matching ASCII words
// (status words, file-system names): no other letter can turn into one of
// theirs, as the Kelvin sign would under the Unicode rules.
std::string asciiLowercased(std::string_view text);

// Whether every Unicode scalar is a letter, mark or number, or one of the
// ASCII characters in `extra`. Invalid UTF-8 gives false.
bool isAlphanumericOr(std::string_view text, std::string_view extra);

// The count of user-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);

// The first `count` user-perceived characters of the text (all of it when it
// has no more); a character is never cut between its bytes.
std::string characterPrefix(std::string_view text, std::size_t count);

// The byte length of the text before its first numeric character (any
// Unicode number, decimal digits among them); the whole length when none.
std::size_t lengthBeforeNumber(std::string_view text);

// Whether `needle` occurs in `text` when both are case-folded.
bool containsIgnoringCase(std::string_view text, std::string_view needle);

// A decimal number as ordinary integer parsing reads it: an optional "+" or
// "-", then one or more ASCII digits, nothing else. Nothing when the text is
// not of that form or the magnitude does not fit 64 bits.
struct SignedDecimal {
  bool negative = false;
  std::uint64_t magnitude = 0;
};
std::optional<SignedDecimal> readSignedDecimal(std::string_view text);

// Whether the text is one or more ASCII digits and nothing else.
bool isDigits(std::string_view text);

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool isValidUTF8(std::string_view bytes);

// The bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);

}  // namespace ombrelith::core::unicode
