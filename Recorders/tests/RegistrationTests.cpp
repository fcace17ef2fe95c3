/*
 * Checks the settings that reach outside the application: the autostart entry, the helper's
 * systemd unit and access to Bluetooth. The autostart tests work on real files in a temporary
 * configuration folder. The others start a private message bus and put a fake service on it, so
 * the code under test makes real D-Bus calls without touching the machine's own services. For the
 * helper, the fake manager keeps the unit's state and a list of the calls it received, and a test
 * checks both the returned state and that list. The bus tests are skipped where dbus-daemon is
 * missing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>

#include "Recorders/Registration.h"
#include "Testing/FakeBusService.h"
#include "Testing/LogCapture.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HelperState. Without it a failed comparison could not show the state in this readable form.
void PrintTo(const HelperState& state, std::ostream* out) {
  *out << "{status " << static_cast<int>(state.status) << ", problem " << static_cast<int>(state.problem) << ", \""
       << state.detail << "\"}";
}
}  // namespace ombrelith::core

namespace ombrelith::recorders {
namespace registration_tests {

// The folder is captured by value because the returned function outlives the call. HOME points
// nowhere, so code that fell back on it would miss the real user's files.
core::EnvironmentLookup registrationConfig(const std::filesystem::path& config) {
  return [config](std::string_view name) -> std::optional<std::string> {
    if (name == "XDG_CONFIG_HOME") return config.string();
    if (name == "HOME") return "/nonexistent";
    return std::nullopt;
  };
}

TEST(LaunchAtLogin, WritesAndRemovesTheAutostartEntry) {
  ombrelith::testing::TestFolder config;
  LaunchAtLogin login("/opt/Om brelith/bin/Ombrelith", registrationConfig(config.path()));
  EXPECT_EQ(login.entry(), config / "autostart" / "app.ombrelith.Ombrelith.desktop");
  EXPECT_FALSE(login.isEnabled());
  ASSERT_TRUE(login.set(true));
  EXPECT_TRUE(login.isEnabled());
  const auto text = ombrelith::testing::TestFolder::read(login.entry());
  // The program path contains a space, so it has to be quoted for the desktop to take it as one
  // argument.
  EXPECT_NE(text.find("Exec=\"/opt/Om brelith/bin/Ombrelith\" --background\n"), std::string::npos) << text;
  ASSERT_TRUE(login.set(false));
  EXPECT_FALSE(login.isEnabled());
  // Switching off is a success when there is no entry left to remove.
  EXPECT_TRUE(login.set(false));  // already off

  // An entry the user hid in the desktop's settings counts as off.
  config.write("autostart/app.ombrelith.Ombrelith.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n");
  EXPECT_FALSE(login.isEnabled());
}

TEST(LaunchAtLogin, TheProgramPathIsEscapedForBothReadingsOfExec) {
  // Each path as the Exec= line must spell it: the string value's escapes
  // first, then the quoted argument's, and a percent sign doubled.
  struct Case {
    const char* path;
    const char* exec;
  };
  // A backslash in the path ends up as four: quoting the argument makes it two, and the string
  // value doubles each. A dollar sign gets one backslash from quoting, which is then doubled,
  // giving two before the sign. A newline or tab becomes a backslash and a letter, with no
  // doubling.
  const Case cases[] = {
      {"/opt/100% pure/Ombrelith", R"(Exec="/opt/100%% pure/Ombrelith" --background)"},
      {"/opt/back\\slash/Ombrelith", R"(Exec="/opt/back\\\\slash/Ombrelith" --background)"},
      {"/opt/$HOME/`id`/\"q\"/Ombrelith", R"(Exec="/opt/\\$HOME/\\`id\\`/\\"q\\"/Ombrelith" --background)"},
      {"/opt/two\nExec=lines\t/Ombrelith", R"(Exec="/opt/two\nExec=lines\t/Ombrelith" --background)"},
  };
  for (const auto& c : cases) {
    ombrelith::testing::TestFolder config;
    LaunchAtLogin login(c.path, registrationConfig(config.path()));
    ASSERT_TRUE(login.set(true));
    const auto text = ombrelith::testing::TestFolder::read(login.entry());
    EXPECT_NE(text.find(std::string(c.exec) + "\n"), std::string::npos) << text;
    // A path with a raw newline would make seven and let the text after it be read as an Exec key
    // of its own.
    EXPECT_EQ(std::ranges::count(text, '\n'), 6) << text;  // no line of the path's own
  }
}

TEST(LaunchAtLogin, AFolderThatCannotBeWrittenFailsAndLogs) {
  ombrelith::testing::TestFolder config;
  // A plain file in the folder's place makes the write fail even for root, whom permission bits
  // would not stop.
  config.write("autostart", "a file where the folder belongs");
  ombrelith::testing::LogCapture log("app", "login");
  LaunchAtLogin login("/usr/bin/Ombrelith", registrationConfig(config.path()));
  EXPECT_FALSE(login.set(true));
  EXPECT_EQ(log.count("Launch at login on failed: "), 1);
}

// A stand-in systemd manager knowing one installed unit (or none), with
// polkit's three answers to a change: yes, no, and "only if you let me ask".
struct FakeSystemd {
  enum class Polkit { allows, asksThenAllows, asksThenRefuses };
  // Held by each bus handler for its whole run and by the fixture while it empties the list of
  // calls.
  std::mutex lock;
  bool installed = true;
  bool masked = false;  // the unit is there but cannot be started
  Polkit polkit = Polkit::asksThenAllows;
  // What GetUnitFileState answers. Only the enable and disable calls change it; starting and
  // stopping the unit leave it alone.
  std::string state = "disabled";
  std::vector<std::string> calls;

  static FakeSystemd& of(void* data) { return *static_cast<FakeSystemd*>(data); }
  static int noSuchUnit(sd_bus_message* call) {
    return sd_bus_reply_method_errorf(call, "org.freedesktop.systemd1.NoSuchUnit", "Unit file does not exist.");
  }
  // What systemd answers a change before doing it: polkit's verdict, which
  // it can only ask for when the caller allowed interactive authorization.
  // Notes the call, with "+ask" where it was allowed.
  int authorize(sd_bus_message* call) {
    // The caller must already hold the lock, because the list of calls is changed here. A result
    // of 0 means the change may go on. Otherwise the error reply has been made, and the handler
    // must return this result without replying again.
    const bool interactive = sd_bus_message_get_allow_interactive_authorization(call) > 0;
    // Noted before the verdict, so a refused attempt is in the list too.
    calls.push_back(std::string(sd_bus_message_get_member(call)) + (interactive ? "+ask" : ""));
    if (polkit == Polkit::allows) return 0;
    if (!interactive)
      return sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired",
                                        "Interactive authentication required.");
    if (polkit == Polkit::asksThenRefuses)
      return sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.AccessDenied", "Access denied");
    return 0;
  }
  // Asks for no authorization and does not look at the caller's flag, so its entry is the plain
  // name. A missing unit is reported under a different error name than the changes use, and the
  // tests expect both to come out as notInstalled.
  static int unitFileState(sd_bus_message* call, void* data, sd_bus_error*) {
    auto& self = of(data);
    std::lock_guard guard(self.lock);
    self.calls.push_back("GetUnitFileState");
    if (!self.installed)
      return sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.FileNotFound", "No such file or directory");
    return sd_bus_reply_method_return(call, "s", self.state.c_str());
  }
  // Authorization comes before the check for the unit, so a refusal hides whether the unit exists.
  // The new state is kept for the next GetUnitFileState. In the reply, 1 is the boolean and 0 is
  // the length of an empty array of changes.
  static int enable(sd_bus_message* call, void* data, sd_bus_error*) {
    auto& self = of(data);
    std::lock_guard guard(self.lock);
    if (int refused = self.authorize(call); refused != 0) return refused;
    if (!self.installed) return noSuchUnit(call);
    self.state = "enabled";
    return sd_bus_reply_method_return(call, "ba(sss)", 1, 0);
  }
  static int disable(sd_bus_message* call, void* data, sd_bus_error*) {
    auto& self = of(data);
    std::lock_guard guard(self.lock);
    if (int refused = self.authorize(call); refused != 0) return refused;
    if (!self.installed) return noSuchUnit(call);
    self.state = "disabled";
    return sd_bus_reply_method_return(call, "a(sss)", 0);
  }
  // Serves both StartUnit and StopUnit and tells them apart by the message's member name. Being
  // masked blocks only the start.
  static int unitJob(sd_bus_message* call, void* data, sd_bus_error*) {
    auto& self = of(data);
    std::lock_guard guard(self.lock);
    if (int refused = self.authorize(call); refused != 0) return refused;
    if (!self.installed) return noSuchUnit(call);
    if (std::string(sd_bus_message_get_member(call)) == "StartUnit" && self.masked)
      return sd_bus_reply_method_errorf(call, "org.freedesktop.systemd1.UnitMasked", "Unit %s is masked.",
                                        "app.ombrelith.helper.socket");
    return sd_bus_reply_method_return(call, "o", "/org/freedesktop/systemd1/job/1");
  }
  // The handlers are static because sd-bus takes plain functions; they get the fake back through
  // the data pointer given when the table is registered.
  static constexpr sd_bus_vtable vtable[] = {SD_BUS_VTABLE_START(0),
                                             SD_BUS_METHOD("GetUnitFileState", "s", "s", unitFileState, 0),
                                             SD_BUS_METHOD("EnableUnitFiles", "asbb", "ba(sss)", enable, 0),
                                             SD_BUS_METHOD("DisableUnitFiles", "asb", "a(sss)", disable, 0),
                                             SD_BUS_METHOD("StartUnit", "ss", "o", unitJob, 0),
                                             SD_BUS_METHOD("StopUnit", "ss", "o", unitJob, 0),
                                             SD_BUS_VTABLE_END};
};

struct SystemdFixture {
  ombrelith::testing::PrivateBus bus;
  FakeSystemd systemd;
  // Declared after the bus and the fake manager so that it is destroyed before them: its handlers
  // hold a pointer to the manager.
  std::unique_ptr<ombrelith::testing::FakeBusService> service;
  std::optional<std::string> outsideGroup;  // what the membership check answers
  // The bus address is looked up when a connection is wanted, not when the fixture is built.
  HelperRegistration registration{[this] { return platform::Bus::at(bus.address()); },
                                  [this] { return outsideGroup; }};

  // Has to succeed before the registration is used, or nobody answers to systemd's name on the
  // private bus. The null slot ties the object to the connection's lifetime.
  bool start() {
    if (!bus.isUp()) return false;
    service = std::make_unique<ombrelith::testing::FakeBusService>(
        bus.address(), "org.freedesktop.systemd1", [this](sd_bus* b) {
          sd_bus_add_object_vtable(b, nullptr, "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
                                   FakeSystemd::vtable, &systemd);
        });
    return service->isReady();
  }
  // Empties the list as it returns it, so each check sees only the calls made since the one
  // before.
  std::vector<std::string> calls() {
    std::lock_guard guard(systemd.lock);
    return std::exchange(systemd.calls, {});
  }
};

using core::HelperProblem;
using core::HelperState;
using core::HelperStatus;

TEST(HelperRegistration, ChangesLetPolkitAskAndTheStateIsReadWithoutAsking) {
  // Comes before the fixture, so a machine without the daemon skips the test instead of failing
  // it.
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  SystemdFixture f;
  ASSERT_TRUE(f.start());
  EXPECT_EQ(f.registration.status(), HelperStatus::off);
  EXPECT_EQ(f.registration.setEnabled(true), HelperStatus::on);
  // The first entry is from status(). Switching on then enables the unit, starts it and reads the
  // state back, so the answer is what systemd reports and not what was asked for. Under the fake's
  // default policy, a change sent without the ask flag would be refused.
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"GetUnitFileState", "EnableUnitFiles+ask", "StartUnit+ask",
                                                 "GetUnitFileState"}));
  EXPECT_EQ(f.registration.setEnabled(true), HelperStatus::on);  // already on
  f.calls();
  EXPECT_EQ(f.registration.setEnabled(false), HelperStatus::off);
  // The reverse order of switching on: the unit is stopped first and then disabled.
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"StopUnit+ask", "DisableUnitFiles+ask", "GetUnitFileState"}));
}

TEST(HelperRegistration, EachFailureSaysWhy) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  SystemdFixture f;
  ASSERT_TRUE(f.start());
  ombrelith::testing::LogCapture log("app", "helper");

  f.systemd.installed = false;
  EXPECT_EQ(f.registration.status(), HelperState(HelperStatus::off, HelperProblem::notInstalled));
  EXPECT_EQ(f.registration.setEnabled(true), HelperState(HelperStatus::off, HelperProblem::notInstalled));
  EXPECT_EQ(f.registration.setEnabled(false), HelperState(HelperStatus::off, HelperProblem::notInstalled));
  EXPECT_EQ(log.count("Helper register failed: "), 1);
  EXPECT_EQ(log.count("Helper unregister failed: "), 1);
  f.systemd.installed = true;

  // polkit asked and the user (or the rules) said no: nothing changed, and
  // switching off is not asked twice.
  f.systemd.polkit = FakeSystemd::Polkit::asksThenRefuses;
  EXPECT_EQ(f.registration.setEnabled(true), HelperState(HelperStatus::off, HelperProblem::refused));
  // Set by hand, since the refused call above left the unit disabled and there would be nothing to
  // switch off.
  f.systemd.state = "enabled";
  f.calls();
  EXPECT_EQ(f.registration.setEnabled(false), HelperState(HelperStatus::on, HelperProblem::refused));
  // The refused stop ends the attempt: DisableUnitFiles is not called, and the state is read back
  // as still on.
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"StopUnit+ask", "GetUnitFileState"}));

  // Any other refusal carries systemd's own words.
  f.systemd.polkit = FakeSystemd::Polkit::allows;
  f.systemd.masked = true;
  // Enabling works and only the start fails, so the state is on together with a problem.
  EXPECT_EQ(f.registration.setEnabled(true),
            HelperState(HelperStatus::on, HelperProblem::failed, "Unit app.ombrelith.helper.socket is masked."));

  // On, but this user may not use the socket.
  f.systemd.masked = false;
  // The membership check's answer comes back as the detail, even though the unit itself is in
  // order.
  f.outsideGroup = "ada";
  EXPECT_EQ(f.registration.status(), HelperState(HelperStatus::on, HelperProblem::notInGroup, "ada"));

  HelperRegistration nowhere([] { return platform::Bus::at("unix:path=/nonexistent/bus"); });
  EXPECT_EQ(nowhere.status(), HelperState(HelperStatus::off, HelperProblem::noSystemBus));
  EXPECT_EQ(nowhere.setEnabled(true), HelperState(HelperStatus::off, HelperProblem::noSystemBus));
  // One line for each failed attempt to switch on: not installed, refused, masked and no bus. The
  // status() calls add none.
  EXPECT_EQ(log.count("Helper register failed: "), 4);
}

TEST(BluetoothAccess, AllowedWhenBlueZAnswersElseUnavailable) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ombrelith::testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  BluetoothAccess access([&] { return platform::Bus::at(bus.address()); });
  EXPECT_EQ(access.request(), core::AccessoryBatteryAccess::unavailable);
  // With no set-up function the service owns the name but offers no objects. Owning the name is
  // enough for access to count as allowed.
  ombrelith::testing::FakeBusService bluez(bus.address(), "org.bluez", nullptr);
  ASSERT_TRUE(bluez.isReady());
  EXPECT_EQ(access.request(), core::AccessoryBatteryAccess::allowed);
  EXPECT_EQ(access.current(), core::AccessoryBatteryAccess::allowed);

  BluetoothAccess nowhere([] { return platform::Bus::at("unix:path=/nonexistent/bus"); });
  // Asked without a request() before it, and with no bus to reach, the answer is still
  // unavailable.
  EXPECT_EQ(nowhere.current(), core::AccessoryBatteryAccess::unavailable);
}

}  // namespace registration_tests
}  // namespace ombrelith::recorders
