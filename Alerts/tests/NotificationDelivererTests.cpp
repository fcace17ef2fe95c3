#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "Alerts/NotificationDeliverer.h"
#include "Testing/FakeBusService.h"
#include "Testing/FakeNotificationServer.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::alerts {
namespace notification_deliverer_tests {

using core::AlertRule;

core::AppIdentity appCalled(std::string id, std::string name) {
  return {std::move(id), std::move(name), std::nullopt, "app", core::AppIdentity::Kind::app};
}

// The date and texts are fixed while the id is random, so two alerts for one app still get request
// identifiers of their own.
core::Alert alertAbout(const core::AppIdentity& app, AlertRule rule = AlertRule::highCPU) {
  return {core::UUID::random(), rule, app, core::ReferenceClock::fromUnixSeconds(1'800'000'000), "Busy", "Averaged"};
}

TEST(AlertCategoryRegistry, RegistersOnlyWhenTheListChanges) {
  AlertCategoryRegistry registry;
  const auto a = appCalled("com.a", "A"), b = appCalled("com.b", "B");
  EXPECT_TRUE(registry.registerApp(a));
  EXPECT_FALSE(registry.registerApp(a));
  EXPECT_TRUE(registry.registerApp(b));
  // Registering a known app again moves it to the end of the list, which counts as a change. The
  // second call above returned false because the app was already last.
  EXPECT_TRUE(registry.registerApp(a));
  EXPECT_EQ(registry.registrations(), 3);
  EXPECT_EQ(registry.apps(), (std::vector<core::AppIdentity>{b, a}));

  // The id is the same, but the mute button carries the app's name, so a new name has to be
  // registered too.
  EXPECT_TRUE(registry.registerApp(appCalled("com.a", "A Renamed")));
  EXPECT_EQ(registry.registered("com.a")->actions.at(1).title, "Mute Alerts for A Renamed");

  AlertCategoryRegistry full;
  // With 33 apps and room for 32, the one registered longest ago, com.app0, makes way.
  for (int i = 0; i < 33; ++i) full.registerApp(appCalled("com.app" + std::to_string(i), "App"));
  EXPECT_EQ(full.apps().size(), 32u);
  EXPECT_EQ(full.apps().front().id, "com.app1");
  EXPECT_FALSE(full.registered("com.app0"));
}

TEST(AlertNotifications, RequestAndCategoryOfAnAlert) {
  const auto alert = alertAbout(appCalled("com.a", "Editor"));
  const auto request = NotificationDeliverer::request(alert);
  EXPECT_EQ(request.identifier, alert.id.text());
  EXPECT_EQ(request.threadIdentifier, "com.a");
  EXPECT_EQ(request.categoryIdentifier, "app.ombrelith.alert.com.a");
  EXPECT_EQ(request.userInfo, (UserInfo{{"appID", "com.a"}, {"metric", "cpu"}, {"rule", "highCPU"}}));
  EXPECT_EQ(AlertCategoryRegistry::category(alert.app),
            (NotificationCategory{"app.ombrelith.alert.com.a",
                                  {{"app.ombrelith.alert.show", "Show", true},
                                   {"app.ombrelith.alert.mute", "Mute Alerts for Editor", false}}}));
}

TEST(AlertNotifications, ReadsLinksAndActionsBack) {
  using Info = std::map<std::string, UserInfoValue>;
  // A link needs a non-empty text app id and a metric; without them the whole link is refused. The
  // rule is optional: if it is missing, spelled in another case or not text, the link survives
  // without a rule.
  struct Case {
    Info info;
    std::optional<AlertLink> link;
  };
  const Case cases[] = {
      {{{"appID", "com.a"}, {"metric", "cpu"}, {"rule", "highCPU"}},
       AlertLink{"com.a", core::Metric::cpu, AlertRule::highCPU}},
      {{{"appID", "com.a"}, {"metric", "memory"}}, AlertLink{"com.a", core::Metric::memory, std::nullopt}},
      {{{"appID", "com.a"}, {"metric", "cpu"}, {"rule", "HighCPU"}},
       AlertLink{"com.a", core::Metric::cpu, std::nullopt}},
      {{{"appID", "com.a"}, {"metric", "cpu"}, {"rule", std::int64_t{3}}},
       AlertLink{"com.a", core::Metric::cpu, std::nullopt}},
      {{{"appID", "com.a"}}, std::nullopt},
      {{{"appID", ""}, {"metric", "cpu"}}, std::nullopt},
      {{{"appID", std::int64_t{1}}, {"metric", "cpu"}}, std::nullopt},
      {{{"page", "alerts"}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AlertDeepLink::parse(c.info), c.link);

  // By the desktop notification standard "default" is the key for a click on the notification
  // itself, so it does the same as Show. Keys are matched exactly, case included.
  EXPECT_EQ(notificationAction("default"), AlertNotificationAction::show);
  EXPECT_EQ(notificationAction("app.ombrelith.alert.show"), AlertNotificationAction::show);
  EXPECT_EQ(notificationAction("app.ombrelith.alert.mute"), AlertNotificationAction::mute);
  EXPECT_EQ(notificationAction("APP.OMBRELITH.ALERT.MUTE"), AlertNotificationAction::ignore);
  EXPECT_EQ(notificationAction(""), AlertNotificationAction::ignore);
}

// ---- On a bus of the test's own, against a stand-in notification service ----

struct NotifyCall {
  std::string appName, summary, body;
  std::vector<std::string> actions;
  std::string desktopEntry;
  // Stays -1 when the hint is absent, so that can be told from a hint sent as false.
  int suppressSound = -1;
};

struct FakeNotifications {
  std::mutex mutex;
  std::vector<NotifyCall> calls;
  bool refuse = false;
  std::vector<std::string> capabilities{"actions", "body"};

  // The reads must follow the order of the signature in the table below: the five leading values,
  // the action list, then the hints. The strings read belong to the message, so they are copied
  // into the call.
  static int notify(sd_bus_message* message, void* self, sd_bus_error* error) {
    auto& fake = *static_cast<FakeNotifications*>(self);
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    std::uint32_t replaces = 0;
    NotifyCall call;
    if (sd_bus_message_read(message, "susss", &app, &replaces, &icon, &summary, &body) < 0) return -EINVAL;
    call.appName = app;
    call.summary = summary;
    call.body = body;
    sd_bus_message_enter_container(message, 'a', "s");
    const char* action = nullptr;
    while (sd_bus_message_read(message, "s", &action) > 0) call.actions.emplace_back(action);
    sd_bus_message_exit_container(message);
    sd_bus_message_enter_container(message, 'a', "{sv}");
    // Each hint is a key with a variant whose type depends on that key. A hint of no interest
    // still has to be skipped, because sd-bus refuses to leave a container that has not been read
    // to its end.
    while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
      const char* key = nullptr;
      sd_bus_message_read(message, "s", &key);
      if (std::string(key) == "desktop-entry") {
        const char* entry = nullptr;
        sd_bus_message_read(message, "v", "s", &entry);
        call.desktopEntry = entry;
      } else if (std::string(key) == "suppress-sound") {
        // sd-bus writes a boolean into an int, so passing a bool here would let it write past the
        // variable.
        int flag = 0;
        sd_bus_message_read(message, "v", "b", &flag);
        call.suppressSound = flag;
      } else {
        sd_bus_message_skip(message, "v");
      }
      sd_bus_message_exit_container(message);
    }
    sd_bus_message_exit_container(message);
    std::lock_guard lock(fake.mutex);
    // A refused call is answered with an error and not recorded, so calls holds just the accepted
    // ones.
    if (fake.refuse) return sd_bus_error_set(error, "org.freedesktop.Notifications.Error.Busy", "too many");
    fake.calls.push_back(call);
    // Ids follow from the number of accepted calls: 1 + 40 = 41 for the first notification and 42
    // for the second.
    return sd_bus_reply_method_return(message, "u", static_cast<std::uint32_t>(fake.calls.size() + 40));
  }

  static int serverInformation(sd_bus_message* message, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(message, "ssss", "fake", "test", "1", "1.2");
  }

  // The reply is put together by hand because the number of capabilities varies. The array must be
  // closed before the message can be sent.
  static int listCapabilities(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& fake = *static_cast<FakeNotifications*>(self);
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(message, &reply);
    sd_bus_message_open_container(reply, 'a', "s");
    {
      std::lock_guard lock(fake.mutex);
      for (const auto& capability : fake.capabilities) sd_bus_message_append(reply, "s", capability.c_str());
    }
    sd_bus_message_close_container(reply);
    // With a null bus sd-bus uses the connection the reply was made for. Sending takes its own
    // reference, so ours is released afterwards whatever the result.
    const int sent = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return sent;
  }
};

// The signatures here and the reads in the handlers have to agree. The handlers are static
// functions, as sd-bus calls plain C pointers and hands the fake back as their user data.
const sd_bus_vtable fakeNotificationsTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", FakeNotifications::notify, 0),
    SD_BUS_METHOD("GetServerInformation", "", "ssss", FakeNotifications::serverInformation, 0),
    SD_BUS_METHOD("GetCapabilities", "", "as", FakeNotifications::listCapabilities, 0),
    SD_BUS_SIGNAL("ActionInvoked", "us", 0),
    SD_BUS_VTABLE_END};

TEST(NotificationDelivery, PostsAlertsWithButtonsAndHearsTheMuteAction) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  // A bus of its own keeps the test away from the notifications of the desktop it runs on.
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  FakeNotifications fake;
  // The table is registered with a pointer to the fake, so the fake is declared first and outlives
  // the service.
  testing::FakeBusService service(bus.address(), "org.freedesktop.Notifications", [&](sd_bus* connection) {
    sd_bus_add_object_vtable(connection, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                             fakeNotificationsTable, &fake);
  });
  ASSERT_TRUE(service.isReady());

  auto notifications = DesktopNotifications::at(bus.address());
  std::mutex answered;
  std::vector<std::pair<UserInfo, std::string>> answers;
  NotificationDeliverer deliverer(
      notifications,
      [&](const NotificationResponse& response) {
        std::lock_guard lock(answered);
        answers.emplace_back(response.userInfo, response.actionIdentifier);
      },
      "ombrelith");

  EXPECT_TRUE(deliverer.requestAuthorization());
  EXPECT_EQ(UserNotificationPermission(notifications).permission(), core::NotificationPermission::allowed);
  const auto editor = appCalled("com.editor", "Editor");
  ASSERT_TRUE(deliverer.deliver(alertAbout(editor)));
  ASSERT_TRUE(deliverer.deliver(alertAbout(editor, AlertRule::heavyDisk)));
  // Both alerts are about the same app, so the second finds its category already registered.
  EXPECT_EQ(deliverer.categories().registrations(), 1);
  {
    std::lock_guard lock(fake.mutex);
    ASSERT_EQ(fake.calls.size(), 2u);
    const auto& call = fake.calls[0];
    EXPECT_EQ(call.summary, "Busy");
    EXPECT_EQ(call.body, "Averaged");
    // The list is flat, with each key followed by its label: three keys give six strings. The
    // click on the notification itself comes first and shares the label Show.
    EXPECT_EQ(call.actions, (std::vector<std::string>{"default", "Show", "app.ombrelith.alert.show", "Show",
                                                      "app.ombrelith.alert.mute", "Mute Alerts for Editor"}));
    EXPECT_EQ(call.desktopEntry, "ombrelith");
    EXPECT_EQ(call.suppressSound, 1);
  }

  // The user presses Mute on the second notification (id 42); another
  // program's notification (id 7) is none of ours.
  service.post([](sd_bus* connection) {
    // Signals from one connection arrive in order, so once the answer for 42 is in, the signal for
    // 7 has been dealt with. The count of one below therefore proves that it was ignored.
    sd_bus_emit_signal(connection, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked",
                       "us", std::uint32_t{7}, "default");
    sd_bus_emit_signal(connection, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked",
                       "us", std::uint32_t{42}, "app.ombrelith.alert.mute");
  });
  ASSERT_TRUE(testing::eventually([&] {
    std::lock_guard lock(answered);
    return !answers.empty();
  }));
  // Declared after the deliverer, so the lock is let go before the deliverer is destroyed, and a
  // late callback can't be left waiting for it.
  std::lock_guard lock(answered);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].second, "app.ombrelith.alert.mute");
  EXPECT_EQ(notificationAction(answers[0].second), AlertNotificationAction::mute);
  // The answer carries the disk alert's details, which shows that id 42 was matched to the second
  // alert and not just to the app.
  EXPECT_EQ(AlertDeepLink::parse(answers[0].first),
            (AlertLink{"com.editor", core::Metric::diskWrite, AlertRule::heavyDisk}));
}

// Answers count only from the program that holds the service's name, for
// notifications still open: signals addressed to us by anyone else on the
// session, or about a notification already closed, are nobody's answer.
TEST(NotificationDelivery, OnlyTheServiceAnswersAndOnlyForOpenNotifications) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  testing::FakeNotificationServer server(bus.address());
  testing::FakeNotificationServer impostor(bus.address(), "org.example.Impostor");
  ASSERT_TRUE(server.isReady() && impostor.isReady());

  std::mutex answered;
  std::vector<NotificationResponse> answers;
  NotificationDeliverer deliverer(DesktopNotifications::at(bus.address()), [&](const NotificationResponse& response) {
    std::lock_guard lock(answered);
    answers.push_back(response);
  });
  const auto heard = [&] {
    std::lock_guard lock(answered);
    return answers;
  };
  ASSERT_TRUE(deliverer.deliver(alertAbout(appCalled("com.editor", "Editor"))));  // id 1
  ASSERT_TRUE(deliverer.postHeldSummary("Held", "Three alerts"));                 // id 2
  // The signals are addressed to this one client, so what keeps the wrong ones out is the check on
  // the sender and not the routing on the bus.
  const auto us = server.client(1);
  ASSERT_FALSE(us.empty());
  const UserInfo alert{{"appID", "com.editor"}, {"metric", "cpu"}, {"rule", "highCPU"}};

  impostor.invoke(us, 1, "app.ombrelith.alert.mute");
  server.invoke(us, 1, "app.ombrelith.alert.show", "token-1");
  ASSERT_TRUE(testing::eventually([&] { return !heard().empty(); }));
  // The summary closes unanswered; what the impostor or the server says
  // about it afterwards is no answer.
  server.close(us, 2);
  impostor.invoke(us, 2, "default");
  server.invoke(us, 2, "default");
  // Still open, and answered with no token: a token only goes with its own action.
  server.invoke(us, 1, "default");
  ASSERT_TRUE(testing::eventually([&] { return heard().size() >= 2; }));
  // An answer that should not come can't be waited for. The impostor has a connection of its own
  // with no fixed order against the server's, so its signals get time to arrive before the answers
  // are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto answersNow = heard();
  // An answer to the summary would carry other details, so this comparison would catch one that
  // slipped through.
  for (const auto& answer : answersNow) EXPECT_EQ(answer.userInfo, alert);
  std::vector<std::pair<std::string, std::string>> actions;  // action, token
  for (const auto& answer : answersNow) actions.emplace_back(answer.actionIdentifier, answer.activationToken);
  EXPECT_EQ(actions, (std::vector<std::pair<std::string, std::string>>{{"app.ombrelith.alert.show", "token-1"},
                                                                       {"default", ""}}));
}

TEST(NotificationDelivery, TheBodyIsEscapedOnlyForAServiceThatReadsMarkup) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  const std::string hostile = "Tom & Jerry <img src=\"&#47;path&#47;fifo\">";
  // Both passes send the same texts, and the capability is added before the service starts. The
  // only difference is whether the service says that it reads markup in the body.
  for (const bool markup : {false, true}) {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.isUp());
    FakeNotifications fake;
    if (markup) fake.capabilities.push_back("body-markup");
    testing::FakeBusService service(bus.address(), "org.freedesktop.Notifications", [&](sd_bus* connection) {
      sd_bus_add_object_vtable(connection, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               fakeNotificationsTable, &fake);
    });
    ASSERT_TRUE(service.isReady());
    auto notifications = DesktopNotifications::at(bus.address());
    ASSERT_TRUE(notifications->notify({.appName = "Ombrelith", .summary = "<b>Busy</b>", .body = hostile}));
    std::lock_guard lock(fake.mutex);
    ASSERT_EQ(fake.calls.size(), 1u);
    EXPECT_EQ(fake.calls[0].summary, "<b>Busy</b>");  // never read as markup
    // The ampersand that begins an entity is escaped as well, so a service reading markup shows
    // the characters as sent and does not decode them into a slash. Quotation marks stay as they
    // are, and a service without markup gets the body untouched.
    EXPECT_EQ(fake.calls[0].body, markup ? "Tom &amp; Jerry &lt;img src=\"&amp;#47;path&amp;#47;fifo\"&gt;" : hostile)
        << markup;
  }
}

TEST(NotificationDelivery, RefusalsAndAMissingServiceFailTheDelivery) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  auto notifications = DesktopNotifications::at(bus.address());
  NotificationDeliverer deliverer(notifications, [](const NotificationResponse&) {});
  // The bus is up but nobody owns the service's name, so asking for permission fails and the
  // permission reads as denied.
  EXPECT_FALSE(deliverer.requestAuthorization());
  EXPECT_EQ(UserNotificationPermission(notifications).permission(), core::NotificationPermission::denied);
  EXPECT_FALSE(deliverer.deliver(alertAbout(appCalled("com.a", "A"))));

  FakeNotifications fake;
  fake.refuse = true;
  testing::FakeBusService service(bus.address(), "org.freedesktop.Notifications", [&](sd_bus* connection) {
    sd_bus_add_object_vtable(connection, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                             fakeNotificationsTable, &fake);
  });
  ASSERT_TRUE(service.isReady());
  // The same connection object is used again now that the service exists. The delivery fails
  // because of the refusal this time, and the service's own message must reach the error text.
  const auto refused = deliverer.deliver(alertAbout(appCalled("com.a", "A")));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().describe().find("too many"), std::string::npos);
  // Digests meet the same refusal as alerts, and their error has to say something as well.
  EXPECT_TRUE(deliverer.postDigest("Yesterday", "Quiet").error().describe().size() > 0);
}

TEST(NotificationDelivery, WithoutABusNothingIsPosted) {
  // Making the object succeeds even though there is no socket at this path; the failure shows up
  // as a failed delivery and a denied permission.
  auto notifications = DesktopNotifications::at("unix:path=/nonexistent/ombrelith-test-bus");
  NotificationDeliverer deliverer(notifications, [](const NotificationResponse&) {});
  EXPECT_FALSE(deliverer.deliver(alertAbout(appCalled("com.a", "A"))));
  EXPECT_EQ(UserNotificationPermission(notifications).permission(), core::NotificationPermission::denied);
}

}  // namespace notification_deliverer_tests
}  // namespace ombrelith::alerts
