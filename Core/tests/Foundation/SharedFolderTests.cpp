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

// A Library, or an Application Support inside it, that is a link is never
// followed: the folder it points to and everything in it survive, and the
// link stays where it is.
TEST(SharedFolder, NeverFollowsALinkedLibrary) {
  for (const bool linkedInner : {false, true}) {
    SCOPED_TRACE(linkedInner ? "Application Support is a link" : "Library is a link");
    testing::TestFolder data;
    const fs::path elsewhere = data / "elsewhere";
    data.write("elsewhere/Application Support/widget-snapshot.json", "not ours to move");
    data.write("elsewhere/widget-snapshot.json", "neither");
    fs::create_directories(data / "Group");
    const fs::path group = data / "Group";
    if (linkedInner) {
      fs::create_directories(group / "Library");
      fs::create_directory_symlink(elsewhere / "Application Support", group / "Library/Application Support");
    } else {
      fs::create_directory_symlink(elsewhere, group / "Library");
    }

    const auto left = moveOlderSharedFolder(group);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left[0].find("is a link"), std::string::npos) << left[0];
    EXPECT_EQ(contents(elsewhere / "Application Support/widget-snapshot.json"), "not ours to move");
    EXPECT_EQ(contents(elsewhere / "widget-snapshot.json"), "neither");
    EXPECT_FALSE(fs::exists(group / "widget-snapshot.json"));
    EXPECT_TRUE(fs::is_symlink(linkedInner ? group / "Library/Application Support" : group / "Library"));
  }
}

}  // namespace
}  // namespace ombrelith::core
