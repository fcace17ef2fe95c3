#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/HeldFiles.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace files_tests {

using testing::TestFolder;

mode_t modeOf(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 0777;
}

// Sets the umask for one test and puts the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(Files, AtomicWritesGetExactlyTheModeAskedWhateverTheUmask) {
  TestFolder folder;
  for (mode_t mask : {mode_t(0), mode_t(022), mode_t(077)}) {
    Umask umask(mask);
    ASSERT_TRUE(writeFileAtomically(folder / "private", "x"));
    EXPECT_EQ(modeOf(folder / "private"), 0600u) << "umask " << mask;
    ASSERT_TRUE(writeFileAtomically(folder / "shared", "x", 0644));
    EXPECT_EQ(modeOf(folder / "shared"), 0644u) << "umask " << mask;
  }
}

TEST(Files, AWriteRemovesOnlyItsOwnFilesTemporariesWhoseWritersAreGone) {
  TestFolder folder;
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(2);
  struct Case {
    const char* name;
    bool old;
    bool held;  // a writer still has it open and locked
    bool removed;
  };
  const Case cases[] = {
      {".drives.json.tmp-1234", true, false, true},      // its writer was killed before the rename
      {".drives.json.tmp-5678", true, true, false},      // a slow writer still at work
      {".drives.json.tmp-9012", false, false, false},    // just created, not yet locked by its writer
      {".other.json.tmp-1234", true, false, false},      // another file's
      {".drives.json.tmp-1.tmp-2", true, false, false},  // the file "drives.json.tmp-1"'s
      {".drives.json.tmp-", true, false, false},
  };
  std::vector<int> held;
  for (const auto& c : cases) {
    auto path = folder.write(c.name, std::string(4096, 'x'));
    if (c.old) std::filesystem::last_write_time(path, old);
    if (c.held) {
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::flock(fd, LOCK_EX), 0);
      held.push_back(fd);
    }
  }
  ASSERT_TRUE(writeFileAtomically(folder / "drives.json", "[]"));
  for (int fd : held) ::close(fd);

  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(folder / c.name), !c.removed) << c.name;
  EXPECT_EQ(TestFolder::read(folder / "drives.json"), "[]");
}

TEST(Files, APieceByPieceWriteReplacesTheFileOnlyWhenCommitted) {
  TestFolder folder;
  const auto file = folder.write("export.csv", "old");
  {
    auto writer = AtomicFileWriter::begin(file);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(writer->write("new "));
    EXPECT_FALSE(writer->write("rows"));
    EXPECT_EQ(TestFolder::read(file), "old");  // nothing shows before the commit
  }
  // Dropped without a commit: the file is as it was and no temporary is left.
  EXPECT_EQ(TestFolder::read(file), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);

  auto writer = AtomicFileWriter::begin(file);
  ASSERT_TRUE(writer);
  EXPECT_FALSE(writer->write("new "));
  EXPECT_FALSE(writer->write("rows"));
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(TestFolder::read(file), "new rows");
  EXPECT_EQ(modeOf(file), 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(Files, PrivateFoldersAndFilesAreNarrowedToTheirOwner) {
  TestFolder folder;
  Umask umask(022);
  // A folder an earlier version made open to others is narrowed; the parent
  // that was already there is left alone (it may be ~/.local/share).
  const auto shared = folder / "share";
  const auto data = shared / "Ombrelith";
  std::filesystem::create_directories(data);
  ::chmod(shared.c_str(), 0755);
  ::chmod(data.c_str(), 0755);
  ASSERT_FALSE(createPrivateDirectories(data));
  EXPECT_EQ(modeOf(data), 0700u);
  EXPECT_EQ(modeOf(shared), 0755u);
  // New folders, each 0700; the folders above them that were there already
  // (~/.local/share on a first run) keep their modes.
  ::chmod(folder.path().c_str(), 0755);
  ASSERT_FALSE(createPrivateDirectories(folder / "new" / "deeper"));
  EXPECT_EQ(modeOf(folder / "new"), 0700u);
  EXPECT_EQ(modeOf(folder / "new" / "deeper"), 0700u);
  EXPECT_EQ(modeOf(folder.path()), 0755u);
  ASSERT_FALSE(createPrivateDirectories(shared / "Other"));
  EXPECT_EQ(modeOf(shared / "Other"), 0700u);
  EXPECT_EQ(modeOf(shared), 0755u);
  // A file in the way is no folder.
  folder.write("plain", "x");
  EXPECT_EQ(createPrivateDirectories(folder / "plain"), std::errc::not_a_directory);

  // A missing file is created empty and 0600; an existing one keeps its
  // contents and loses what the group and others had.
  ASSERT_FALSE(createPrivateFile(data / "history.sqlite"));
  EXPECT_EQ(modeOf(data / "history.sqlite"), 0600u);
  const auto old = folder.write("share/Ombrelith/old.sqlite", "rows");
  ::chmod(old.c_str(), 0664);
  ASSERT_FALSE(createPrivateFile(old));
  EXPECT_EQ(modeOf(old), 0600u);
  EXPECT_EQ(TestFolder::read(old), "rows");
  // The owner's own bits stay as they are; a missing path is left missing.
  ::chmod(old.c_str(), 0444);
  ASSERT_FALSE(narrowToOwner(old));
  EXPECT_EQ(modeOf(old), 0400u);
  EXPECT_FALSE(narrowToOwner(folder / "missing"));
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

// Files others may have put in place are read only when they are plain
// files of this user within the size: a FIFO is refused without waiting for
// a writer, a device and a link to another user's file are refused, and a
// file past the limit is refused rather than read.
TEST(Files, ARegularFileIsReadAndNothingElse) {
  TestFolder folder;
  const auto plain = folder.write("manifest.json", "{}");
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", folder / "zero");
  std::filesystem::create_symlink(plain, folder / "own-link");
  const auto foreign = folder.write("foreign.json", "{}");
  const bool canGiveAway = ::geteuid() == 0 && ::chown(foreign.c_str(), 4242, 4242) == 0;
  std::filesystem::create_symlink(foreign, folder / "foreign-link");
  struct Case {
    const char* name;
    std::optional<int> error;  // nothing: read
  } cases[] = {
      {"manifest.json", std::nullopt},
      {"own-link", std::nullopt},
      {"fifo", EINVAL},
      {"zero", ::geteuid() == 0 ? EINVAL : ELOOP},
      {"missing", ENOENT},
  };
  for (const auto& c : cases) {
    auto read = readRegularFile(folder / c.name, 1024);
    if (!c.error) {
      ASSERT_TRUE(read) << c.name << ": " << read.error().message();
      EXPECT_EQ(*read, "{}") << c.name;
    } else {
      ASSERT_FALSE(read) << c.name;
      EXPECT_EQ(read.error().value(), *c.error) << c.name << ": " << read.error().message();
    }
  }
  if (canGiveAway) {
    auto read = readRegularFile(folder / "foreign-link", 1024);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().value(), ELOOP);
  }
  auto tooLong = readRegularFile(folder.write("big.json", std::string(2000, ' ')), 1024);
  ASSERT_FALSE(tooLong);
  EXPECT_EQ(tooLong.error().value(), EFBIG);
}

// A held file is refused by every name that leads to it (a link, a second
// name) and opened again once its hold is gone; other files open as ever.
TEST(HeldFiles, AreRefusedByEveryNameWhileHeld) {
  TestFolder folder;
  const auto database = folder.write("history.sqlite", "SQLite format 3");
  const auto log = folder.write("history.sqlite-wal", "");
  const auto other = folder.write("notes.txt", "n");
  std::filesystem::create_hard_link(database, folder / "second-name");
  std::filesystem::create_symlink(database, folder / "link");
  {
    const auto hold = HeldFiles::holdDatabase(database);
    EXPECT_EQ(hold.files().size(), 2u) << "the database and its log; there is no -shm";
    for (const auto& name : {database, log, folder / "second-name", folder / "link"}) {
      SCOPED_TRACE(name.string());
      EXPECT_TRUE(HeldFiles::isHeld(name));
      errno = 0;
      EXPECT_FALSE(HeldFiles::open(name, O_RDONLY));
      EXPECT_EQ(errno, EBUSY);
    }
    EXPECT_FALSE(HeldFiles::isHeld(folder / "link", false)) << "the link itself is no held file";
    EXPECT_TRUE(HeldFiles::open(other, O_RDONLY));
  }
  EXPECT_FALSE(HeldFiles::isHeld(database));
  EXPECT_TRUE(HeldFiles::open(database, O_RDONLY));
}

}  // namespace files_tests
}  // namespace ombrelith::core
