/*
 * Checks which paths a cleanup scope admits, a scope being a set of root folders plus a rule for
 * how deep below them a path may lie. Most tests work on path text alone, with made-up homes that
 * need not exist. The home-folder test builds a real directory, because those roots come from what
 * is found on disk. Rejected paths matter as much as admitted ones here, since a scope marks the
 * limits of a cleanup.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Storage/CleanupScope.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace cleanup_scope_tests {

namespace fs = std::filesystem;
using testing::TestFolder;

// Standardizing is pure text work: "/a/./b/../c/" loses ".", then "b" with its "..", then the last
// slash, leaving "/a/c". ".." cannot climb above "/". A relative path and another user's "~other"
// come back unchanged.
TEST(CleanupScope, StandardizesPathText) {
  struct Case {
    const char* given;
    const char* standardized;
  };
  for (const Case& c :
       {Case{"/a/./b/../c/", "/a/c"}, Case{"//a//b", "/a/b"}, Case{"/..", "/"}, Case{"/", "/"}, Case{"~", "/home/u"},
        Case{"~/x/", "/home/u/x"}, Case{"~other/x", "~other/x"}, Case{"a/../b", "a/../b"}})
    EXPECT_EQ(CleanupScope::standardized(c.given, "/home/u"), c.standardized) << c.given;
}

TEST(CleanupScope, NamedScopesAdmitOnlyTheirDepth) {
  const std::string home = "/Users/a";
  const auto downloads = CleanupScope::downloads(home);
  const auto messages = CleanupScope::messagesAttachments(home);
  const auto caches = CleanupScope::developerCaches(home);
  struct Case {
    const CleanupScope* scope;
    const char* path;
    bool admitted;
  };
  // Checking a path is stricter than standardizing it: repeated slashes and "." are tolerated, but
  // a ".." component or a leading "~" is refused even where it would resolve inside the root.
  // "..name" is an ordinary file name and passes. "Downloads2" shares only leading characters with
  // the root, so comparison must go by whole components.
  for (const Case& c : {
           Case{&downloads, "/Users/a/Downloads/setup.dmg", true},
           Case{&downloads, "/Users/a/Downloads/setup.dmg/", true},
           Case{&downloads, "//Users/a/./Downloads/setup.dmg", true},
           Case{&downloads, "/Users/a/Downloads/../Downloads/setup.dmg", false},
           Case{&downloads, "~/Downloads/setup.dmg", false},
           Case{&downloads, "/Users/a/Downloads", false},
           Case{&downloads, "/Users/a/Downloads/sub/file.zip", false},
           Case{&downloads, "/Users/a/Downloads2/file.zip", false},
           Case{&downloads, "/Users/a/Downloads/..name", true},
           Case{&messages, "/Users/a/Library/Messages/Attachments/ab/cd/photo.heic", true},
           Case{&messages, "/Users/a/Library/Messages/Attachments", false},
           Case{&messages, "/Users/a/Library/Messages/Attachments2/x", false},
           Case{&caches, "/Users/a/.cache/pip", true},
           Case{&caches, "/Users/a/.cache/pip/wheels/x.whl", true},
           Case{&caches, "/Users/a/.cache", false},
       })
    EXPECT_EQ(c.scope->contains(c.path), c.admitted) << c.path;
}

TEST(CleanupScope, ComparesCanonicallyEquivalentNames) {
  // "Résumés" precomposed in the root, decomposed in the path.
  CleanupScope scope({"/h/R\xC3\xA9sum\xC3\xA9s"}, CleanupScope::Depth::anywhere);
  // The root spells é as one code point (C3 A9), the path as "e" plus a combining accent (CC 81).
  // Both are the same name, whereas plain "e" in the next check is a different one.
  EXPECT_TRUE(scope.contains("/h/Re\xCC\x81sume\xCC\x81s/cv.pdf"));
  EXPECT_FALSE(scope.contains("/h/Resumes/cv.pdf"));
}

TEST(CleanupScope, AlternativesAndEquality) {
  // A scope without roots admits nothing by itself, so its answers here come from the alternative
  // alone: yes for /h/x and /h/x/y, no for /h/y and /h.
  CleanupScope empty({}, CleanupScope::Depth::topLevel);
  CleanupScope alternative({"/h/x"}, CleanupScope::Depth::rootOrInside);
  empty.alternatives.push_back(alternative);
  for (const char* path : {"/h/x", "/h/x/y", "/h/y", "/h"}) EXPECT_EQ(empty.contains(path), alternative.contains(path));
  // The order of the roots is part of equality, while a trailing slash is removed before
  // comparing.
  EXPECT_NE(CleanupScope({"/a", "/b"}, CleanupScope::Depth::anywhere),
            CleanupScope({"/b", "/a"}, CleanupScope::Depth::anywhere));
  EXPECT_EQ(CleanupScope({"/a/"}, CleanupScope::Depth::anywhere), CleanupScope({"/a"}, CleanupScope::Depth::anywhere));
}

TEST(CleanupScope, HomeFoldersLeaveOutLibraryHiddenAndLooseFiles) {
  TestFolder home;
  home.write("Documents/a.txt", "x");
  home.write("Library/Caches/b", "x");
  home.write(".config/c", "x");
  home.write("loose.txt", "x");
  // The roots are the visible folders found in the home, so Documents is admitted. Library, names
  // starting with a dot and files lying directly in the home stay outside.
  const auto scope = CleanupScope::homeFolders(home.path().string());
  EXPECT_TRUE(scope.contains((home / "Documents/a.txt").string()));
  EXPECT_FALSE(scope.contains((home / "Library/Caches/b").string()));
  EXPECT_FALSE(scope.contains((home / ".config/c").string()));
  EXPECT_FALSE(scope.contains((home / "loose.txt").string()));
  // A home that cannot be listed yields no roots, and so admits nothing through them.
  EXPECT_TRUE(CleanupScope::homeFolders((home / "missing").string()).roots.empty());
}

TEST(CleanupScope, ScreenCaptureAndBackupScopesFollowTheirFolders) {
  // The second argument is the text of a user-dirs configuration, in which $HOME stands for the
  // given home. Pictures therefore moves to /h/Shots, and its Screenshots subfolder moves along
  // with it.
  const auto captures = CleanupScope::screenCaptures("/h", "XDG_PICTURES_DIR=\"$HOME/Shots\"\n");
  EXPECT_TRUE(captures.contains("/h/Shots/Screenshots/s.png"));
  EXPECT_TRUE(captures.contains("/h/Shots/s.png"));
  EXPECT_TRUE(captures.contains("/h/Desktop/s.png"));
  // Desktop is open only at its top level.
  EXPECT_FALSE(captures.contains("/h/Desktop/sub/s.png"));
  const auto backups = CleanupScope::deviceBackups("/h");
  EXPECT_TRUE(backups.contains("/h/Library/Application Support/MobileSync/Backup/0000-1111"));
  EXPECT_TRUE(backups.contains("/h/Library/iTunes/iPad Software Updates/x.ipsw"));
  // Updates count only inside their own subfolder, not directly in iTunes.
  EXPECT_FALSE(backups.contains("/h/Library/iTunes/x.ipsw"));
}

}  // namespace cleanup_scope_tests
}  // namespace ombrelith::storage
