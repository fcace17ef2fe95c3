// Global shortcuts through a stand-in desktop portal on a bus of the test's
// own: the session it opens, the shortcuts it binds (again in a new session
// when they change), the presses it reports, and a portal without them.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/GlobalKeyboard.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::platform {
namespace portal_shortcuts_tests {

using M = core::KeyShortcut::Modifiers;

// The portal's GlobalShortcuts interface as xdg-desktop-portal serves it:
// each call answers with a request object, and its Response signal carries
// the result.
struct FakePortal {
  // Keeps the session too, so a test can tell a new one from the old.
  struct Bound {
    std::string session;
    std::string id, description, trigger;
  };
  // Guards the fields below, which the bus handlers write while the test body polls.
  std::mutex mutex;
  // Replaced as a whole by each BindShortcuts call, so a released shortcut is gone from the next
  // list.
  std::vector<Bound> bound;
  std::vector<std::string> sessions;
  // One counter numbers requests and sessions alike: the first CreateSession gives r1 and s1, a
  // BindShortcuts after it r2, and the next CreateSession r3 and s3.
  int requests = 0;

  std::vector<Bound> binding() {
    std::lock_guard lock(mutex);
    return bound;
  }
  std::string lastSession() {
    std::lock_guard lock(mutex);
    return sessions.empty() ? std::string() : sessions.back();
  }

  // Answers a call in the portal's two steps: the method reply with the request's path, then a
  // Response signal sent from that path with code 0 for success. The reply goes first so that the
  // caller has the path when the signal arrives. With a null key the result dictionary is empty. A
  // negative return tells sd-bus that the call failed.
  static int respond(sd_bus_message* call, const std::string& request, const char* key, const char* value) {
    int r = sd_bus_reply_method_return(call, "o", request.c_str());
    if (r < 0) return r;
    sd_bus* bus = sd_bus_message_get_bus(call);
    if (key == nullptr)
      return sd_bus_emit_signal(bus, request.c_str(), "org.freedesktop.portal.Request", "Response", "ua{sv}", 0U, 0);
    return sd_bus_emit_signal(bus, request.c_str(), "org.freedesktop.portal.Request", "Response", "ua{sv}", 0U, 1, key,
                              "s", value);
  }

  static int createSession(sd_bus_message* call, void* data, sd_bus_error*) {
    auto* self = static_cast<FakePortal*>(data);
    std::string request, session;
    {
      std::lock_guard lock(self->mutex);
      request = "/org/freedesktop/portal/desktop/request/test/r" + std::to_string(++self->requests);
      session = "/org/freedesktop/portal/desktop/session/test/s" + std::to_string(self->requests);
      self->sessions.push_back(session);
    }
    return respond(call, request, "session_handle", session.c_str());
  }

  static int bindShortcuts(sd_bus_message* call, void* data, sd_bus_error*) {
    auto* self = static_cast<FakePortal*>(data);
    const char* session = nullptr;
    // The string belongs to the message and lives only as long as it does; Bound takes a copy.
    if (sd_bus_message_read(call, "o", &session) < 0) return -EINVAL;
    std::vector<Bound> shortcuts;
    if (sd_bus_message_enter_container(call, 'a', "(sa{sv})") < 0) return -EINVAL;
    // Entering a container returns 0 at the end of the array and a negative value on an error;
    // both end the loop.
    while (sd_bus_message_enter_container(call, 'r', "sa{sv}") > 0) {
      Bound shortcut{session, {}, {}, {}};
      const char* id = nullptr;
      sd_bus_message_read(call, "s", &id);
      shortcut.id = id;
      sd_bus_message_enter_container(call, 'a', "{sv}");
      // Each option is a string in a variant. A key other than description is stored as the
      // trigger, and a shortcut sent without a description keeps an empty one.
      while (sd_bus_message_enter_container(call, 'e', "sv") > 0) {
        const char* key = nullptr;
        const char* value = nullptr;
        sd_bus_message_read(call, "s", &key);
        sd_bus_message_read(call, "v", "s", &value);
        (std::string(key) == "description" ? shortcut.description : shortcut.trigger) = value;
        sd_bus_message_exit_container(call);
      }
      // Entered containers must be left again, here the options array and then the struct, or the
      // next struct could not be entered.
      sd_bus_message_exit_container(call);
      sd_bus_message_exit_container(call);
      shortcuts.push_back(shortcut);
    }
    std::string request;
    {
      std::lock_guard lock(self->mutex);
      self->bound = std::move(shortcuts);
      request = "/org/freedesktop/portal/desktop/request/test/r" + std::to_string(++self->requests);
    }
    return respond(call, request, nullptr, nullptr);
  }

  static int version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "u", 1U);
  }

  static const sd_bus_vtable* vtable() {
    // Static because sd-bus keeps a pointer to the table for as long as the object is registered.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0), SD_BUS_METHOD("CreateSession", "a{sv}", "o", createSession, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("BindShortcuts", "oa(sa{sv})sa{sv}", "o", bindShortcuts, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_PROPERTY("version", "u", version, 0, 0), SD_BUS_VTABLE_END};
    return table;
  }
};

// Sessions are closed on their own objects.
int closeSession(sd_bus_message* call, void*, sd_bus_error*) { return sd_bus_reply_method_return(call, ""); }
const sd_bus_vtable sessionTable[] = {SD_BUS_VTABLE_START(0),
                                      SD_BUS_METHOD("Close", "", "", closeSession, SD_BUS_VTABLE_UNPRIVILEGED),
                                      SD_BUS_VTABLE_END};

// Collects events until check holds or ten seconds have passed. Events are taken before each
// check, so check may look at them, and they are added to the caller's vector, so those that
// arrive during one wait are still there after it.
template <class Check>
bool pumpUntil(GlobalKeyboard& keyboard, std::vector<KeyboardEvent>& events, Check check) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    for (auto& event : keyboard.takeEvents()) events.push_back(event);
    if (check()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Gives each test its own bus and portal state. A skip in SetUp keeps the test body from running.
// The portal service is a local of the test body, so it is destroyed before fake, whose address
// its handlers use.
class PortalShortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
    ASSERT_TRUE(bus.isUp());
  }
  testing::PrivateBus bus;
  FakePortal fake;
};

TEST_F(PortalShortcuts, BindsTheShortcutsAndReportsTheirPresses) {
  testing::FakeBusService portal(bus.address(), "org.freedesktop.portal.Desktop", [this](sd_bus* connection) {
    // The fake is passed as user data, which the static handlers cast back. Sessions are not
    // registered one by one; the fallback table answers for paths below the prefix.
    sd_bus_add_object_vtable(connection, nullptr, "/org/freedesktop/portal/desktop",
                             "org.freedesktop.portal.GlobalShortcuts", FakePortal::vtable(), &fake);
    sd_bus_add_fallback_vtable(connection, nullptr, "/org/freedesktop/portal/desktop/session",
                               "org.freedesktop.portal.Session", sessionTable, nullptr, nullptr);
  });
  ASSERT_TRUE(portal.isReady());
  std::string why;
  auto keyboard = GlobalKeyboard::openPortal(bus.address(), why);
  ASSERT_TRUE(keyboard) << why;
  EXPECT_TRUE(keyboard->isAvailable());
  EXPECT_GE(keyboard->descriptor(), 0);
  // The whole keyboard is never had this way.
  EXPECT_EQ(keyboard->grabKeyboard(), GlobalKeyboard::Grab::unavailable);

  keyboard->describeKey(1, "Quick Search");
  // Key code 46 with control and option must reach the portal as CTRL+ALT+m.
  EXPECT_EQ(keyboard->grabKey(1, 46, {M::control, M::option}), GlobalKeyboard::Grab::done);
  EXPECT_EQ(keyboard->grabKey(102, 96, {}), GlobalKeyboard::Grab::done);  // F5, undescribed
  std::vector<KeyboardEvent> events;
  ASSERT_TRUE(pumpUntil(*keyboard, events, [&] { return fake.binding().size() == 2; }));
  const auto bound = fake.binding();
  EXPECT_EQ(bound[0].id, "1");
  EXPECT_EQ(bound[0].description, "Quick Search");
  EXPECT_EQ(bound[0].trigger, "CTRL+ALT+m");
  EXPECT_EQ(bound[1].id, "102");
  EXPECT_EQ(bound[1].trigger, "F5");
  const auto session = bound[0].session;

  // A press in the session; one of another session or of a name never bound
  // is not ours.
  const auto activate = [&](std::string inSession, std::string id) {
    // The lambda copies both strings since it may run after activate has returned. The timestamp
    // must be 64 bits wide to match the t in the signature.
    portal.post([inSession, id](sd_bus* connection) {
      sd_bus_emit_signal(connection, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.GlobalShortcuts",
                         "Activated", "osta{sv}", inSession.c_str(), id.c_str(), std::uint64_t{0}, 0);
    });
  };
  // The two foreign presses go first, so they have had their turn by the time the press of 102
  // arrives.
  activate("/org/freedesktop/portal/desktop/session/other", "1");
  activate(session, "77");
  activate(session, "102");
  ASSERT_TRUE(pumpUntil(*keyboard, events, [&] { return !events.empty(); }));
  // Leaves time for a wrongly reported press to turn up before the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (auto& event : keyboard->takeEvents()) events.push_back(event);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].kind, KeyboardEvent::Kind::hotKey);
  EXPECT_EQ(events[0].hotKeyID, 102U);

  // A change binds anew, in a session of its own.
  keyboard->releaseKey(102);
  ASSERT_TRUE(pumpUntil(*keyboard, events, [&] { return fake.binding().size() == 1; }));
  EXPECT_NE(fake.binding()[0].session, session);
  EXPECT_EQ(fake.binding()[0].id, "1");
}

TEST_F(PortalShortcuts, APortalWithoutThemIsSaidPlainly) {
  // A portal whose desktop serves other interfaces only.
  testing::FakeBusService portal(bus.address(), "org.freedesktop.portal.Desktop", [](sd_bus*) {});
  ASSERT_TRUE(portal.isReady());
  std::string why;
  // The bus name is owned, so the service is found and only the interface is missing; the reason
  // has to say that.
  EXPECT_FALSE(GlobalKeyboard::openPortal(bus.address(), why));
  EXPECT_EQ(why, "the desktop portal offers no global shortcuts");
}

}  // namespace portal_shortcuts_tests
}  // namespace ombrelith::platform
