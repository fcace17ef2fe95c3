/*
 * Checks how root encryption, the firewall state, tainting modules and the kernel's protections
 * are read. Most tests lay out small trees shaped like /proc, /sys and /etc in a TestFolder and
 * pass them through SystemRoots::under, while the pure parsing and deciding functions get their
 * values directly. The firewall test over the bus also runs fake services on a private bus and
 * changes their answers between calls. Throughout, an empty optional or an unreadable state means
 * that no answer could be had, and the expectations keep it apart from a plain no.
 */
#include "Platform/ProtectionFacts.h"

#include <gtest/gtest.h>

#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace {

using testing::TestFolder;

// A mountinfo line mounting `source` of `device` on "/".
std::string rootLine(const std::string& device, const std::string& type, const std::string& source) {
  // The mount point is the second of the two slashes; the first is the mounted folder within its
  // file system. The type and source come after the lone dash, behind the optional field shared:1.
  return "22 1 " + device + " / / rw,relatime shared:1 - " + type + " " + source + " rw\n";
}

TEST(RootEncryptionTest, TracesTheRootDeviceToALuksMapping) {
  struct Case {
    const char* name;
    std::string mountinfo;
    // False needs a root device that was found and leads to no LUKS mapping. An overlay has no
    // such device and the last case has no mount on "/", so both stay empty.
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
    // The same devices serve each case and only this file differs. The /proc line comes first and
    // also has "/" as its mounted folder, so taking the first line or the wrong field would pick
    // the wrong mount.
    tree.write("proc/self/mountinfo", "20 0 0:5 / /proc rw - proc proc rw\n" + c.mountinfo);
    tree.write("sys/class/block/dm-0/dm/uuid", "CRYPT-LUKS2-abcdef-luks-1234\n");
    // The btrfs case needs this name: 0:31 has no entry under sys/dev/block, so
    // /dev/mapper/luks-1234 has to be matched with dm-0 through it.
    tree.write("sys/class/block/dm-0/dm/name", "luks-1234\n");
    tree.write("sys/class/block/dm-0/slaves/sda3/.keep", "");
    tree.write("sys/class/block/dm-1/dm/uuid", "LVM-xyz\n");
    tree.write("sys/class/block/dm-1/dm/name", "vg-root\n");
    // The "lvm on luks" case goes from 253:1 to dm-1, whose own uuid says LVM, then through this
    // folder to dm-0, whose uuid starts with CRYPT-LUKS2. The empty .keep merely brings the folder
    // into being.
    tree.write("sys/class/block/dm-1/slaves/dm-0/.keep", "");
    tree.write("sys/class/block/sda2/dev", "8:2\n");
    // The folder must exist before the links, since creating a symlink does not create its
    // parents. The links lead from device numbers to the block folders, as in the real /sys.
    std::filesystem::create_directories(tree / "sys/dev/block");
    std::filesystem::create_directory_symlink(tree / "sys/class/block/dm-0", tree / "sys/dev/block/253:0");
    std::filesystem::create_directory_symlink(tree / "sys/class/block/dm-1", tree / "sys/dev/block/253:1");
    std::filesystem::create_directory_symlink(tree / "sys/class/block/sda2", tree / "sys/dev/block/8:2");
    EXPECT_EQ(rootIsEncrypted(SystemRoots::under(tree.path())), c.encrypted) << c.name;
  }
}

TEST(UfwStateTest, ReadsTheEnabledSetting) {
  // The first text mentions "yes" in a comment line as well, quotes around the value are accepted,
  // and a missing key or another word gives no answer instead of off.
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
  // Without the file the answer is empty too, not false.
  TestFolder none;
  EXPECT_EQ(ufwEnabled(SystemRoots::under(none.path())), std::nullopt);
}

TEST(FirewallTest, FirewalldFirstThenUfwThenAnInstalledFirewalldStopped) {
  struct Case {
    std::optional<bool> firewalld;
    bool firewalldInstalled;
    std::optional<bool> ufwSetting;
    std::optional<std::string> ufwUnit;
    std::optional<bool> expected;
  };
  // A running firewalld settles it at once. Otherwise ufw counts as on when its setting is yes and
  // its unit, if known, is active; an active unit with the setting at no is off. With no ufw
  // setting, an installed firewalld gives off only if it was found not running: the last row
  // leaves its state empty, so the result is empty.
  const std::vector<Case> cases = {
      {true, true, false, std::nullopt, true},
      {false, true, true, "active", true},
      {false, true, true, "inactive", false},  // stopping the unit unloads its rules
      {std::nullopt, false, true, "failed", false},
      {std::nullopt, false, true, std::nullopt, true},  // no service manager: the setting decides
      {std::nullopt, false, false, "active", false},
      {false, true, std::nullopt, std::nullopt, false},
      {false, false, std::nullopt, std::nullopt, std::nullopt},  // neither is installed
      {std::nullopt, true, std::nullopt, "active", std::nullopt},
  };
  // In the failure text a missing bool prints as 0, just like false, and a missing unit state as a
  // dash.
  for (const auto& c : cases)
    EXPECT_EQ(firewallFrom(c.firewalld, c.firewalldInstalled, ufwOn(c.ufwSetting, c.ufwUnit)), c.expected)
        << c.firewalld.value_or(false) << c.firewalldInstalled << c.ufwSetting.value_or(false)
        << c.ufwUnit.value_or("-");
}

// A service manager that knows ufw's unit, and a firewalld, each answering
// what it does to a user who is not root.
struct FakeFirewallServices {
  // An empty state makes getUnit answer that the unit is not loaded; any other text is handed out
  // as the unit's ActiveState.
  std::string ufwState;
  std::string firewalldState;

  // sd-bus calls back through plain function pointers, so the handlers are static and get the fake
  // through the userdata pointer.
  static int getUnit(sd_bus_message* call, void* self, sd_bus_error* error) {
    auto& fake = *static_cast<FakeFirewallServices*>(self);
    const char* name = nullptr;
    // The name read here points into the message and is not owned by the handler, so it must not
    // be freed or kept after the call.
    if (sd_bus_message_read(call, "s", &name) < 0) return -EINVAL;
    if (std::string(name) != "ufw.service" || fake.ufwState.empty())
      return sd_bus_error_setf(error, "org.freedesktop.systemd1.NoSuchUnit", "Unit %s not loaded.", name);
    // This path must match the one the unit table is registered under, or the following read of
    // ActiveState finds no object. The _2e stands for the dot in the unit's name.
    return sd_bus_reply_method_return(call, "o", "/org/freedesktop/systemd1/unit/ufw_2eservice");
  }
  // The appended type must agree with the "s" declared for the property in the table.
  static int activeState(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self,
                         sd_bus_error*) {
    return sd_bus_message_append(reply, "s", static_cast<FakeFirewallServices*>(self)->ufwState.c_str());
  }
  static int state(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* self, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", static_cast<FakeFirewallServices*>(self)->firewalldState.c_str());
  }
};

// sd-bus keeps using a table after it is registered, hence these live at namespace scope. The zero
// offsets in the property entries pass the userdata pointer to the getters unchanged, which their
// casts rely on.
const sd_bus_vtable fakeSystemdTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("GetUnit", "s", "o", FakeFirewallServices::getUnit, 0), SD_BUS_VTABLE_END};
const sd_bus_vtable fakeUnitTable[] = {SD_BUS_VTABLE_START(0),
                                       SD_BUS_PROPERTY("ActiveState", "s", FakeFirewallServices::activeState, 0, 0),
                                       SD_BUS_VTABLE_END};
const sd_bus_vtable fakeFirewalldTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("state", "s", FakeFirewallServices::state, 0, 0), SD_BUS_VTABLE_END};

// The firewall row for a user who is not root: ufw's file and unit, and
// firewalld's state over the bus, where `ufw status` would only refuse.
TEST(FirewallTest, ReadsWhatAnyUserMayReadOverTheBusAndFiles) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  // Declared before the services that hold its address, so it is destroyed after them.
  FakeFirewallServices fake{"active", "RUNNING"};
  testing::FakeBusService systemd(bus.address(), "org.freedesktop.systemd1", [&](sd_bus* connection) {
    // With no slot asked for, the registration belongs to the connection and ends with it.
    sd_bus_add_object_vtable(connection, nullptr, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                             fakeSystemdTable, &fake);
    sd_bus_add_object_vtable(connection, nullptr, "/org/freedesktop/systemd1/unit/ufw_2eservice",
                             "org.freedesktop.systemd1.Unit", fakeUnitTable, &fake);
  });
  ASSERT_TRUE(systemd.isReady());

  TestFolder tree;
  const auto roots = SystemRoots::under(tree.path());
  tree.write("etc/ufw/ufw.conf", "ENABLED=yes\n");
  // No firewalld is on the bus yet, so the answer comes from ufw: the setting is yes and the unit
  // active. The later calls reuse the same roots and bus, so each must read the state afresh.
  EXPECT_EQ(firewallOn(roots, bus.address()), true);
  fake.ufwState = "inactive";
  EXPECT_EQ(firewallOn(roots, bus.address()), false);
  fake.ufwState = "";  // the unit is not loaded: the setting decides
  EXPECT_EQ(firewallOn(roots, bus.address()), true);
  tree.write("etc/ufw/ufw.conf", "ENABLED=no\n");
  EXPECT_EQ(firewallOn(roots, bus.address()), false);

  {
    // The inner block takes this service away again at its end, so the checks after it meet a bus
    // without firewalld.
    testing::FakeBusService firewalld(bus.address(), "org.fedoraproject.FirewallD1", [&](sd_bus* connection) {
      sd_bus_add_object_vtable(connection, nullptr, "/org/fedoraproject/FirewallD1", "org.fedoraproject.FirewallD1",
                               fakeFirewalldTable, &fake);
    });
    ASSERT_TRUE(firewalld.isReady());
    // The ufw setting is still no here, so true can come only from firewalld.
    EXPECT_EQ(firewallOn(roots, bus.address()), true);
    fake.firewalldState = "FAILED";
    EXPECT_EQ(firewallOn(roots, bus.address()), false) << "ufw's own setting";
  }

  // Only firewalld installed, and not running: off. Nothing installed and no
  // bus: unknown.
  TestFolder onlyFirewalld;
  onlyFirewalld.write("etc/firewalld/firewalld.conf", "DefaultZone=public\n");
  EXPECT_EQ(firewallOn(SystemRoots::under(onlyFirewalld.path()), bus.address()), false);
  // The same folder with a bus that cannot be reached: firewalld might be running unseen, so being
  // installed is not enough to call it off.
  EXPECT_EQ(firewallOn(SystemRoots::under(onlyFirewalld.path()), "unix:path=/nonexistent/bus"), std::nullopt);
  TestFolder nothing;
  EXPECT_EQ(firewallOn(SystemRoots::under(nothing.path()), bus.address()), std::nullopt);
}

TEST(TaintingModulesTest, ListsOnlyModulesWithTaintLetters) {
  TestFolder tree;
  tree.write("sys/module/nvidia/taint", "POE\n");
  tree.write("sys/module/nvidia/version", "535.183.01\n");
  tree.write("sys/module/vboxdrv/taint", "OE\n");
  tree.write("sys/module/ext4/taint", "\n");
  tree.write("sys/module/usbcore/parameters/autosuspend", "2\n");  // built in: no taint file
  const auto modules = taintingModules(SystemRoots::under(tree.path()));
  // The blank taint of ext4 drops it, a missing version becomes an empty string, and line ends are
  // trimmed. Comparing vectors also fixes the order, here by name.
  const std::vector<TaintingModule> expected = {{"nvidia", "535.183.01", "POE"}, {"vboxdrv", "", "OE"}};
  EXPECT_EQ(modules, expected);
}


// The kernel's protections, each from a tree shaped like /sys. A folder in a
// file's place stands for a file that cannot be read (the tests run as an
// administrator, whom modes do not stop).
TEST(KernelProtectionsTest, ReadsAccessControlSecureBootAndLockdown) {
  using core::AccessControl;
  using core::ProtectionState;
  const std::string apparmorEnabled = "sys/module/apparmor/parameters/enabled";
  const std::string selinuxEnforce = "sys/fs/selinux/enforce";
  const std::string profiles = "sys/kernel/security/apparmor/profiles";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> folders;  // unreadable files
    AccessControl expected;
  };
  const auto appArmor = AccessControl::Module::appArmor;
  const auto seLinux = AccessControl::Module::seLinux;
  // The readable list counts 2 enforcing and 1 complaining profile; the unconfined one adds to
  // neither. A closed list leaves AppArmor on without counts, and SELinux is reported ahead of a
  // switched-off AppArmor even when permissive.
  const std::vector<Case> cases = {
      {"neither", {}, {}, {}},
      {"apparmor with readable profiles",
       {{apparmorEnabled, "Y\n"},
        {profiles, "/usr/bin/man (enforce)\nlsb_release (enforce)\nnvidia_modprobe (complain)\nunconfined (unconfined)\n"}},
       {},
       {appArmor, ProtectionState::on, 2, 1}},
      {"apparmor, profiles closed to this user", {{apparmorEnabled, "Y\n"}}, {profiles}, {appArmor, ProtectionState::on}},
      {"apparmor switched off", {{apparmorEnabled, "N\n"}}, {}, {appArmor, ProtectionState::off}},
      {"apparmor file unreadable", {}, {apparmorEnabled}, {appArmor, ProtectionState::unreadable}},
      {"selinux enforcing", {{selinuxEnforce, "1"}}, {}, {seLinux, ProtectionState::on}},
      {"selinux permissive beside apparmor off", {{apparmorEnabled, "N\n"}, {selinuxEnforce, "0"}}, {},
       {seLinux, ProtectionState::off}},
      {"selinux with another word", {{selinuxEnforce, "2"}}, {}, {seLinux, ProtectionState::unreadable}},
  };
  for (const auto& c : cases) {
    TestFolder tree;
    for (const auto& [path, text] : c.files) tree.write(path, text);
    for (const auto& folder : c.folders) std::filesystem::create_directories(tree / folder);
    EXPECT_EQ(accessControl(SystemRoots::under(tree.path())), c.expected) << c.name;
  }

  TestFolder tree;
  const auto roots = SystemRoots::under(tree.path());
  // In an empty tree the variable is absent, which is unavailable, unlike a file that exists but
  // cannot be read.
  EXPECT_EQ(secureBoot(roots), ProtectionState::unavailable);
  EXPECT_EQ(kernelLockdown(roots), core::KernelLockdown{});
  const std::string variable = "sys/firmware/efi/efivars/SecureBoot-8be4df61-93ca-11d2-aa0d-00e098032b8c";
  // The length is given because the bytes contain zeros; without it the string would end after the
  // first byte.
  tree.write(variable, std::string("\x06\x00\x00\x00\x01", 5));
  tree.write("sys/kernel/security/lockdown", "none [integrity] confidentiality\n");
  EXPECT_EQ(secureBoot(roots), ProtectionState::on);
  EXPECT_EQ(kernelLockdown(roots), (core::KernelLockdown{ProtectionState::on, "integrity"}));
  // The file has to go first, as a folder cannot be created over it.
  std::filesystem::remove(tree / "sys/kernel/security/lockdown");
  std::filesystem::create_directories(tree / "sys/kernel/security/lockdown");
  EXPECT_EQ(kernelLockdown(roots).state, ProtectionState::unreadable);
}

TEST(KernelProtectionsTest, FileContentsReadStrictly) {
  using core::ProtectionState;
  struct Boot {
    std::string bytes;
    ProtectionState state;
  };
  // Exactly five bytes are accepted and the fifth decides: 1 is on, 0 is off, and 2 is unreadable,
  // as are texts of four, six or no bytes.
  const std::vector<Boot> boots = {{std::string("\x06\x00\x00\x00\x01", 5), ProtectionState::on},
                                   {std::string("\x06\x00\x00\x00\x00", 5), ProtectionState::off},
                                   {std::string("\x06\x00\x00\x00\x02", 5), ProtectionState::unreadable},
                                   {std::string("\x06\x00\x00\x00", 4), ProtectionState::unreadable},
                                   {std::string("\x06\x00\x00\x00\x01\x00", 6), ProtectionState::unreadable},
                                   {"", ProtectionState::unreadable}};
  for (const auto& boot : boots) EXPECT_EQ(secureBootFromVariable(boot.bytes), boot.state) << boot.bytes.size();

  struct Lockdown {
    const char* text;
    core::KernelLockdown expected;
  };
  // Just one word must stand in closed brackets, and it must not be empty. "none" there means off,
  // while the other two modes mean on.
  const std::vector<Lockdown> lockdowns = {
      {"[none] integrity confidentiality\n", {ProtectionState::off, "none"}},
      {"none integrity [confidentiality]\n", {ProtectionState::on, "confidentiality"}},
      {"none integrity confidentiality\n", {ProtectionState::unreadable, std::nullopt}},
      {"[none] [integrity]\n", {ProtectionState::unreadable, std::nullopt}},
      {"[]", {ProtectionState::unreadable, std::nullopt}},
      {"none [integrity", {ProtectionState::unreadable, std::nullopt}},
  };
  for (const auto& lockdown : lockdowns) EXPECT_EQ(lockdownFromText(lockdown.text), lockdown.expected) << lockdown.text;

  // Lines a and b count as enforcing, b despite its carriage return, and c as complaining. The
  // kill mode and the line without a profile name are left out, which gives 2 and 1.
  EXPECT_EQ(apparmorProfileModes("a (enforce)\nb (enforce)\r\nc (complain)\nd (kill)\n(enforce)\n"),
            (std::pair<std::int64_t, std::int64_t>{2, 1}));
}

}  // namespace
}  // namespace ombrelith::platform
