#include "Core/Foundation/TextCompare.h"

#include <array>
#include <charconv>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace ombrelith::core {

std::string canonicalText(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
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
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

}  // namespace ombrelith::core
