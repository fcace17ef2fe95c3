/*
 * Checks how folders and files are sorted into storage categories. Folders are judged by name,
 * path and the category handed down from above, while files go by extension through a MIME
 * database. Most file cases use a database from the test fixtures, so results do not depend on
 * what is installed; one test tries the system's own and skips itself without it.
 */
#include <gtest/gtest.h>

#include "Storage/CategoryRules.h"

namespace ombrelith::storage {
namespace category_rules_tests {

using C = StorageCategory;
// Loaded on the first call and kept until the program ends, so the caches built on it in several
// tests share one copy.
const MimeDatabase& fixtureDatabase() {
  static const MimeDatabase db = MimeDatabase::load(OMBRELITH_FIXTURES_DIR "/mime");
  return db;
}

TEST(CategoryRules, FolderCategoryFollowsNameContextAndPath) {
  const std::string home = "/home/demo";
  // The context is the category inherited from the enclosing folder. An empty expected value means
  // that the folder decides nothing for its contents.
  struct Case {
    const char* name;
    const char* path;
    std::optional<C> context;
    std::optional<C> expected;
  };
  // Bundle extensions match in any letter case and override the context, so Tool.app inside
  // node_modules is still an app. Plain folder names are case-sensitive: "Node_Modules" is not
  // recognised and merely passes its context on. "Developer" counts only inside Library, and paths
  // under /System/Volumes/Data are judged as if that prefix were absent.
  const Case cases[] = {
      {"Keynote.APP", "/home/demo/Keynote.APP", std::nullopt, C::apps},
      {"Tool.app", "/home/demo/p/node_modules/Tool.app", C::developer, C::apps},
      {"Photos Library.photoslibrary", "/x/Photos Library.photoslibrary", C::developer, C::photosAndVideo},
      {"song.band", "/x/song.band", std::nullopt, C::audio},
      {"node_modules", "/x/node_modules", std::nullopt, C::developer},
      {"Node_Modules", "/x/Node_Modules", std::nullopt, std::nullopt},
      {"Node_Modules", "/x/Node_Modules", C::developer, C::developer},
      {"anything", "/x/anything", C::apps, C::apps},
      {"Library", "/home/demo/Library", std::nullopt, C::systemAndLibrary},
      {"Library", "/Users/other/Library", std::nullopt, C::systemAndLibrary},
      {"Library", "/System/Volumes/Data/Users/other/Library", std::nullopt, C::systemAndLibrary},
      {"Caches", "/Users/other/Library/Caches", C::systemAndLibrary, C::systemAndLibrary},
      {"Developer", "/home/demo/Library/Developer", C::systemAndLibrary, C::developer},
      {"Developer", "/home/demo/Developer", std::nullopt, std::nullopt},
      {"usr", "/usr", std::nullopt, C::systemAndLibrary},
      {"usr", "/System/Volumes/Data/usr", std::nullopt, C::systemAndLibrary},
      {"local", "/usr/local", C::systemAndLibrary, C::systemAndLibrary},
      {"App.xcodeproj", "/x/App.xcodeproj", std::nullopt, C::developer},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CategoryRules::folderCategory(c.name, c.path, home, c.context), c.expected) << c.path;
}

TEST(CategoryRules, ExtensionsFromTheMimeDatabase) {
  CategoryCache cache(fixtureDatabase());
  // Only the text after the last dot decides, so backup.tar.gz is looked up as "gz". A leading
  // dot, a trailing dot or no dot gives no extension and ends in "other".
  const std::pair<const char*, C> cases[] = {
      {"IMG_0001.JPG", C::photosAndVideo},
      {"backup.tar.gz", C::archives},
      {"notes.txt", C::documents},
      {"report.pdf", C::documents},
      {"letter.docx", C::documents},
      {"lib.jar", C::archives},
      {"run.sh", C::developer},
      {"main.py", C::developer},
      {"data.json", C::developer},
      {"Main.C", C::developer},
      {"tool.appimage", C::apps},
      {"song.mp3", C::audio},
      {"font.ttf", C::other},
      {"Makefile", C::other},
      {".zshrc", C::other},
      {"name.", C::other},
      {"file.unknownext", C::other},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(cache.category(name), expected) << name;
}

TEST(CategoryRules, CacheAsksTheDatabaseOncePerExtension) {
  CategoryCache cache(fixtureDatabase());
  cache.category("a.jpg");
  cache.category("b.JPG");
  cache.category("c.jpg");
  cache.category(".hidden");
  // The three spellings of jpg share one entry whatever their case, and ".hidden" has no extension
  // to ask about, which leaves one lookup.
  EXPECT_EQ(cache.lookups(), 1u);
}

// Two types name each other as parent. The lineage must list each once, starting with the type
// asked for, or walking up the parents would never stop.
TEST(CategoryRules, LoopingParentsStillEnd) {
  MimeDatabase db;
  db.addGlobs("50:x/a:*.loop\n");
  db.addSubclasses("x/a x/b\nx/b x/a\n");
  EXPECT_EQ(db.lineage("x/a"), (std::vector<std::string>{"x/a", "x/b"}));
  EXPECT_EQ(CategoryRules::category("loop", db), C::other);
}

TEST(CategoryRules, SystemDatabaseKnowsCommonTypes) {
  // An extension as common as jpg serves as the probe for an installed database.
  if (!MimeDatabase::system().typeForExtension("jpg")) GTEST_SKIP() << "no shared MIME database installed";
  EXPECT_EQ(CategoryRules::category("jpg"), C::photosAndVideo);
  EXPECT_EQ(CategoryRules::category("gz"), C::archives);
  EXPECT_EQ(CategoryRules::category("odt"), C::documents);
}

}  // namespace category_rules_tests
}  // namespace ombrelith::storage
