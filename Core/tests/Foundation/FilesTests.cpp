#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Core/Foundation/Files.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace files_tests {

using testing::TestFolder;

mode_t modeOf(const std::filesystem::path& file) {
  struct stat st{};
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
      {".drives.json.tmp-1234", true, false, true},     // its writer was killed before the rename
      {".drives.json.tmp-5678", true, true, false},     // a slow writer still at work
      {".drives.json.tmp-9012", false, false, false},   // just created, not yet locked by its writer
      {".other.json.tmp-1234", true, false, false},     // another file's
      {".drives.json.tmp-1.tmp-2", true, false, false}, // the file "drives.json.tmp-1"'s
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

}  // namespace files_tests
}  // namespace ombrelith::core
