/*
 * Switches systemd user units on and off over a private D-Bus on which a fake service manager
 * answers. The toggle sends a request, the fake changes links in a test folder and records the
 * call, and a new LinuxStartupSource then reads the folder to see the resulting state. So both the
 * exact calls and their effect on disk are checked. The last test covers the two ways the manager
 * can be out of reach: no bus at all, and a bus where nobody owns its name. Parts that need
 * dbus-daemon are skipped where it isn't installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Startup/UserUnitToggle.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::startup {
namespace user_unit_toggle_tests {

// Stands in for the user's service manager: enabling links a unit that has
// an [Install] section into default.target.wants, disabling removes the link,
// as systemd does for a unit wanted by default.target.
struct FakeUnitManager {
  // Must be set before the first request, since each link and unit path is built from it.
  std::filesystem::path folder;
  // Guards calls, which the bus handlers fill and the test empties through takeCalls.
  std::mutex mutex;
  std::vector<std::string> calls;  // "Member name runtime"
  // Makes disable answer with AccessDenied. The call is still recorded, but no link is touched.
  // enable doesn't look at it.
  bool refuse = false;

  std::filesystem::path link(const std::string& name) const { return folder / "default.target.wants" / name; }

  static int readNames(sd_bus_message* message, std::vector<std::string>& names) {
    // The array has to be entered before its strings can be read and left again afterwards,
    // otherwise the caller couldn't go on to the booleans behind it. The strings belong to the
    // message, so they are copied into the vector.
    if (sd_bus_message_enter_container(message, 'a', "s") < 0) return -EINVAL;
    const char* name = nullptr;
    while (sd_bus_message_read(message, "s", &name) > 0) names.emplace_back(name);
    return sd_bus_message_exit_container(message);
  }

  // Builds the answer for both directions. A prefix that isn't empty puts a boolean in front, as
  // the "ba(sss)" signature of EnableUnitFiles requires, while DisableUnitFiles returns the bare
  // array. Each change names its type, the link and the unit file. With nothing changed the array
  // is sent empty, which is how the toggle can learn that nothing happened.
  static int reply(sd_bus_message* message, const char* prefix, const std::vector<std::string>& changed,
                   const char* type, FakeUnitManager& fake) {
    sd_bus_message* out = nullptr;
    sd_bus_message_new_method_return(message, &out);
    if (prefix[0] != 0) sd_bus_message_append(out, "b", 1);
    sd_bus_message_open_container(out, 'a', "(sss)");
    for (const auto& name : changed)
      sd_bus_message_append(out, "(sss)", type, fake.link(name).c_str(), (fake.folder / name).c_str());
    sd_bus_message_close_container(out);
    const int sent = sd_bus_send(nullptr, out, nullptr);
    // The send holds its own reference for as long as it needs the message, so this one has to be
    // released here.
    sd_bus_message_unref(out);
    return sent;
  }

  static int disable(sd_bus_message* message, void* self, sd_bus_error* error) {
    auto& fake = *static_cast<FakeUnitManager*>(self);
    std::vector<std::string> names;
    int runtime = 0;
    if (readNames(message, names) < 0 || sd_bus_message_read(message, "b", &runtime) < 0) return -EINVAL;
    std::lock_guard lock(fake.mutex);
    fake.calls.push_back("DisableUnitFiles " + names.at(0) + " " + std::to_string(runtime));
    if (fake.refuse) return sd_bus_error_set(error, "org.freedesktop.DBus.Error.AccessDenied", "Access denied");
    // remove returns false when there was no link, so only links that were really taken away are
    // reported.
    std::vector<std::string> changed;
    for (const auto& name : names)
      if (std::filesystem::remove(fake.link(name))) changed.push_back(name);
    return reply(message, "", changed, "unlink", fake);
  }

  static int enable(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& fake = *static_cast<FakeUnitManager*>(self);
    std::vector<std::string> names;
    int runtime = 0, force = 0;
    if (readNames(message, names) < 0 || sd_bus_message_read(message, "bb", &runtime, &force) < 0) return -EINVAL;
    std::lock_guard lock(fake.mutex);
    fake.calls.push_back("EnableUnitFiles " + names.at(0) + " " + std::to_string(runtime) + std::to_string(force));
    std::vector<std::string> changed;
    for (const auto& name : names) {
      // A unit without an [Install] section names no target to be linked into, so it is passed
      // over and isn't reported as changed.
      if (testing::TestFolder::read(fake.folder / name).find("[Install]") == std::string::npos) continue;
      std::filesystem::create_directories(fake.link(name).parent_path());
      // The link must not exist yet, because create_symlink throws if it does.
      std::filesystem::create_symlink(fake.folder / name, fake.link(name));
      changed.push_back(name);
    }
    return reply(message, "b", changed, "symlink", fake);
  }

  static int reload(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& fake = *static_cast<FakeUnitManager*>(self);
    std::lock_guard lock(fake.mutex);
    fake.calls.push_back("Reload");
    return sd_bus_reply_method_return(message, "");
  }

  // Hands over the calls and empties the list, so each check sees only what happened since the
  // last one.
  std::vector<std::string> takeCalls() {
    std::lock_guard lock(mutex);
    return std::exchange(calls, {});
  }
};

// The signatures must match what the handlers read and append, in that order: names, runtime and,
// for enabling, force. sd-bus keeps a pointer to the table, so it has to outlive the registration.
const sd_bus_vtable fakeUnitManagerTable[] = {
    SD_BUS_VTABLE_START(0), SD_BUS_METHOD("DisableUnitFiles", "asb", "a(sss)", FakeUnitManager::disable, 0),
    SD_BUS_METHOD("EnableUnitFiles", "asbb", "ba(sss)", FakeUnitManager::enable, 0),
    SD_BUS_METHOD("Reload", "", "", FakeUnitManager::reload, 0), SD_BUS_VTABLE_END};

class UserUnitToggleTest : public ::testing::Test {
 protected:
  testing::TestFolder root;

  LinuxStartupSource::Folders folders() const {
    LinuxStartupSource::Folders f;
    f.home = root / "home";
    f.userAutostart = root / "home/.config/autostart";
    f.userUnits = root / "home/.config/systemd/user";
    f.adminSystemUnits = root / "etc/systemd/system";
    return f;
  }
  // Builds a new source on each call, so the state always comes from the links now on disk.
  // ADD_FAILURE is used because the ASSERT macros can't return from a function that has a result.
  StartupItem item(std::string_view label) const {
    for (auto& found : LinuxStartupSource(folders(), {}).items())
      if (found.label == label) return found;
    ADD_FAILURE() << "no item " << label;
    return {};
  }
  // Three cases: sync.service has an [Install] section and its link, so it is on. static.service
  // has neither. db.service could be enabled but lies in the system's folder, not the user's.
  void SetUp() override {
    root.write("home/.config/systemd/user/sync.service",
               "[Service]\nExecStart=/usr/bin/true\n[Install]\nWantedBy=default.target\n");
    std::filesystem::create_directories(root / "home/.config/systemd/user/default.target.wants");
    std::filesystem::create_symlink(root / "home/.config/systemd/user/sync.service",
                                    root / "home/.config/systemd/user/default.target.wants/sync.service");
    root.write("home/.config/systemd/user/static.service", "[Service]\nExecStart=/usr/bin/true\n");
    root.write("etc/systemd/system/db.service",
               "[Service]\nExecStart=/usr/bin/true\n[Install]\nWantedBy=multi-user.target\n");
  }
};

TEST_F(UserUnitToggleTest, SwitchesAUserUnitOffAndOnThroughTheServiceManager) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  // Declared before the service, which holds a pointer to it, so it is destroyed after the
  // service.
  FakeUnitManager manager;
  manager.folder = folders().userUnits;
  // Takes systemd's own bus name, but only on the private bus, so the session's real manager never
  // gets these requests.
  testing::FakeBusService service(bus.address(), "org.freedesktop.systemd1", [&](sd_bus* connection) {
    sd_bus_add_object_vtable(connection, nullptr, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                             fakeUnitManagerTable, &manager);
  });
  ASSERT_TRUE(service.isReady());
  const LinuxStartupToggle toggle(folders(), [&] { return platform::Bus::at(bus.address()); });
  const std::string unitFile = testing::TestFolder::read(folders().userUnits / "sync.service");

  auto on = item("sync.service");
  ASSERT_EQ(on.state, StartupState::on);
  ASSERT_TRUE(on.canDisable());
  // The streamed message is evaluated only on failure, so a successful run calls disable once, as
  // the recorded calls confirm.
  ASSERT_TRUE(toggle.disable(on)) << toggle.disable(on).error().describe();
  // The 0 is the runtime flag: the change is meant to last beyond the next boot. Reload has to
  // follow so that the manager picks up the changed links.
  EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"DisableUnitFiles sync.service 0", "Reload"}));
  EXPECT_FALSE(std::filesystem::is_symlink(manager.link("sync.service")));
  EXPECT_EQ(testing::TestFolder::read(folders().userUnits / "sync.service"),
            unitFile);  // the unit file itself is untouched

  // Read again because "on" still holds the old state. With the link gone the unit is
  // notRegistered, which allows enabling but not disabling.
  auto off = item("sync.service");
  EXPECT_EQ(off.state, StartupState::notRegistered);
  EXPECT_TRUE(off.canEnable());
  EXPECT_FALSE(off.canDisable());
  ASSERT_TRUE(toggle.enable(off));
  // The two zeros are runtime and force, both false.
  EXPECT_EQ(manager.takeCalls(), (std::vector<std::string>{"EnableUnitFiles sync.service 00", "Reload"}));
  EXPECT_EQ(item("sync.service").state, StartupState::on);

  // A unit nothing starts by itself has no links to remove.
  auto unchanged = toggle.disable(item("static.service"));
  ASSERT_FALSE(unchanged);
  EXPECT_EQ(unchanged.error().kind, ToggleError::Kind::unavailable);
  EXPECT_NE(unchanged.error().describe().find("static.service"), std::string::npos);
  // The manager was asked but returned an empty list of changes, so no Reload follows and the
  // toggle reports unavailable.
  EXPECT_EQ(manager.takeCalls(), std::vector<std::string>{"DisableUnitFiles static.service 0"});

  // The system's units are never handed to the manager.
  auto system = toggle.disable(item("db.service"));
  ASSERT_FALSE(system);
  EXPECT_EQ(system.error().kind, ToggleError::Kind::notInFolder);
  // The refusal comes before anything is sent over the bus.
  EXPECT_TRUE(manager.takeCalls().empty());

  // The unit was switched on again above, so there is a link that the refused call must leave in
  // place. The manager's own error text reaches the user unchanged.
  manager.refuse = true;
  auto refused = toggle.disable(item("sync.service"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, ToggleError::Kind::moveFailed);
  EXPECT_EQ(refused.error().describe(), "Access denied");
  EXPECT_TRUE(std::filesystem::is_symlink(manager.link("sync.service")));
}

TEST_F(UserUnitToggleTest, WithoutAServiceManagerTheToggleIsUnavailable) {
  // The function that should open the bus fails straight away, so no connection is ever made. The
  // message must name the session bus so that the user learns what is missing.
  const UserUnitToggle noBus(folders().userUnits, [] {
    return std::expected<platform::Bus, platform::BusError>(
        std::unexpect, platform::BusError{platform::BusError::Kind::absent,
                                          std::make_error_code(std::errc::no_such_file_or_directory)});
  });
  auto answer = noBus.disable(item("sync.service"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().kind, ToggleError::Kind::unavailable);
  EXPECT_NE(answer.error().describe().find("session bus"), std::string::npos);

  // Skips only the second half, since the checks above need no bus and have already run.
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;  // a bus where nobody owns the manager's name
  ASSERT_TRUE(bus.isUp());
  const UserUnitToggle nobody(folders().userUnits, [&] { return platform::Bus::at(bus.address()); });
  // Here the connection works but no one answers for systemd's name. That must also count as
  // unavailable, not as a failed move, and the link must stay.
  auto unanswered = nobody.enable(item("sync.service"));
  ASSERT_FALSE(unanswered);
  EXPECT_EQ(unanswered.error().kind, ToggleError::Kind::unavailable);
  EXPECT_TRUE(std::filesystem::is_symlink(folders().userUnits / "default.target.wants/sync.service"));
}

}  // namespace user_unit_toggle_tests
}  // namespace ombrelith::startup
