/*
 * Compares and writes values in forms that do not depend on how they were spelled.
 * canonicalCompare passes both sides through canonicalText, which composes them to NFC, so an
 * accented letter matches its letter-plus-accent spelling. The date and numeric functions stand
 * alone.
 */
#include "Core/Foundation/TextCompare.h"

#include <algorithm>
#include <array>
#include <charconv>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace ombrelith::core {

std::string canonicalText(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // An ICU failure falls back to the input unchanged, so a caller still gets text to compare.
  if (U_FAILURE(status)) return std::string(text);
  auto source = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Quick check first: most texts are already composed.
  if (nfc->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
  status = U_ZERO_ERROR;
  icu::UnicodeString normalized = nfc->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  normalized.toUTF8String(out);
  return out;
}

int canonicalCompare(std::string_view a, std::string_view b) {
  // UTF-8 byte order is code-point order.
  int c = canonicalText(a).compare(canonicalText(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string identityDateText(Date date) {
  double seconds = ReferenceClock::toUnixSeconds(date);
  std::array<char, 64> buffer{};
  auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds);
  std::string out(buffer.data(), end);
  // to_chars writes the shortest digits that read back to the same double, so a whole number has
  // no point: 5 becomes "5.0", while 1e+20 and nan stay as they are.
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

int compareNumericText(std::string_view a, std::string_view b) {
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      std::size_t ie = i, je = j;
      while (ie < a.size() && isDigit(a[ie])) ++ie;
      while (je < b.size() && isDigit(b[je])) ++je;
      auto x = a.substr(i, ie - i), y = b.substr(j, je - j);
      // Without leading zeros the longer run is the larger number, and no run can overflow: "img9"
      // comes before "img10". For an all-zero run npos is cut to the run's size. "a07" and "a7"
      // compare equal.
      x.remove_prefix(std::min(x.find_first_not_of('0'), x.size()));
      y.remove_prefix(std::min(y.find_first_not_of('0'), y.size()));
      if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
      if (int c = x.compare(y)) return c < 0 ? -1 : 1;
      i = ie;
      j = je;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
      ++i;
      ++j;
    }
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace ombrelith::core
