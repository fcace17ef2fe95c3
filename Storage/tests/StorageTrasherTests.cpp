#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Storage/StorageTrasher.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace storage_trasher_tests {

namespace fs = std::filesystem;
using testing::TestFolder;
using E = StorageTrashError;

TEST(StorageTrasher, LexicalRefusalsAsThePathReads) {
  const StorageTrasher trasher("/Users/demo", "/nonexistent-data");
  const char* protectedPaths[] = {"",
                                  "Documents/report.pdf",
                                  "/",
                                  "/Users",
                                  "/Applications",
                                  "/System/Library/Caches",
                                  "/System/Volumes/Data",
                                  "/Users/demo",
                                  "/Users/demo/",
                                  "/Users/demo/Documents",
                                  "/System/Volumes/Data/Users/demo/Documents",
                                  "/Users/demo/./Documents",
                                  "/Users/demo/Music/../Documents"};
  for (const char* path : protectedPaths) EXPECT_EQ(trasher.check(path).error(), E::protectedLocation(path)) << path;
  EXPECT_EQ(trasher.check("/Users/demo/Documents/report.pdf").error(), E::notFound("/Users/demo/Documents/report.pdf"));
}

struct TrashFixture : ::testing::Test {
  TestFolder t;
  fs::path home = t / "home";
  fs::path data = t / "home/.local/share";
  StorageTrasher trasher{home.string(), data, "/proc/self/mountinfo"};
  void SetUp() override { fs::create_directories(home / "Documents/Projects"); }
};

TEST_F(TrashFixture, RefusesHomeTopLevelAndWhatLinksLeadTo) {
  t.write("home/Documents/report.pdf", "pdf");
  EXPECT_EQ(trasher.check(home.string()).error().kind, E::Kind::protectedLocation);
  EXPECT_EQ(trasher.check((home / "Documents").string()).error().kind, E::Kind::protectedLocation);
  EXPECT_EQ(trasher.check("~").error(), E::protectedLocation("~"));
  EXPECT_EQ(trasher.check("~/Documents").error(), E::protectedLocation("~/Documents"));
  // Five components by text, but the link makes it the home folder's Documents.
  fs::create_directory_symlink(home, home / "Documents/Projects/lnk");
  const std::string throughLink = (home / "Documents/Projects/lnk/Documents").string();
  EXPECT_EQ(trasher.check(throughLink).error(), E::protectedLocation(throughLink));
  // ".." after a link is the kernel's "..", not the text's.
  fs::create_directories(t / "elsewhere/sub");
  fs::create_directory_symlink(home / "Documents", t / "elsewhere/sub/docs");
  const std::string dotDot = (t / "elsewhere/sub/docs/..").string();
  EXPECT_EQ(trasher.check(dotDot).error(), E::protectedLocation(dotDot));
  // A path inside the home, reached through a link, is judged where it really is.
  EXPECT_EQ(*trasher.check((home / "Documents/Projects/lnk/Documents/report.pdf").string()),
            (home / "Documents/report.pdf").string());
  // A dangling link is an item of its own.
  fs::create_symlink("/nowhere", home / "Documents/dangling");
  EXPECT_TRUE(trasher.check((home / "Documents/dangling").string()));
  EXPECT_EQ(trasher.check((home / "Documents/missing").string()).error().kind, E::Kind::notFound);
}

TEST_F(TrashFixture, MovesExactlyTheEntryAndItsRecordRestoresIt) {
  auto item = t.write("home/Documents/Projects/report draft.txt", "contents");
  auto moved = trasher.trash({item.string(), core::ReferenceClock::now()});
  ASSERT_TRUE(moved) << moved.error().describe();
  ASSERT_TRUE(*moved);
  EXPECT_EQ(**moved, fs::canonical(data) / "Trash/files/report draft.txt");
  EXPECT_FALSE(fs::exists(item));
  const auto infoText = TestFolder::read(data / "Trash/info/report draft.txt.trashinfo");
  EXPECT_NE(infoText.find("Path=" + TrashInfo::encodePath(item.string()) + "\n"), std::string::npos);
  EXPECT_NE(infoText.find("%20draft"), std::string::npos);
  // Restoring by hand: the record names the original place.
  auto info = TrashInfo::parse(infoText);
  ASSERT_TRUE(info);
  fs::rename(**moved, info->path);
  EXPECT_EQ(TestFolder::read(item), "contents");

  // A second item of the same name gets its own name in the Trash.
  auto again = trasher.trash({item.string(), core::ReferenceClock::now()});
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->filename(), "report draft.txt.2");
  // A leading "~" is the home folder, not a folder named "~" here.
  t.write("home/Documents/Projects/tilde.txt", "t");
  auto tilde = trasher.trash({"~/Documents/Projects/tilde.txt", core::ReferenceClock::now()});
  ASSERT_TRUE(tilde) << tilde.error().describe();
  EXPECT_TRUE(fs::exists(data / "Trash/files/tilde.txt"));
}

TEST_F(TrashFixture, MovesTheLinkNotItsTarget) {
  auto target = t.write("home/Documents/Projects/target.txt", "keep");
  fs::create_symlink(target, home / "Documents/Projects/link");
  ASSERT_TRUE(trasher.trash({(home / "Documents/Projects/link").string(), core::ReferenceClock::now()}));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(data / "Trash/files/link"));
}

TEST_F(TrashFixture, AnotherFileSystemWithoutATrashIsRefused) {
  struct stat shm {
  }, tmp{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(t.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second writable file system (/dev/shm) beside the temporary folder";
  char pattern[] = "/dev/shm/ombrelith-trash-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const fs::path other = pattern;
  { std::ofstream(other / "item") << "x"; }
  if (fs::exists(fs::path("/dev/shm") / (".Trash-" + std::to_string(::getuid())))) {
    fs::remove_all(other);
    GTEST_SKIP() << "/dev/shm already holds a Trash folder";
  }
  auto result = trasher.trash({(other / "item").string(), core::ReferenceClock::now()});
  const bool stillThere = fs::exists(other / "item");
  fs::remove_all(other);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, E::Kind::failed);
  EXPECT_TRUE(stillThere);
}

TEST_F(TrashFixture, AnotherFileSystemUsesItsOwnTrashFolder) {
  struct stat shm {
  }, tmp{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(t.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second writable file system (/dev/shm) beside the temporary folder";
  char pattern[] = "/dev/shm/ombrelith-trash-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const fs::path top = pattern;
  // A mount table in which the folder is the top of its own file system.
  t.write("mountinfo", "22 1 0:21 / " + top.string() + " rw - tmpfs tmpfs rw\n");
  fs::create_directories(top / (".Trash-" + std::to_string(::getuid())));
  { std::ofstream(top / "item") << "x"; }
  StorageTrasher scoped(home.string(), data, t / "mountinfo");
  auto result = scoped.trash({(top / "item").string(), core::ReferenceClock::now()});
  const auto infoText = TestFolder::read(top / (".Trash-" + std::to_string(::getuid())) / "info/item.trashinfo");
  fs::remove_all(top);
  ASSERT_TRUE(result) << result.error().describe();
  EXPECT_EQ(TrashInfo::parse(infoText)->path, "item");  // relative to the top folder
}

TEST(TrashInfo, ParseAndFormat) {
  auto info = TrashInfo::parse("[Trash Info]\nPath=/home/a/b%20c%C3%A9\nDeletionDate=2024-01-02T03:04:05\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->path, "/home/a/b c\xC3\xA9");
  EXPECT_EQ(TrashInfo::parse(info->format()), info);
  EXPECT_FALSE(TrashInfo::parse("Path=/x\n"));
  EXPECT_FALSE(TrashInfo::parse("[Trash Info]\nPath=/x%4\n"));
}

}  // namespace storage_trasher_tests
}  // namespace ombrelith::storage
