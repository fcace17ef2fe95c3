#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Core/Foundation/SharedFolder.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The older layout's files come up into Group/ with their modes;
// a name already there is never overwritten and stays behind, logged, while
// the others still move; the emptied folders go.
TEST(SharedFolder, MovesTheOlderLayoutUpWithoutOverwriting) {
  testing::TestFolder data;
  const fs::path inner = data / "Group/Library/Application Support";
  data.write("Group/Library/Application Support/widget-snapshot.json", "old snapshot");
  const auto controls = data.write("Group/Library/Application Support/controls.json", "token");
  fs::permissions(controls, fs::perms::owner_read | fs::perms::owner_write);
  data.write("Group/Library/Application Support/kept.json", "old");
  data.write("Group/kept.json", "new");
  data.write("Group/loose.txt", "loose");
  const fs::path group = data / "Group";

  const auto left = moveOlderSharedFolder(group);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NE(left[0].find("kept.json: kept"), std::string::npos) << left[0];
  EXPECT_EQ(contents(group / "widget-snapshot.json"), "old snapshot");
  EXPECT_EQ(contents(group / "controls.json"), "token");
  struct stat facts {};
  ASSERT_EQ(::stat((group / "controls.json").c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 0777, 0600u);
  EXPECT_EQ(contents(group / "loose.txt"), "loose");
  EXPECT_EQ(contents(group / "kept.json"), "new");
  EXPECT_EQ(contents(inner / "kept.json"), "old");

  // With the one left behind gone, a later start finishes and tidies up;
  // then there is nothing to do.
  fs::remove(inner / "kept.json");
  EXPECT_TRUE(moveOlderSharedFolder(group).empty());
  EXPECT_FALSE(fs::exists(group / "Library"));
  EXPECT_TRUE(moveOlderSharedFolder(group).empty());
  EXPECT_TRUE(moveOlderSharedFolder(data / "none").empty());
}

}  // namespace
}  // namespace ombrelith::core
