#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "Core/Foundation/PluralText.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace plural_text_tests {

using testing::TestFolder;

TEST(PluralText, EnglishFormsByCount) {
  const StringsCatalog english;  // no catalog: the forms in the code
  struct Case {
    std::int64_t count;
    const char* text;
  } cases[] = {{0, "0 apps"}, {1, "1 app"}, {2, "2 apps"}, {-1, "-1 apps"}, {1000, "1,000 apps"}};
  for (const auto& c : cases) EXPECT_EQ(localizedPluralIn(english, "%lld app", "%lld apps", c.count), c.text);
  // With further values, the values are the text's in its order, the count among them.
  EXPECT_EQ(localizedPluralIn(english, "%@ holds %lld file", "%@ holds %lld files", 1, "Downloads", std::int64_t{1}),
            "Downloads holds 1 file");
  EXPECT_EQ(localizedPluralIn(english, "%@ holds %lld file", "%@ holds %lld files", 3, "Downloads", std::int64_t{3}),
            "Downloads holds 3 files");
  // A form that leaves the count out.
  EXPECT_EQ(localizedPluralIn(english, "One more", "%lld more", 1), "One more");
}

TEST(PluralText, CategoriesFollowTheLocalesRules) {
  EXPECT_EQ(pluralCategory("en_US", 1), "one");
  EXPECT_EQ(pluralCategory("en_US", 0), "other");
  EXPECT_EQ(pluralCategory("fr_FR", 0), "one");
  EXPECT_EQ(pluralCategory("pl_PL", 3), "few");
  EXPECT_EQ(pluralCategory("pl_PL", 5), "many");
  EXPECT_EQ(pluralCategory("ja_JP", 1), "other");
}

TEST(PluralText, CatalogFormsByCategory) {
  TestFolder folder;
  folder.write("OmbrelithKit_Test.bundle/pl.json", R"({
    "%lld apps": {"one": "%lld aplikacja", "few": "%lld aplikacje", "many": "%lld aplikacji",
                  "other": "%lld aplikacji"},
    "%lld files": {"one": "%lld plik", "other": "%lld plików"},
    "%lld cores": {"one": "%@ rdzeń", "other": "%lld rdzenie"},
    "%lld disks": "%lld dyski",
    "%lld printers": {"few": "%lld drukarki"}
  })");
  const std::vector<std::filesystem::path> folders{folder.path()};
  const auto polish = StringsCatalog::load("Test", folders, "pl_PL");
  struct Case {
    std::int64_t count;
    const char* apps;
    const char* files;
  } cases[] = {{0, "0 aplikacji", "0 plików"},
               {1, "1 aplikacja", "1 plik"},
               {2, "2 aplikacje", "2 plików"},  // "few" left out: the "other" form
               {5, "5 aplikacji", "5 plików"}};
  for (const auto& c : cases) {
    EXPECT_EQ(localizedPluralIn(polish, "%lld app", "%lld apps", c.count), c.apps) << c.count;
    EXPECT_EQ(localizedPluralIn(polish, "%lld file", "%lld files", c.count), c.files) << c.count;
  }
  // A form with other placeholders than the key's is not used.
  EXPECT_EQ(localizedPluralIn(polish, "%lld core", "%lld cores", 1), "1 rdzenie");
  // A catalog written before texts had forms keeps its one translation for every count.
  EXPECT_EQ(localizedPluralIn(polish, "%lld disk", "%lld disks", 1), "1 dyski");
  EXPECT_EQ(localizedPluralIn(polish, "%lld disk", "%lld disks", 5), "5 dyski");
  // Neither the count's category nor "other": English.
  EXPECT_EQ(localizedPluralIn(polish, "%lld printer", "%lld printers", 3), "3 drukarki");
  EXPECT_EQ(localizedPluralIn(polish, "%lld printer", "%lld printers", 1), "1 printer");
  // Texts the catalog does not hold stay English.
  EXPECT_EQ(localizedPluralIn(polish, "%lld mouse", "%lld mice", 1), "1 mouse");
}

}  // namespace plural_text_tests
}  // namespace ombrelith::core
