/*
 * Checks which sender a Notify call is recorded under and that a monitor records such calls as
 * they pass on a bus. The rule for senders is tested alone through the static sender function. The
 * live test starts a private bus, a service that owns the notification name and then the monitor,
 * in that order, before it sends calls over a further connection. An injected clock makes the
 * recorded times predictable, and the result is polled because recording runs alongside the test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Platform/Bus.h"
#include "Platform/NotificationMonitor.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::platform {
namespace notification_monitor_tests {

using namespace std::chrono_literals;
using testing::FakeBusService;
using testing::PrivateBus;

TEST(NotificationMonitor, TheSenderIsTheDesktopEntryElseTheAppNameAndUpdatesAreNoNewNotification) {
  const struct {
    std::string_view appName;
    std::uint32_t replaces;
    std::optional<std::string> entry;
    std::optional<std::string> expected;
  } cases[] = {
      {"Evolution", 0, "org.gnome.Evolution", "org.gnome.Evolution"},
      {"notify-send", 0, std::nullopt, "other:notify-send"},
      {"notify-send", 0, "", "other:notify-send"},
      {"Evolution", 12, "org.gnome.Evolution", std::nullopt},  // replaces notification 12
      {"", 0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NotificationMonitor::sender(c.appName, c.replaces, c.entry), c.expected) << c.appName;
}

TEST(NotificationMonitor, WithoutABusThereIsNoMonitor) {
  EXPECT_EQ(NotificationMonitor::start("unix:path=/nonexistent/ombrelith-test-bus"), nullptr);
}

// Sends one Notify call to the stand-in service the way a desktop app does.
void notify(Bus& bus, const std::string& appName, std::uint32_t replaces, std::optional<std::string> desktopEntry) {
  // Hints are a dictionary, a{sv}: each item is a pair of a key and a value wrapped in a variant.
  BusArray hints{"{sv}", {}};
  hints.items.push_back(BusStruct{{BusValue("urgency"), BusValue(BusVariant(BusValue(std::uint8_t{1})))}});
  if (desktopEntry)
    hints.items.push_back(BusStruct{{BusValue("desktop-entry"), BusValue(BusVariant(BusValue(*desktopEntry)))}});
  BusCall call;
  call.service = "org.freedesktop.Notifications";
  call.path = "/org/freedesktop/Notifications";
  call.interface = "org.freedesktop.Notifications";
  call.member = "Notify";
  // Order and integer widths must match Notify's signature susssasa{sv}i: app name, replaced ID,
  // icon, summary, body, actions, hints, timeout. A timeout of -1 leaves the choice to the server.
  call.arguments = {BusValue(appName),       BusValue(replaces),          BusValue(""),
                    BusValue("Build done"),  BusValue("All tests pass"),  BusValue(BusArray{"s", {}}),
                    BusValue(std::move(hints)), BusValue(std::int32_t{-1})};
  call.deadline = 5s;
  // The stand-in has no such object and answers an error; the call went by
  // the monitor all the same.
  (void)bus.call(call);
}

TEST(NotificationMonitor, RecordsTheSenderAndTimeOfEachNewNotificationOnTheBus) {
  if (!PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  PrivateBus privateBus;
  if (!privateBus.isUp()) GTEST_SKIP() << "the private bus did not start";
  FakeBusService service(privateBus.address(), "org.freedesktop.Notifications", nullptr);
  ASSERT_TRUE(service.isReady());
  // Declared before the monitor so that it outlives the clock that refers to it.
  int ticks = 0;
  const core::Date start = core::ReferenceClock::now();
  // Each reading of this clock is ten seconds later than the last: start + 10 s, then start + 20
  // s.
  auto monitor = NotificationMonitor::start(privateBus.address(), [&ticks, start] {
    return start + std::chrono::seconds(10 * ++ticks);
  });
  ASSERT_NE(monitor, nullptr);

  auto bus = Bus::at(privateBus.address());
  ASSERT_TRUE(bus);
  notify(*bus, "Evolution", 0, "org.gnome.Evolution");
  // The update must not use up a clock reading either, or the next record would be at 30 s.
  notify(*bus, "Evolution", 1, "org.gnome.Evolution");  // an update of the first
  notify(*bus, "notify-send", 0, std::nullopt);

  std::optional<std::vector<SentNotification>> seen;
  // Waits up to 500 * 10 ms = 5 s for both records to arrive.
  for (int i = 0; i < 500; ++i) {
    seen = monitor->between(start, start + std::chrono::hours(1));
    if (seen && seen->size() >= 2) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(seen);
  EXPECT_EQ(*seen, (std::vector<SentNotification>{{start + std::chrono::seconds(10), "org.gnome.Evolution"},
                                                  {start + std::chrono::seconds(20), "other:notify-send"}}));
  // The window's end is left out.
  EXPECT_EQ(monitor->between(start, start + std::chrono::seconds(20))->size(), 1u);
}

}  // namespace notification_monitor_tests
}  // namespace ombrelith::platform
