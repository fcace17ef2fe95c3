#include "Platform/ProtectionFacts.h"

#include <gtest/gtest.h>

#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace {

using testing::TestFolder;

// A mountinfo line mounting `source` of `device` on "/".
std::string rootLine(const std::string& device, const std::string& type, const std::string& source) {
  return "22 1 " + device + " / / rw,relatime shared:1 - " + type + " " + source + " rw\n";
}

TEST(RootEncryptionTest, TracesTheRootDeviceToALuksMapping) {
  struct Case {
    const char* name;
    std::string mountinfo;
    std::optional<bool> encrypted;
  };
  const std::vector<Case> cases = {
      // ext4 straight on dm-0, which is the LUKS mapping.
      {"luks", rootLine("253:0", "ext4", "/dev/mapper/luks-1234"), true},
      // LVM volume dm-1 standing on the LUKS mapping dm-0.
      {"lvm on luks", rootLine("253:1", "ext4", "/dev/mapper/vg-root"), true},
      // btrfs shows device 0:N; the mapper name is traced instead.
      {"btrfs on luks", rootLine("0:31", "btrfs", "/dev/mapper/luks-1234"), true},
      {"plain partition", rootLine("8:2", "ext4", "/dev/sda2"), false},
      {"btrfs on a partition", rootLine("0:31", "btrfs", "/dev/sda2"), false},
      {"overlay root", rootLine("0:40", "overlay", "overlay"), std::nullopt},
      {"no root mount", "22 1 8:2 / /home rw - ext4 /dev/sda2 rw\n", std::nullopt},
  };
  for (const auto& c : cases) {
    TestFolder tree;
    tree.write("proc/self/mountinfo", "20 0 0:5 / /proc rw - proc proc rw\n" + c.mountinfo);
    tree.write("sys/class/block/dm-0/dm/uuid", "CRYPT-LUKS2-abcdef-luks-1234\n");
    tree.write("sys/class/block/dm-0/dm/name", "luks-1234\n");
    tree.write("sys/class/block/dm-0/slaves/sda3/.keep", "");
    tree.write("sys/class/block/dm-1/dm/uuid", "LVM-xyz\n");
    tree.write("sys/class/block/dm-1/dm/name", "vg-root\n");
    tree.write("sys/class/block/dm-1/slaves/dm-0/.keep", "");
    tree.write("sys/class/block/sda2/dev", "8:2\n");
    std::filesystem::create_directories(tree / "sys/dev/block");
    std::filesystem::create_directory_symlink(tree / "sys/class/block/dm-0", tree / "sys/dev/block/253:0");
    std::filesystem::create_directory_symlink(tree / "sys/class/block/dm-1", tree / "sys/dev/block/253:1");
    std::filesystem::create_directory_symlink(tree / "sys/class/block/sda2", tree / "sys/dev/block/8:2");
    EXPECT_EQ(rootIsEncrypted(SystemRoots::under(tree.path())), c.encrypted) << c.name;
  }
}

TEST(UfwStateTest, ReadsTheEnabledSetting) {
  const std::vector<std::pair<std::string, std::optional<bool>>> cases = {
      {"# /etc/ufw/ufw.conf\n#\n\n# Set to yes to start on boot.\nENABLED=yes\n\nLOGLEVEL=low\n", true},
      {"ENABLED=no\nLOGLEVEL=low\n", false},
      {"ENABLED=\"yes\"\n", true},
      {"LOGLEVEL=low\n", std::nullopt},
      {"ENABLED=maybe\n", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    TestFolder tree;
    tree.write("etc/ufw/ufw.conf", text);
    EXPECT_EQ(ufwEnabled(SystemRoots::under(tree.path())), expected) << text;
  }
  TestFolder none;
  EXPECT_EQ(ufwEnabled(SystemRoots::under(none.path())), std::nullopt);
}

TEST(TaintingModulesTest, ListsOnlyModulesWithTaintLetters) {
  TestFolder tree;
  tree.write("sys/module/nvidia/taint", "POE\n");
  tree.write("sys/module/nvidia/version", "535.183.01\n");
  tree.write("sys/module/vboxdrv/taint", "OE\n");
  tree.write("sys/module/ext4/taint", "\n");
  tree.write("sys/module/usbcore/parameters/autosuspend", "2\n");  // built in: no taint file
  const auto modules = taintingModules(SystemRoots::under(tree.path()));
  const std::vector<TaintingModule> expected = {{"nvidia", "535.183.01", "POE"}, {"vboxdrv", "", "OE"}};
  EXPECT_EQ(modules, expected);
}

}  // namespace
}  // namespace ombrelith::platform
