/*
 * Checks the small text helpers and folder listings: strict number parsing, splitting and
 * trimming, reading of short files, and numbered file names. The common rule is that input which
 * does not fit entirely yields none, not a shortened or wrapped value.
 */
#include <gtest/gtest.h>

#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace text_fields_tests {

using Words = std::vector<std::string_view>;

TEST(TextFields, NumbersAreTheWholeText) {
  EXPECT_EQ(parseNumber<std::uint64_t>("18446744073709551615"), 18446744073709551615ull);
  EXPECT_EQ(parseNumber<std::int32_t>("-12"), -12);
  // With base 16 the text is read as hexadecimal digits, 0x200 or 512, and the leading zero does
  // not make it octal. A 0x prefix is refused, as the list below shows for base 10.
  EXPECT_EQ(parseNumber<std::uint32_t>("0200", 16), 0x200u);
  EXPECT_EQ(parseNumber<double>("12.50"), 12.5);
  // The last text is one more than the largest 64-bit value; it must give none and not wrap to 0.
  for (const char* text : {"", " 1", "1 ", "1kB", "+1", "0x10", "18446744073709551616"})
    EXPECT_EQ(parseNumber<std::uint64_t>(text), std::nullopt) << '"' << text << '"';
  EXPECT_EQ(parseNumber<std::uint32_t>("-1"), std::nullopt);
  EXPECT_EQ(parseNumber<std::int32_t>("2147483648"), std::nullopt);
  EXPECT_EQ(parseNumber<double>("1.5 "), std::nullopt);
}

TEST(TextFields, WordsLinesAndTrimming) {
  EXPECT_EQ(splitWords("  8  0 sda\t1 \r"), (Words{"8", "0", "sda", "1"}));
  // Given separators replace the default ones, so the tab stays inside the word.
  EXPECT_EQ(splitWords("a\tb  c", " "), (Words{"a\tb", "c"}));
  EXPECT_EQ(splitWords(" \t "), Words{});

  EXPECT_EQ(trimmed("\t 42 \r\n"), "42");
  EXPECT_EQ(trimmed(" \n "), "");
  EXPECT_EQ(trimmed("=\"x\" ", " =\""), "x");

  std::vector<std::string_view> lines;
  // The empty line in the middle is reported, and so is the last one without a newline; a newline
  // at the very end, as below, adds no empty line.
  forEachLine("a\n\nb\nlast", [&](std::string_view line) { lines.push_back(line); });
  EXPECT_EQ(lines, (Words{"a", "", "b", "last"}));
  lines.clear();
  forEachLine("only\n", [&](std::string_view line) { lines.push_back(line); });
  EXPECT_EQ(lines, Words{"only"});
}

TEST(TextFields, AttributeFiles) {
  testing::TestFolder folder;
  folder.write("value", " Package id 0\n");
  folder.write("empty", "\n");
  folder.write("large", std::string(5000, '1'));
  EXPECT_EQ(readTrimmedText(folder / "value"), "Package id 0");
  EXPECT_EQ(readTrimmedText(folder / "empty"), "");
  // The same file gives an empty text above but none here: an attribute without content counts as
  // missing.
  EXPECT_EQ(readAttribute(folder / "empty"), std::nullopt);
  // 5000 bytes exceed the default limit, and the result is none instead of the first part; the
  // larger limit below lets it through.
  EXPECT_EQ(readTrimmedText(folder / "large"), std::nullopt);
  EXPECT_EQ(readTrimmedText(folder / "large", 8192)->size(), 5000u);
  EXPECT_EQ(readTrimmedText(folder / "missing"), std::nullopt);
}

TEST(FolderEntries, NumberedEntriesInNumberOrder) {
  testing::TestFolder folder;
  // Only two names fit: the others lack a number, have a letter or a minus sign in its place, or
  // have another prefix or ending. Sorting is by number, so 2 comes before 10, which text order
  // would reverse.
  for (const char* name : {"fan10_input", "fan2_input", "fan_input", "fan3_min", "fanX_input", "fan-1_input", "pwm1"})
    folder.write(name, "0\n");
  auto entries = numberedEntries(folder.path(), "fan", "_input");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (std::pair{2, folder / "fan2_input"}));
  EXPECT_EQ(entries[1], (std::pair{10, folder / "fan10_input"}));
  EXPECT_EQ(entriesOf(folder.path()).size(), 7u);
  EXPECT_TRUE(numberedEntries(folder / "missing", "fan").empty());
}

}  // namespace text_fields_tests
}  // namespace ombrelith::platform
