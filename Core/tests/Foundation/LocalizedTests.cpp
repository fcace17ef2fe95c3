/*
 * Checks how texts are translated and how values are put into them. A text is its own key: the
 * catalog looks it up in the table for the locale, accepts a translation only if its placeholders
 * take the same values, and falls back to the key. The values are then filled in with the number
 * format of the locale, whether or not a translation was found.
 */
#include <gtest/gtest.h>

#include "Core/Foundation/Localized.h"
#include "Core/Foundation/Paths.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace localized_tests {

using testing::TestFolder;

std::optional<std::string> fill(std::string_view pattern, std::vector<TextArg> args,
                                std::string_view locale = "en_US") {
  return fillTemplate(pattern, args, locale);
}

TEST(Localized, FillsTypedPlaceholdersWithLocaleNumbers) {
  EXPECT_EQ(fill("%lld packages need updating for security", {textArg(1234)}),
            "1,234 packages need updating for security");
  EXPECT_EQ(fill("%lld of %lld", {textArg(1234), textArg(-5)}, "de_DE"), "1.234 of -5");
  EXPECT_EQ(fill("%llu bytes", {textArg(18446744073709551615ull)}), "18,446,744,073,709,551,615 bytes");
  // The percent sign inside a value stays as it is, because values are not searched for
  // placeholders.
  EXPECT_EQ(fill("%@ is using %@", {textArg("Safari"), textArg("85 %")}), "Safari is using 85 %");
  EXPECT_EQ(fill("%2$@ before %1$@", {textArg("one"), textArg("two")}), "two before one");
  EXPECT_EQ(fill("100%% of %@", {textArg("CPU")}), "100% of CPU");
  EXPECT_EQ(fill("50 % off", {}), "50 % off");  // a lone percent sign is text
  // Values whose types or count do not match the template fill nothing.
  EXPECT_EQ(fill("%lld apps", {textArg("three")}), std::nullopt);
  EXPECT_EQ(fill("%lld apps", {}), std::nullopt);
  EXPECT_EQ(fill("%lld apps", {textArg(1), textArg(2)}), std::nullopt);
  // The type of a value is checked together with its sign: -1 cannot fill an unsigned placeholder.
  EXPECT_EQ(fill("%llu", {textArg(-1)}), std::nullopt);
}

TEST(Localized, PlaceholderSignaturesFollowArgumentPositions) {
  EXPECT_EQ(placeholderSignature("%@ uses %lld"), "@,lld");
  // The signature lists types by argument number, not by place in the text. A translation that
  // swaps the order thus has the same signature as its key and can be accepted.
  EXPECT_EQ(placeholderSignature("%2$lld, %1$@"), "@,lld");
  EXPECT_EQ(placeholderSignature("no values"), "");
  EXPECT_EQ(placeholderSignature("%2$@ only"), std::nullopt);  // the first value is skipped
}

class CatalogTest : public ::testing::Test {
 protected:
  // Runs before each test with a new folder. The first folder searched exists but holds no bundle,
  // so loading has to go on to the second. "Wrong %@" has a translation of another type on
  // purpose.
  void SetUp() override {
    folder.write("beside/other.txt", "");
    folder.write("share/OmbrelithKit_Test.bundle/de.json", R"({
      "Other users": "Andere Benutzer",
      "%lld apps": "%lld Apps",
      "%@ uses %lld%%": "%2$lld%% nutzt %1$@",
      "Wrong %@": "Falsch %lld",
      "3 apps": "3 Apps"
    })");
    folders = {folder / "beside", folder / "share"};
  }
  TestFolder folder;
  std::vector<std::filesystem::path> folders;
};

TEST_F(CatalogTest, TranslatesFromTheFirstFolderHoldingTheBundle) {
  auto catalog = StringsCatalog::load("Test", folders, "de_DE");
  EXPECT_EQ(catalog.bundle(), folder / "share" / "OmbrelithKit_Test.bundle");
  EXPECT_EQ(localizedIn(catalog, "Other users"), "Andere Benutzer");
  EXPECT_EQ(localizedIn(catalog, "%lld apps", 1200), "1.200 Apps");
  // The German text names its values by number: the second, 40, comes first, then the first, Mail.
  EXPECT_EQ(localizedIn(catalog, "%@ uses %lld%%", "Mail", 40), "40% nutzt Mail");
  EXPECT_EQ(localizedIn(catalog, "Not translated"), "Not translated");
  // A table keyed by the text with the number in it does not match the template key.
  EXPECT_EQ(localizedIn(catalog, "%lld apps", 3), "3 Apps");
  // The catalog hands out the template unfilled; localizedIn puts in the values.
  EXPECT_EQ(catalog.translation("%lld apps"), "%lld Apps");
}

TEST_F(CatalogTest, TranslationWithOtherPlaceholdersFallsBackToTheKey) {
  auto catalog = StringsCatalog::load("Test", folders, "de_DE");
  // The key takes a text and the translation an integer, so the value could not fill it. The key
  // itself is filled instead.
  EXPECT_EQ(localizedIn(catalog, "Wrong %@", "x"), "Wrong x");
}

TEST_F(CatalogTest, WithoutACatalogTextsStayEnglishWithValuesFilled) {
  auto english = StringsCatalog::load("Test", folders, "en_US");  // no en.json in the bundle
  EXPECT_EQ(localizedIn(english, "Other users"), "Other users");
  auto missing = StringsCatalog::load("Absent", folders, "de_DE");
  EXPECT_TRUE(missing.bundle().empty());
  // The words stay English but the number is grouped the German way, since the catalog keeps its
  // locale even without a bundle.
  EXPECT_EQ(localizedIn(missing, "%lld apps", 1200), "1.200 apps");
  // A damaged table is ignored, not fatal.
  folder.write("share/OmbrelithKit_Broken.bundle/de.json", "{not json");
  EXPECT_EQ(localizedIn(StringsCatalog::load("Broken", folders, "de_DE"), "Other users"), "Other users");
}

TEST(Localized, SearchesBesideTheProgramThenShareThenTheBuildTree) {
  auto folders = StringsCatalog::searchFolders();
  auto exe = executableDirectory();
  ASSERT_TRUE(exe);
  ASSERT_GE(folders.size(), 3u);
  EXPECT_EQ(folders[0], *exe);
  EXPECT_EQ(folders[1], (*exe / ".." / "share" / "ombrelith").lexically_normal());
  EXPECT_EQ(folders.back().filename(), "ombrelith");
  // The expected text is looked up rather than spelled out, so the check does not depend on the
  // language the tests run in.
  EXPECT_EQ(localized("Other users"), coreStrings().translation("Other users"));
}

}  // namespace localized_tests
}  // namespace ombrelith::core
