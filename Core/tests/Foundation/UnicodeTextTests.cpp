/*
 * Checks UTF-8 validation and the repair of broken bytes.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::core::unicode {
namespace unicode_text_tests {

using namespace std::string_view_literals;

TEST(UnicodeText, UTF8IsCheckedAndRepaired) {
  EXPECT_TRUE(isValidUTF8("Grüße 日本 🎉"));
  // In order: an overlong form, a surrogate, a value above U+10FFFF, a cut-off sequence and a
  // stray byte.
  for (std::string_view bad : {"\xC0\xAF"sv, "\xED\xA0\x80"sv, "\xF4\x90\x80\x80"sv, "ab\xE2\x82"sv, "\xFF"sv})
    EXPECT_FALSE(isValidUTF8(bad));
  EXPECT_EQ(repairedUTF8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(repairedUTF8("ok"), "ok");
}

}  // namespace unicode_text_tests
}  // namespace ombrelith::core::unicode
