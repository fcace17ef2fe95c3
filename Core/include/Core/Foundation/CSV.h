#pragma once

// The two operations every CSV writer uses (the history export and the live
// activity recording), so all files quote and write numbers the same way.

#include <optional>
#include <string>
#include <string_view>

namespace ombrelith::core {

struct CSV {
  // One text field ready to be joined with commas: quoted, with inner quotes
  // doubled, when it holds a comma, a double quote or a line break; otherwise
  // unchanged (an empty text stays empty). A text that begins with "=", "+",
  // "-", "@", a tab or a carriage return first gets a "'" in front, so that a
  // spreadsheet shows it rather than running it as a formula. Numbers are not
  // text: they go through number() alone.
  static std::string field(std::string_view text);

  // One number field: empty for an absent, infinite or NaN value; a whole
  // value below 1e15 in magnitude as a plain integer ("42", "0" for -0);
  // anything else with exactly three decimals ("2.500"), whatever the locale.
  static std::string number(std::optional<double> value);
};

}  // namespace ombrelith::core
