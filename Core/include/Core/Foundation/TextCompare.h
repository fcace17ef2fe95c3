#pragma once

// Locale-independent text order and identity forms shared by records.

#include <string>
#include <string_view>

#include "Core/Foundation/Date.h"

namespace ombrelith::core {

// The text in Unicode canonical composition (NFC); invalid UTF-8 is kept as is.
std::string canonicalText(std::string_view text);

// Orders texts by Unicode code points after canonical normalization,
// case-sensitive and the same in every locale: negative, zero or positive.
int canonicalCompare(std::string_view a, std::string_view b);
inline bool canonicalLess(std::string_view a, std::string_view b) { return canonicalCompare(a, b) < 0; }

// Orders version-like texts: runs of ASCII digits by their value ("5.10"
// after "5.9", "007" equal to "7"), any other byte as it is. Negative, zero or
// positive.
int compareNumericText(std::string_view a, std::string_view b);

// A date inside an identity text: seconds since 1970 in the shortest decimal
// form that reads back to the same double, with at least one fraction digit
// ("1797450855.0", "1797450855.25").
std::string identityDateText(Date date);

}  // namespace ombrelith::core
