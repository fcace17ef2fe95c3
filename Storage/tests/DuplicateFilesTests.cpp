/*
 * Checks the search for duplicate files, the walk that collects large files and the rules for
 * forgotten ones. DuplicateFiles::find gets its paths from a search function, discards unsuitable
 * files, groups the rest by content and names one file of a group as the original. The tests hand
 * it an unfiltered listing, so the exclusions are its own work. areDuplicates repeats the
 * comparison for a single pair, for use after files may have changed. Permissions, hard links,
 * shared blocks and record locks are set up on the real file system, and some tests skip where it
 * lacks support.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "Core/Foundation/HeldFiles.h"
#include "Storage/DuplicateFiles.h"
#include "Storage/FolderFinders.h"
#include "Testing/ProcessLocks.h"
#include "Testing/RecordChecks.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace duplicate_files_tests {

namespace fs = std::filesystem;
using testing::TestFolder;

constexpr double duplicatesDay = 86'400;

// Bytes that differ from file to file by seed, so unrelated files of one
// size never share their leading bytes.
std::string duplicateContents(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // The generator's sequence is fixed by the standard, so equal size and seed give equal bytes on
  // each run. That is how the tests make copies and non-copies at will.
  std::mt19937 random(seed);
  for (auto& b : bytes) b = static_cast<char>(random());
  return bytes;
}

// Every regular file below the root, as the walk would hand them over.
DuplicateFiles::Search everyDuplicateCandidate() {
  // Hidden files, packages and build folders are passed on as well, so a test that expects them to
  // be missing checks find and not this listing.
  return [](const std::string& root) {
    std::vector<std::string> paths;
    // Symbolic links are listed as what they point to would be, and left out.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
      if (it->is_regular_file() && !it->is_symlink()) paths.push_back(it->path().string());
    return paths;
  };
}

std::vector<DuplicateFile> duplicatesIn(const TestFolder& home) {
  return DuplicateFiles::find(home.path().string(), {}, everyDuplicateCandidate());
}

// Runs `body` where file permissions hold: as root, in a child that has
// become an unprivileged user. Answers the body's answer.
bool withoutPrivileges(const std::function<bool()>& body) {
  // Root passes permission checks that would stop other users, so a mode of 0 would have no effect
  // without the switch in the child.
  if (::geteuid() != 0) return body();
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. _exit skips
    // the exit handlers and stream buffers inherited from the test runner. Only the exit code
    // reaches the parent, so failed expectations inside the body would be lost; it must answer
    // with its result.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal, or one that could not change user and left with 2, counts as
  // false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DuplicateFiles, KeepsTheCopyOutsideDownloadsAndListsTheOthers) {
  TestFolder home;
  const std::string same = duplicateContents(2'000'000, 1);
  home.write("Documents/report.bin", same);
  home.write("Downloads/report.bin", same);
  home.write("Music/report copy.bin", same);
  home.write("Documents/other.bin", duplicateContents(2'000'000, 2));
  // An identical pair one byte below the least size of 1,000,000, so it must give no row.
  home.write("Documents/small-a.bin", duplicateContents(999'999, 3));
  home.write("Documents/small-b.bin", std::string(duplicateContents(999'999, 3)));
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  const auto rows = DuplicateFiles::find(
      home.path().string(), [&](std::int64_t done, std::int64_t total) { progress.emplace_back(done, total); },
      everyDuplicateCandidate());
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    // The Downloads copy is passed over for its place. Documents wins over Music, having been
    // written first and having the shorter path, 20 characters against 21 below the home folder.
    EXPECT_EQ(row.original, (home / "Documents/report.bin").string());
    EXPECT_GT(row.reclaimable, 0u);
  }
  // One report covering the four files of 2,000,000 bytes; the two small ones are not counted.
  EXPECT_EQ(progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{4, 4}}));
}

TEST(DuplicateFiles, NeverPairsFilesThatDifferOutsideTheSamples) {
  TestFolder home;
  std::string a = duplicateContents(3'000'000, 4);
  std::string b = a;
  b[200'000] ^= 1;  // between the first and the middle block
  home.write("Documents/a.bin", a);
  home.write("Documents/b.bin", b);
  // Equal sample digests confirm that the changed byte lies outside the sampled blocks. Otherwise
  // the empty result below would not show that find compares more than samples.
  EXPECT_EQ(DuplicateFiles::sampleDigest((home / "Documents/a.bin").string()),
            DuplicateFiles::sampleDigest((home / "Documents/b.bin").string()));
  EXPECT_TRUE(duplicatesIn(home).empty());
  EXPECT_FALSE(DuplicateFiles::areDuplicates((home / "Documents/a.bin").string(), (home / "Documents/b.bin").string()));
}

TEST(DuplicateFiles, RecheckRefusesACopyChangedSinceTheSearch) {
  TestFolder home;
  const std::string same = duplicateContents(1'500'000, 5);
  const auto kept = home.write("Documents/a.bin", same);
  const auto copy = home.write("Pictures/a.bin", same);
  const auto rows = duplicatesIn(home);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(DuplicateFiles::areDuplicates(rows[0].path, rows[0].original));
  {
    // Opening for both reading and writing keeps the contents, so the size stays the same and one
    // byte differs. The block closes the stream, which flushes the change before the files are
    // compared again.
    std::fstream edit(copy, std::ios::in | std::ios::out | std::ios::binary);
    edit.seekp(400'000);
    edit.put(static_cast<char>(same[400'000] ^ 1));
  }
  EXPECT_FALSE(DuplicateFiles::areDuplicates(copy.string(), kept.string()));
}

TEST(DuplicateFiles, UnreadableFilesHaveNoDigestAndNoRow) {
  TestFolder home;
  // The child runs as another user and must still be able to list the home folder; only the files
  // are to be unreadable.
  fs::permissions(home.path(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  const std::string same = duplicateContents(1'200'000, 6);
  home.write("Documents/a.bin", same);
  home.write("Documents/b.bin", same);
  home.write("Documents/c.bin", duplicateContents(1'200'000, 7));
  home.write("Documents/d.bin", duplicateContents(1'200'000, 8));
  for (const char* name : {"Documents", "Documents/a.bin", "Documents/b.bin", "Documents/c.bin", "Documents/d.bin"})
    ::chmod((home / name).c_str(), std::string_view(name).ends_with(".bin") ? 0 : 0755);
  ::chmod((home / "Documents/a.bin").c_str(), 0644);
  // Two unreadable files of one size must not look alike, and a readable
  // file is never paired with an unreadable one.
  EXPECT_TRUE(withoutPrivileges([&] {
    // Two empty optionals compare equal, so c.bin and d.bin would look alike if their missing
    // digests were simply compared. a.bin and b.bin do have equal contents, but only a.bin can be
    // read.
    return !DuplicateFiles::sampleDigest((home / "Documents/c.bin").string()) &&
           !DuplicateFiles::fullDigest((home / "Documents/c.bin").string()) && duplicatesIn(home).empty() &&
           !DuplicateFiles::areDuplicates((home / "Documents/c.bin").string(), (home / "Documents/d.bin").string());
  }));
}

TEST(DuplicateFiles, ShortReadsAndLinksGiveNothing) {
  TestFolder home;
  const auto file = home.write("Documents/a.bin", duplicateContents(1'100'000, 9));
  // The second argument is the size the caller expects; a file that ends one byte early gives no
  // digest.
  EXPECT_TRUE(DuplicateFiles::fullDigest(file.string(), 1'100'000));
  EXPECT_FALSE(DuplicateFiles::fullDigest(file.string(), 1'100'001));  // changed since it was listed
  EXPECT_EQ(DuplicateFiles::fullDigest(file.string())->size(), 64u);
  fs::create_directories(home / "Music");
  // A hard link has the same device and inode as its file, so removing one name would free
  // nothing.
  fs::create_hard_link(file, home / "Music/a-link.bin");
  fs::create_symlink(file, home / "Documents/a-symlink.bin");
  EXPECT_TRUE(duplicatesIn(home).empty());  // one file reached twice is no duplicate
  EXPECT_FALSE(DuplicateFiles::areDuplicates(file.string(), (home / "Music/a-link.bin").string()));
  EXPECT_FALSE(DuplicateFiles::areDuplicates(file.string(), (home / "Documents/a-symlink.bin").string()));
  EXPECT_FALSE(DuplicateFiles::areDuplicates(file.string(), file.string()));
  EXPECT_FALSE(DuplicateFiles::areDuplicates(file.string(), (home / "Documents").string()));
  // The pair check has no least size: two separate empty files are duplicates, though the search
  // would not list them.
  EXPECT_TRUE(DuplicateFiles::areDuplicates(home.write("e1", "").string(), home.write("e2", "").string()));
}

TEST(DuplicateFiles, LeavesOutHiddenBuildPackageAndWorkingCopyFiles) {
  TestFolder home;
  const std::string same = duplicateContents(1'000'000, 10);
  home.write("Documents/kept.bin", same);
  // In each of these places a copy is left out, by the name of a folder above it, a leading dot,
  // or the .git folder written below. Only kept.bin remains, and one file makes no pair.
  for (const char* place : {"Library/x.bin", ".hidden/x.bin", "Documents/.x.bin", "dev/node_modules/x.bin",
                            "dev/rust/target/x.bin", "Apps/Tool.app/Contents/x.bin", "src/repo/deep/x.bin"})
    home.write(place, same);
  home.write("src/repo/.git/HEAD", "ref");
  EXPECT_TRUE(duplicatesIn(home).empty());
  home.write("Music/x.bin", same);  // exactly the least size counts
  EXPECT_EQ(duplicatesIn(home).size(), 1u);
}

TEST(DuplicateFiles, OriginalPrefersOldestThenShortestThenFirstPath) {
  using C = DuplicateFiles::Candidate;
  const core::Date early = core::dateFromReference(10), late = core::dateFromReference(20);
  // Takes the result without testing it, so the group must not be empty. Each candidate carries
  // the same value for both dates, which keeps the cases independent of the one that decides.
  auto keep = [](std::vector<C> group) { return DuplicateFiles::original(group, "/h")->path; };
  // Each case lets a stronger rule beat a weaker one: place beats age, age beats a shorter path,
  // and a shorter path beats alphabetical order, which decides last.
  EXPECT_EQ(keep({C{"/h/Downloads/a", 5, early, early}, C{"/h/Documents/a", 5, late, late}}), "/h/Documents/a");
  EXPECT_EQ(keep({C{"/h/Documents/bb", 5, late, late}, C{"/h/Documents/aaa", 5, early, early}}), "/h/Documents/aaa");
  EXPECT_EQ(keep({C{"/h/Documents/bbb", 5, early, early}, C{"/h/Documents/aa", 5, early, early}}), "/h/Documents/aa");
  EXPECT_EQ(keep({C{"/h/Documents/b", 5, early, early}, C{"/h/Documents/a", 5, early, early}}), "/h/Documents/a");
  EXPECT_EQ(DuplicateFiles::original({}, "/h"), std::nullopt);
  testing::expectEveryFieldCounts(C{"/p", 1, early, late, DuplicateFiles::FileIdentity{1, 2}});
  testing::expectEveryFieldCounts(DuplicateFile{"/p", "/o", 3, early});
}

TEST(DuplicateFiles, ClonesThatShareEveryBlockFreeNothing) {
  TestFolder home;
  const auto file = home.write("Documents/a.bin", duplicateContents(1'000'000, 11));
  // The fallback of 1 lets a file system that cannot answer pass; only a reported zero fails.
  EXPECT_GT(DuplicateFiles::privateSize(file.string()).value_or(1), 0u);
  const auto clone = home / "Pictures/a.bin";
  fs::create_directories(clone.parent_path());
  // With always, cp fails instead of making an ordinary copy, so its exit status tells whether
  // blocks can be shared. The single quotes hold only for paths without one.
  const std::string command = "cp --reflink=always '" + file.string() + "' '" + clone.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "this file system makes no shared-block copies";
  EXPECT_EQ(DuplicateFiles::privateSize(clone.string()), 0u);
  EXPECT_TRUE(duplicatesIn(home).empty());
}

// A file a database connection of the process holds (the app's history,
// when the search covers its folder) is never opened, so the locks the
// connection holds on it stay; its copy elsewhere is no duplicate of it.
TEST(DuplicateFiles, NeverOpensAFileTheProcessHoldsLocksOn) {
  TestFolder home;
  const auto contents = duplicateContents(1'100'000, 21);
  const auto held = home.write("Documents/history.sqlite", contents);
  const auto copy = home.write("Downloads/history.sqlite", contents);
  const core::UniqueFd locked(::open(held.c_str(), O_RDWR | O_CLOEXEC));
  ASSERT_TRUE(locked);
  // POSIX record locks belong to the process and the file, not to the descriptor. Closing any
  // descriptor of this file in the process drops them all, so even a brief open for reading would
  // release this lock on bytes 1,000 to 1,009.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 1'000;
  lock.l_len = 10;
  ASSERT_EQ(::fcntl(locked.get(), F_SETLK, &lock), 0);
  const auto identity = core::fileIdentity(held);
  ASSERT_TRUE(identity);
  // From here on the file counts as held. Declared after the descriptor, the hold is destroyed
  // before the descriptor closes.
  const core::HeldFiles::Hold hold({*identity});

  EXPECT_EQ(DuplicateFiles::sampleDigest(held.string()), std::nullopt);
  EXPECT_EQ(DuplicateFiles::fullDigest(held.string(), std::nullopt), std::nullopt);
  EXPECT_EQ(DuplicateFiles::privateSize(held.string()), std::nullopt);
  EXPECT_FALSE(DuplicateFiles::areDuplicates(copy.string(), held.string()));
  EXPECT_TRUE(duplicatesIn(home).empty());
  // Counted after the calls above, so that an open and close in any of them would show here.
  EXPECT_EQ(testing::posixLocksHeld(::getpid(), held), 1) << "the lock was dropped";
  EXPECT_TRUE(DuplicateFiles::sampleDigest(copy.string()).has_value()) << "other files are read as before";
}

TEST(LargeFileSearch, WalksTheHomeFolderAboveTheFloorPastWhatIsNeverACandidate) {
  TestFolder home;
  home.write("Documents/big.bin", duplicateContents(1'100'000, 12));
  home.write("Documents/small.bin", "s");
  home.write("Library/big.bin", duplicateContents(1'100'000, 13));
  home.write(".cache/big.bin", duplicateContents(1'100'000, 14));
  home.write("loose.bin", duplicateContents(1'100'000, 15));
  home.write("code/node_modules/big.bin", duplicateContents(1'100'000, 16));
  home.write("Apps/Tool.app/big.bin", duplicateContents(1'100'000, 17));
  auto paths = LargeFileSearch{1'000'000}(home.path().string());
  // The order in which a directory is walked is not fixed, so the paths are sorted before
  // comparing.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{(home / "Documents/big.bin").string(), (home / "loose.bin").string()}));
  // The second field limits the time of the walk; with none allowed, nothing is collected.
  const LargeFileSearch noTime{1'000'000, std::chrono::seconds(0)};
  EXPECT_TRUE(noTime(home.path().string()).empty());
}

TEST(ForgottenFiles, PathTests) {
  const std::string root = "/Users/a";
  struct Case {
    const char* path;
    bool visible, build;
  };
  // The root must match as a whole folder name, so /Users/ab is outside /Users/a. A build folder
  // has to be above the file: code/build as the last part is the file itself and does not count.
  for (const Case& c : {Case{"/Users/a/Movies/film.mov", true, false}, Case{"/Users/a/Library/x", false, false},
                        Case{"/Users/a/.cache/x", false, false}, Case{"/Users/a/Movies/.x.mov", false, false},
                        Case{"/Users/a/Movies/../x", false, false}, Case{"/Users/ab/x", false, false},
                        Case{"/Users/a/code/node_modules/pkg/x", true, true},
                        Case{"/Users/a/code/target/x", true, true}, Case{"/Users/a/code/build", true, false}}) {
    EXPECT_EQ(ForgottenFiles::isVisible(c.path, root), c.visible) << c.path;
    EXPECT_EQ(ForgottenFiles::isInBuildFolder(c.path, root), c.build) << c.path;
  }
  TestFolder home;
  home.write("Apps/Tool.app/Contents/x", "x");
  // Here .git is a plain file, as in linked worktrees and submodules, and marks a working copy
  // just like a folder.
  home.write("code/repo/.git", "gitdir: elsewhere");
  home.write(".git/HEAD", "x");
  const std::string h = home.path().string();
  EXPECT_TRUE(ForgottenFiles::isInsidePackage(h + "/Apps/Tool.app/Contents/x", h));
  EXPECT_FALSE(ForgottenFiles::isInsidePackage(h + "/Apps/x", h));
  EXPECT_TRUE(ForgottenFiles::isInWorkingCopy(h + "/code/repo/src/x", h));
  EXPECT_FALSE(ForgottenFiles::isInWorkingCopy(h + "/code/x", h));  // a .git in the home folder itself counts not
}

TEST(ForgottenFiles, LastTouchedAndAges) {
  auto d = [](double s) { return std::optional<core::Date>(core::dateFromReference(s)); };
  // The latest date wins and missing ones are ignored; with none at all there is no answer.
  EXPECT_EQ(ForgottenFiles::lastTouched(d(1), d(3), d(2)), d(3));
  EXPECT_EQ(ForgottenFiles::lastTouched(std::nullopt, std::nullopt, d(2)), d(2));
  EXPECT_EQ(ForgottenFiles::lastTouched(std::nullopt, std::nullopt, std::nullopt), std::nullopt);
  const core::Date now = core::dateFromReference(1e9);
  // Exactly 365 days is enough; one second less is not.
  EXPECT_TRUE(ForgottenFiles::isForgotten(core::dateFromReference(1e9 - 365 * duplicatesDay), now));
  EXPECT_FALSE(ForgottenFiles::isForgotten(core::dateFromReference(1e9 - 365 * duplicatesDay + 1), now));
}

TEST(ForgottenFiles, EvaluatesSizeAgeAndPlace) {
  TestFolder home;
  const std::string h = home.path().string();
  // Reserves real blocks, because a file merely extended to this length would be sparse and occupy
  // almost nothing. Answers an empty path if the space cannot be had, which makes the test skip.
  auto allocate = [&](const char* relative, off_t size) {
    const auto file = home.write(relative, "");
    const int fd = ::open(file.c_str(), O_WRONLY);
    // posix_fallocate returns its error number directly, so zero means success.
    const bool ok = fd >= 0 && ::posix_fallocate(fd, 0, size) == 0;
    ::close(fd);
    // The modification date goes back 500 days.
    const double unix = core::ReferenceClock::toUnixSeconds(core::ReferenceClock::now()) - 500 * duplicatesDay;
    // The first entry is the access time, the second the modification time. This has to follow the
    // allocation, which would set the modification time anew; the creation time cannot be set this
    // way.
    struct timespec times[2] = {{static_cast<time_t>(unix), 0}, {static_cast<time_t>(unix), 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    return ok ? file.string() : std::string();
  };
  const std::string film = allocate("Movies/film.mov", 100'000'000);
  const std::string smaller = allocate("Movies/smaller.mov", 99'000'000);
  const std::string built = allocate("code/build/out.bin", 100'000'000);
  if (film.empty() || smaller.empty() || built.empty()) GTEST_SKIP() << "cannot reserve blocks on this file system";
  const core::Date now = core::ReferenceClock::now();
  auto ago = [&](double days) { return core::dateFromReference(core::referenceSeconds(now) - days * duplicatesDay); };
  // The file's own modification date is 500 days old, so of 400, 500 and 600 days the most recent,
  // 400, is the answer. With 300 days below, the file is inside the 365-day limit and gives
  // nothing.
  auto result = ForgottenFiles::evaluate({film, ago(400), ago(600)}, h, now);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->lastTouched, ago(400));
  EXPECT_GE(result->size, 100'000'000u);
  EXPECT_FALSE(ForgottenFiles::evaluate({film, ago(300), ago(600)}, h, now));
  // Old enough, but at 99,000,000 bytes below the least size; the next one is large and old enough
  // but lies in a build folder.
  EXPECT_FALSE(ForgottenFiles::evaluate({smaller, ago(400), ago(600)}, h, now));
  EXPECT_FALSE(ForgottenFiles::evaluate({built, ago(400), ago(600)}, h, now));
  auto search = [&](const std::string&) { return std::vector<std::string>{smaller, film, built}; };
  const auto found = ForgottenFiles::find(h, now, search);
  // Live candidates carry the access and creation dates, which are recent here.
  EXPECT_TRUE(found.empty());
}

}  // namespace duplicate_files_tests
}  // namespace ombrelith::storage
