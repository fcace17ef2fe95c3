#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/KernelFiles.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace kernel_files_tests {

namespace fs = std::filesystem;

std::size_t openFiles() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::trunc) << text; }

// A /proc file is opened once and then read again from its start, each read
// the kernel's text of that moment: the command name set between two reads
// is the one the second gives, and no further file is opened for it.
TEST(KernelFiles, AKeptFileReadsWhatTheKernelSaysNow) {
  if (!fs::exists("/proc/self/comm")) GTEST_SKIP() << "no /proc here";
  std::array<char, 17> original{};
  ASSERT_EQ(::prctl(PR_GET_NAME, original.data()), 0);
  ASSERT_EQ(::prctl(PR_SET_NAME, "kept-first"), 0);
  const std::size_t before = openFiles();
  EXPECT_EQ(readKernelFile("/proc/self/comm"), "kept-first\n");
  const std::size_t kept = openFiles();
  EXPECT_EQ(kept, before + 1) << "the file stays open";
  ASSERT_EQ(::prctl(PR_SET_NAME, "kept-second"), 0);
  EXPECT_EQ(readKernelFile("/proc/self/comm"), "kept-second\n");
  EXPECT_EQ(openFiles(), kept);
  auto small = readKernelFile("/proc/self/comm", 4);
  ASSERT_FALSE(small);
  EXPECT_EQ(small.error(), std::errc::file_too_large);
  EXPECT_EQ(readKernelFile("/proc/self/comm"), "kept-second\n") << "still kept after a refusal";
  ::prctl(PR_SET_NAME, original.data());
}

// Any other file is read afresh by its path: one replaced by a rename, as a
// test's fixture or a rewritten file is, reads as the new one.
TEST(KernelFiles, OtherFilesAreReadByPathEachTime) {
  testing::TestFolder folder;
  const fs::path file = folder / "stat";
  write(file, "first\n");
  const std::size_t before = openFiles();
  EXPECT_EQ(readKernelFile(file), "first\n");
  EXPECT_EQ(openFiles(), before) << "not kept open";
  write(folder / "stat.new", "second, longer than the first\n");
  fs::rename(folder / "stat.new", file);
  EXPECT_EQ(readKernelFile(file), "second, longer than the first\n");

  auto large = readKernelFile(file, 8);
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error(), std::errc::file_too_large);
  write(file, std::string(5000, 'x'));
  EXPECT_EQ(readKernelFile(file, 5000)->size(), 5000u) << "exactly the limit, past the first buffer";
  auto missing = readKernelFile(folder / "none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

}  // namespace kernel_files_tests
}  // namespace ombrelith::platform
