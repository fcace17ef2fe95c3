/*
 * Checks which paths may go to the Trash, for which reason the others are refused, and how a move
 * is recorded. The first two tests only ask check() about paths that need not exist; those on
 * TrashFixture work on real files in a temporary home. A refusal carries the path as the caller
 * wrote it, even where the verdict rests on the place it resolves to. Guard and mount table are
 * handed in, so root, another user or a mounted drive can be played on an ordinary machine.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Storage/StorageTrasher.h"
#include "Testing/LogCapture.h"
#include "Testing/SyncWatch.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace storage_trasher_tests {

namespace fs = std::filesystem;
using testing::TestFolder;
using E = StorageTrashError;

using P = StorageTrashError::Protection;

// The build machine runs the tests as root, whom the guard refuses outright:
// there the guard is told of another user, and the fixture's items are given
// to that user, so the rules for an ordinary user still run.
uid_t trasherTestUser() { return ::geteuid() == 0 ? 4242 : ::geteuid(); }

// Uses lchown so that a link itself changes hands and not its target; a dangling link has no
// target to change. The path comes back so that a call can wrap the creation of an item.
fs::path owned(const fs::path& path) {
  if (::geteuid() == 0) {
    EXPECT_EQ(::lchown(path.c_str(), trasherTestUser(), trasherTestUser()), 0) << path;
  }
  return path;
}

// The two lists at the end protect differently. Everything inside the first is refused as appData,
// down to "history.sqlite"; of the second only the folders themselves are refused, so
// ".local/share/old-app" may go while ".local/share" may not.
TrashGuard trasherGuard(const fs::path& home, std::vector<std::string> systemTrees = TrashGuard::linuxSystemTrees()) {
  return TrashGuard{trasherTestUser(),
                    home / ".local/share/Ombrelith",
                    home / ".cache",
                    std::move(systemTrees),
                    {home / ".config/Ombrelith", home / ".cache/Ombrelith"},
                    {home / ".local", home / ".local/share", home / ".local/state", home / ".config", home / ".cache",
                     home / ".local/bin"}};
}

// Without /dev, for the tests that need a second file system and find one
// only in /dev/shm.
std::vector<std::string> treesButDev() {
  auto trees = TrashGuard::linuxSystemTrees();
  std::erase(trees, "/dev");
  return trees;
}

TEST(StorageTrasher, RefusalsAsThePathReads) {
  // A home under /var, as image-based systems keep it, and a cache folder
  // there too: the user's own under a system tree.
  TrashGuard guard = trasherGuard("/var/home/demo");
  guard.cacheHome = "/var/cache/users/demo";
  // The data folder lies outside the home here, so ".local/share/Trash" is no Trash to this
  // trasher. That is why "Trash/files/old" passes below, while the next test refuses such paths.
  const StorageTrasher trasher("/var/home/demo", "/nonexistent-data", "/proc/self/mountinfo", guard);
  struct Case {
    const char* path;
    std::optional<P> refused;  // nothing: passes the guard (and is then not found)
  };
  // Location is judged before the system trees: "/usr" is refused for its place, "/usr/bin/ls" as
  // system. Dots and a closing slash are folded first, so "Music/../Documents" counts as
  // "Documents". Trees match by whole components, or "/usrlocal/x" would fall under "/usr". Under
  // /var this user's home and cache folder are let through, but not "/var/home/other".
  const Case cases[] = {
      {"", P::location},
      {"Documents/report.pdf", P::location},
      {"/", P::location},
      {"/home", P::location},
      {"/usr", P::location},
      {"/System/Library/Caches", P::location},
      {"/var/home/demo", P::location},
      {"/var/home/demo/", P::location},
      {"/var/home/demo/Documents", P::location},
      {"/var/home/demo/./Documents", P::location},
      {"/var/home/demo/Music/../Documents", P::location},
      {"/usr/bin/ls", P::system},
      {"/etc/fstab", P::system},
      {"/var/lib/dpkg", P::system},
      {"/var/tmp/build", P::system},
      {"/var/home/other/file", P::system},
      {"/boot/vmlinuz", P::system},
      {"/bin/sh", P::system},
      {"/sbin/init", P::system},
      {"/lib/modules", P::system},
      {"/lib64/ld-linux-x86-64.so.2", P::system},
      {"/libx32/x", P::system},
      {"/proc/1/root", P::system},
      {"/sys/class/net", P::system},
      {"/dev/shm/item", P::system},
      {"/run/user/1000/bus", P::system},
      {"/snap/core/current", P::system},
      {"/var/home/demo/.local/share/Ombrelith", P::appData},
      {"/var/home/demo/.local/share/Ombrelith/history.sqlite", P::appData},
      {"/var/home/demo/.config/Ombrelith", P::appData},
      {"/var/home/demo/.config/Ombrelith/preferences.json", P::appData},
      {"/var/home/demo/.cache/Ombrelith/thumbnails", P::appData},
      {"/var/home/demo/.local/share", P::baseFolder},
      {"/var/home/demo/.local/share/", P::baseFolder},
      {"/var/home/demo/.local/state", P::baseFolder},
      {"/var/home/demo/.local/bin", P::baseFolder},
      {"/var/home/demo/.local/share/old-app", std::nullopt},
      {"/var/home/demo/.config/old-app", std::nullopt},
      {"/var/home/demo/Documents/report.pdf", std::nullopt},
      {"/var/home/demo/.local/share/Trash/files/old", std::nullopt},
      {"/var/cache/users/demo/pip/wheels", std::nullopt},
      {"/opt/tool/cache", std::nullopt},
      {"/usrlocal/x", std::nullopt},
  };
  for (const auto& c : cases) {
    // No entry may succeed: a path that passes the guard fails next for not existing, so the error
    // tells how far the check came.
    const auto checked = trasher.check(c.path);
    ASSERT_FALSE(checked) << c.path;
    if (c.refused) {
      EXPECT_EQ(checked.error(), E::protectedLocation(c.path, *c.refused)) << c.path;
    } else {
      EXPECT_EQ(checked.error(), E::notFound(c.path)) << c.path;
    }
  }
  EXPECT_EQ(E::protectedLocation("/etc/fstab", P::system).describe(), "“/etc/fstab” is part of the system.");
}

// The Trash folders, their "files" and "info" and all they hold: moving
// "info" would lose where every trashed item came from.
TEST(StorageTrasher, RefusesTheTrashAndWhatIsInIt) {
  const StorageTrasher trasher("/home/demo", "/home/demo/.local/share", "/proc/self/mountinfo",
                               trasherGuard("/home/demo"));
  // The name ends in the user id the guard was given, which is not that of the process when the
  // tests run as root.
  const std::string drive = "/media/usb/.Trash-" + std::to_string(trasherTestUser());
  struct Case {
    std::string path;
    bool refused;
  };
  // The folders are recognised by place and whole name: "Trash" directly in the data folder,
  // ".Trash" or ".Trash-" with the id on a drive. "TrashCan", "Trash-old" and a "Trash" in
  // Documents therefore pass the guard.
  const Case cases[] = {
      {"/home/demo/.local/share/Trash", true},
      {"/home/demo/.local/share/Trash/", true},
      {"/home/demo/.local/share/Trash/info", true},
      {"/home/demo/.local/share/Trash/files", true},
      {"/home/demo/.local/share/Trash/info/report.pdf.trashinfo", true},
      {"/home/demo/.local/share/Trash/files/report.pdf", true},
      {"/home/demo/.local/share/Trash/expunged", true},
      {"/home/demo/.local/share/old-app/../Trash/info", true},
      {drive, true},
      {drive + "/info", true},
      {drive + "/files/photo.jpg", true},
      {"/media/usb/.Trash", true},
      {"/media/usb/.Trash/" + std::to_string(trasherTestUser()) + "/info", true},
      {"/home/demo/.local/share/Trash-old", false},
      {"/home/demo/.local/share/TrashCan/info", false},
      {"/home/demo/Documents/Trash/info", false},
      // Another user's Trash on that drive is not this one's to judge here.
      {"/media/usb/.Trash-" + std::to_string(trasherTestUser() + 1) + "/info", false},
  };
  for (const auto& c : cases) {
    const auto checked = trasher.check(c.path);
    ASSERT_FALSE(checked) << c.path;
    EXPECT_EQ(checked.error(), c.refused ? E::protectedLocation(c.path, P::trash) : E::notFound(c.path)) << c.path;
  }
  EXPECT_EQ(E::protectedLocation("/home/demo/.local/share/Trash/info", P::trash).describe(),
            "“/home/demo/.local/share/Trash/info” is part of the Trash.");
}

// Gives each test a home of its own with the data folder inside it. The members depend on their
// order: t must come first, because home, data and trasher are built from it, and it is destroyed
// after them. SetUp makes no Trash, so the first move has to create it.
struct TrashFixture : ::testing::Test {
  TestFolder t;
  fs::path home = t / "home";
  fs::path data = t / "home/.local/share";
  StorageTrasher trasher{home.string(), data, "/proc/self/mountinfo", trasherGuard(home)};
  void SetUp() override { fs::create_directories(home / "Documents/Projects"); }
  fs::path item(const std::string& relative, std::string_view contents = "x") {
    return owned(t.write(relative, contents));
  }
};

TEST_F(TrashFixture, RefusesHomeTopLevelAndWhatLinksLeadTo) {
  item("home/Documents/report.pdf", "pdf");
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
  // By text this would be "elsewhere/sub"; the kernel first follows "docs" to "home/Documents" and
  // goes up from there, which ends in the home folder.
  const std::string dotDot = (t / "elsewhere/sub/docs/..").string();
  EXPECT_EQ(trasher.check(dotDot).error(), E::protectedLocation(dotDot));
  // A path inside the home, reached through a link, is judged where it really is.
  EXPECT_EQ(*trasher.check((home / "Documents/Projects/lnk/Documents/report.pdf").string()),
            (home / "Documents/report.pdf").string());
  // Where a link leads decides: the system's files, the app's own data.
  fs::create_directory_symlink("/etc", home / "Documents/etc");
  const std::string throughEtc = (home / "Documents/etc/fstab").string();
  EXPECT_EQ(trasher.check(throughEtc).error(), E::protectedLocation(throughEtc, P::system));
  item("home/.local/share/Ombrelith/history.sqlite");
  fs::create_directory_symlink(home / ".local/share/Ombrelith", home / "Documents/data");
  const std::string throughData = (home / "Documents/data/history.sqlite").string();
  EXPECT_EQ(trasher.check(throughData).error(), E::protectedLocation(throughData, P::appData));
  // A dangling link is an item of its own.
  fs::create_symlink("/nowhere", home / "Documents/dangling");
  owned(home / "Documents/dangling");
  // fs::exists would say no here, as it follows the link, so the check has to look at the link
  // itself.
  EXPECT_TRUE(trasher.check((home / "Documents/dangling").string()));
  EXPECT_EQ(trasher.check((home / "Documents/missing").string()).error().kind, E::Kind::notFound);
}

TEST_F(TrashFixture, MovesExactlyTheEntryAndItsRecordRestoresIt) {
  auto item = this->item("home/Documents/Projects/report draft.txt", "contents");
  auto moved = trasher.trash({item.string(), core::ReferenceClock::now()});
  ASSERT_TRUE(moved) << moved.error().describe();
  // The result has two layers: an error or a value outside, and inside it an optional path, the
  // item's new place. Both are tested before the double dereference.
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
  // The rename above emptied the place in "files" but left the first record in "info". That record
  // alone keeps the name taken; reusing it would overwrite where the first item came from.
  EXPECT_EQ((*again)->filename(), "report draft.txt.2");
  // A leading "~" is the home folder, not a folder named "~" here.
  this->item("home/Documents/Projects/tilde.txt", "t");
  auto tilde = trasher.trash({"~/Documents/Projects/tilde.txt", core::ReferenceClock::now()});
  ASSERT_TRUE(tilde) << tilde.error().describe();
  EXPECT_TRUE(fs::exists(data / "Trash/files/tilde.txt"));
}

// The real Trash, once it exists, reached by its path and through a link.
TEST_F(TrashFixture, RefusesTheTrashFoldersItFilledAndLinksToThem) {
  const auto moved = trasher.trash({item("home/Documents/old.txt").string(), core::ReferenceClock::now()});
  ASSERT_TRUE(moved) << moved.error().describe();
  ASSERT_TRUE(*moved);
  fs::create_directory_symlink(data / "Trash", home / "Documents/bin");
  // The same folders by their real path and, last, through the link. The item already in the Trash
  // is among them, so trashing it again must not give it a second place there.
  for (const auto& path : {data / "Trash", data / "Trash/info", data / "Trash/files", **moved,
                           data / "Trash/info/old.txt.trashinfo", home / "Documents/bin/info"}) {
    const auto refused = trasher.trash({path.string(), core::ReferenceClock::now()});
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error(), E::protectedLocation(path.string(), P::trash)) << path;
  }
  EXPECT_TRUE(fs::exists(data / "Trash/info/old.txt.trashinfo"));
  EXPECT_TRUE(fs::exists(**moved));
}

TEST_F(TrashFixture, MovesTheLinkNotItsTarget) {
  auto target = item("home/Documents/Projects/target.txt", "keep");
  fs::create_symlink(target, home / "Documents/Projects/link");
  // On a machine that runs the tests as root the link would otherwise belong to root and not to
  // the guard's user.
  owned(home / "Documents/Projects/link");
  ASSERT_TRUE(trasher.trash({(home / "Documents/Projects/link").string(), core::ReferenceClock::now()}));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_TRUE(fs::is_symlink(data / "Trash/files/link"));
}

TEST_F(TrashFixture, RefusesMountPointsAndItemsOfAnotherUser) {
  // A drive mounted inside the home folder, as the mount table lists it.
  fs::create_directories(home / "Documents/Projects/drive");
  // Given to the test user so that the mount is the one reason left to refuse it.
  owned(home / "Documents/Projects/drive");
  // One made-up line of a mount table, whose fifth field is the mount point. Nothing is really
  // mounted.
  t.write("mountinfo", "22 1 0:21 / " + (home / "Documents/Projects/drive").string() + " rw - ext4 /dev/sdb1 rw\n");
  const StorageTrasher mounted(home.string(), data, t / "mountinfo", trasherGuard(home));
  const std::string drive = (home / "Documents/Projects/drive").string();
  EXPECT_EQ(mounted.check(drive).error(), E::protectedLocation(drive, P::mountPoint));
  EXPECT_TRUE(mounted.check(item("home/Documents/Projects/drive/file").string()));

  // The same item judged for another user.
  const auto file = item("home/Documents/Projects/theirs.txt");
  TrashGuard other = trasherGuard(home);
  other.user = trasherTestUser() + 1;
  const StorageTrasher someoneElse(home.string(), data, "/proc/self/mountinfo", other);
  auto refused = someoneElse.trash({file.string(), core::ReferenceClock::now()});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), E::protectedLocation(file.string(), P::anotherUser));
  EXPECT_TRUE(fs::exists(file));
}

TEST_F(TrashFixture, RunningAsRootMovesNothingAndSaysSoOnce) {
  TrashGuard root = trasherGuard(home);
  root.user = 0;
  const StorageTrasher asRoot(home.string(), data, "/proc/self/mountinfo", root);
  testing::LogCapture log("storage", "trash");
  const auto file = item("home/Documents/Projects/report.txt");
  // For an ordinary user "/etc/fstab" is refused as system and a relative path for its location.
  // Here all three must give runningAsRoot, so that rule has to come before the others.
  for (const std::string& path : {file.string(), std::string("/etc/fstab"), std::string("Documents/x")}) {
    auto refused = asRoot.trash({path, core::ReferenceClock::now()});
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error(), E::protectedLocation(path, P::runningAsRoot)) << path;
  }
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(data / "Trash"));
  // Three refused calls, one log entry; the capture has to stand before the first call to see it.
  EXPECT_EQ(log.count("Running as root: nothing is moved to the Trash"), 1u);
  EXPECT_EQ(E::protectedLocation(file.string(), P::runningAsRoot).describe(),
            "Ombrelith is running as root, so it moves nothing to the Trash.");
}

TEST_F(TrashFixture, TheRecordIsOnTheDiskBeforeTheMoveAndTheTrashAfterIt) {
  const auto file = item("home/Documents/Projects/notes.txt");
  // Made before the watch starts, so that creating them adds nothing to the counts below.
  fs::create_directories(data / "Trash/files");
  fs::create_directories(data / "Trash/info");
  // Each sync notes whether the item was still in its place.
  testing::SyncWatch watch([&] { return fs::exists(file); });
  ASSERT_TRUE(trasher.trash({file.string(), core::ReferenceClock::now()}));
  const auto record = watch.of(data / "Trash/info/notes.txt.trashinfo");
  ASSERT_EQ(record.size(), 1u);
  // noted holds what the lambda returned at that sync. The record must reach the disk while the
  // item is still in place, or a crash in between could leave an item in the Trash that nobody can
  // put back. The folders are synced after the move, so that their new entries last too.
  EXPECT_TRUE(record[0].noted);
  for (const char* folder : {"files", "info"}) {
    const auto syncs = watch.of(data / "Trash" / folder);
    ASSERT_EQ(syncs.size(), 1u) << folder;
    EXPECT_FALSE(syncs[0].noted) << folder;
  }
}

TEST_F(TrashFixture, AnotherFileSystemWithoutATrashIsRefused) {
  struct stat shm {
  }, tmp{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(t.path().c_str(), &tmp) != 0 || shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second writable file system (/dev/shm) beside the temporary folder";
  // An array and not a pointer to a literal, since mkdtemp writes the final name over the X's.
  char pattern[] = "/dev/shm/ombrelith-trash-XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const fs::path other = pattern;
  { std::ofstream(other / "item") << "x"; }
  owned(other / "item");
  // With a Trash already there the item could be moved after all, and the case cannot be played.
  // The folder lies outside the TestFolder, so this way out has to remove it as well.
  if (fs::exists(fs::path("/dev/shm") / (".Trash-" + std::to_string(::getuid())))) {
    fs::remove_all(other);
    GTEST_SKIP() << "/dev/shm already holds a Trash folder";
  }
  // With /dev among the system trees the guard would refuse the item first, and the test would not
  // get as far as the missing Trash.
  const StorageTrasher outsideDev(home.string(), data, "/proc/self/mountinfo", trasherGuard(home, treesButDev()));
  auto result = outsideDev.trash({(other / "item").string(), core::ReferenceClock::now()});
  // The results are collected and the folder removed before the assertions, because a failed
  // ASSERT returns from the test at once and would leave it in /dev/shm.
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
  // Uses the real user id of the process, not trasherTestUser(): under root they differ (0 and
  // 4242), and the record is expected under the real one.
  fs::create_directories(top / (".Trash-" + std::to_string(::getuid())));
  { std::ofstream(top / "item") << "x"; }
  owned(top / "item");
  // The top folder is handed over too, so that its refusal below comes from the mount table and
  // not from its owner.
  owned(top);
  StorageTrasher scoped(home.string(), data, t / "mountinfo", trasherGuard(home, treesButDev()));
  auto result = scoped.trash({(top / "item").string(), core::ReferenceClock::now()});
  const auto infoText = TestFolder::read(top / (".Trash-" + std::to_string(::getuid())) / "info/item.trashinfo");
  // The top folder itself is refused (it once ended the app).
  auto topItself = scoped.trash({top.string(), core::ReferenceClock::now()});
  const bool topKept = fs::exists(top);
  fs::remove_all(top);
  ASSERT_TRUE(result) << result.error().describe();
  // A relative path stays right when the drive is mounted elsewhere; the record in the home Trash
  // holds the full path.
  EXPECT_EQ(TrashInfo::parse(infoText)->path, "item");  // relative to the top folder
  ASSERT_FALSE(topItself);
  EXPECT_EQ(topItself.error(), E::protectedLocation(top.string(), P::mountPoint));
  EXPECT_TRUE(topKept);
}

TEST(TrashInfo, ParseAndFormat) {
  auto info = TrashInfo::parse("[Trash Info]\nPath=/home/a/b%20c%C3%A9\nDeletionDate=2024-01-02T03:04:05\n");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->path, "/home/a/b c\xC3\xA9");
  EXPECT_EQ(TrashInfo::parse(info->format()), info);
  // The first text has no "[Trash Info]" header, the second an escape with one digit instead of
  // two.
  EXPECT_FALSE(TrashInfo::parse("Path=/x\n"));
  EXPECT_FALSE(TrashInfo::parse("[Trash Info]\nPath=/x%4\n"));
}

}  // namespace storage_trasher_tests
}  // namespace ombrelith::storage
