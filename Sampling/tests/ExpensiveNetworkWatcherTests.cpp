/*
 * Tests how network facts become a watcher state, from the pure functions up to a live bus. A path
 * gives a state through kind(), and NetworkManager's numbers give a path through
 * NetworkManagerPath. The fixture tests push paths by hand through a fake monitor and can check
 * the result at once. The bus tests run a small NetworkManager on its own thread and have to poll,
 * because changes arrive from another thread. There the bus address must be set before either side
 * connects, and the fake service must own its name before the watcher is built.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include <unistd.h>

#include <systemd/sd-bus.h>

#include "Core/Foundation/Log.h"
#include "Platform/Bus.h"
#include "Sampling/ExpensiveNetworkWatcher.h"
#include "Testing/LogCapture.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::sampling {
namespace expensive_network_watcher_tests {

using core::NetworkKind;
using Type = NetworkPath::InterfaceType;
using State = ExpensiveNetworkWatcher::State;

// What the watcher's log category writes while a test runs.
struct NetworkLog : ombrelith::testing::LogCapture {
  NetworkLog() : LogCapture("sampling", "network") {}
};

// Delivers paths when the test says so, on the test's thread.
struct FakeMonitorState {
  // Shared by the test and the monitor. The watcher owns the monitor and destroys it, so whatever
  // a test reads afterwards has to live here.
  PathMonitor::Handler handler;
  bool started = false;
  bool cancelled = false;
};

class FakeMonitor final : public PathMonitor {
 public:
  explicit FakeMonitor(std::shared_ptr<FakeMonitorState> state) : state_(std::move(state)) {}
  void start(Handler handler) override {
    state_->handler = std::move(handler);
    state_->started = true;
  }
  // Only records the call. The handler stays in place, so a test can still deliver a path after
  // cancellation.
  void cancel() override { state_->cancelled = true; }

 private:
  std::shared_ptr<FakeMonitorState> state_;
};

// The constrained flag comes third in NetworkPath but last here, so that calls which don't care
// about it can leave it out.
NetworkPath path(bool satisfied, bool expensive, std::vector<NetworkPath::Interface> interfaces,
                 bool constrained = false) {
  return {satisfied, expensive, constrained, std::move(interfaces)};
}

TEST(ExpensiveNetworkWatcher, KindOfNetwork) {
  using Word = std::optional<std::string_view>;
  struct Case {
    bool connected;
    bool expensive;
    std::optional<std::string> interface;
    Word word;
    NetworkKind kind;
  };
  // The rows fix an order of precedence: not connected beats a tunnel, a tunnel beats mobile,
  // mobile beats metered, and only then does the plain interface type count. For example, utun3
  // reported as metered Wi-Fi is vpn, not hotspot, because its name is looked at before the flag
  // and the type.
  for (const auto& c : {
           Case{false, true, "wlp2s0", "wifi", NetworkKind::offline},
           Case{true, false, "wlp2s0", "wifi", NetworkKind::wifi},
           Case{true, false, "enp3s0", "wiredEthernet", NetworkKind::ethernet},
           Case{true, false, "wwan0", "cellular", NetworkKind::cellular},
           // Metered Wi-Fi or Ethernet is a phone's hotspot; metered mobile stays mobile.
           Case{true, true, "wlp2s0", "wifi", NetworkKind::hotspot},
           Case{true, true, "enx0", "wiredEthernet", NetworkKind::hotspot},
           Case{true, true, std::nullopt, std::nullopt, NetworkKind::hotspot},
           Case{true, true, "wwan0", "cellular", NetworkKind::cellular},
           // A tunnel wins over everything but offline.
           Case{true, true, "utun3", "wifi", NetworkKind::vpn},
           Case{true, false, "tun0", std::nullopt, NetworkKind::vpn},
           Case{true, false, "wg0", std::nullopt, NetworkKind::vpn},
           Case{true, false, "ppp0", std::nullopt, NetworkKind::vpn},
           Case{false, false, "tun0", std::nullopt, NetworkKind::offline},
           Case{true, false, "bnep0", std::nullopt, NetworkKind::other},
           Case{true, false, std::nullopt, std::nullopt, NetworkKind::other},
       })
    EXPECT_EQ(ExpensiveNetworkWatcher::kind(c.connected, c.expensive, c.interface, c.word), c.kind)
        << c.interface.value_or("-") << " " << c.word.value_or("-");
}

TEST(ExpensiveNetworkWatcher, StateOfAPath) {
  // The first interface in the list decides both kind and name: eth0 is there too, but the state
  // is Wi-Fi on wlp2s0.
  EXPECT_EQ(ExpensiveNetworkWatcher::state(path(true, false, {{"wlp2s0", Type::wifi}, {"eth0", Type::wiredEthernet}})),
            (State{false, false, true, NetworkKind::wifi, "wlp2s0"}));
  // Not connected: offline without an interface, the flags as reported.
  EXPECT_EQ(ExpensiveNetworkWatcher::state(path(false, true, {{"wlp2s0", Type::wifi}}, true)),
            (State{true, true, false, NetworkKind::offline, std::nullopt}));
  EXPECT_EQ(ExpensiveNetworkWatcher::state(path(true, false, {})),
            (State{false, false, true, NetworkKind::other, std::nullopt}));
  // An interface type without a kind of its own gives other, yet the interface name is still kept.
  EXPECT_EQ(ExpensiveNetworkWatcher::state(path(true, false, {{"lo", Type::loopback}})),
            (State{false, false, true, NetworkKind::other, "lo"}));
  // The initial state equals that of a connected path without interfaces, which is why such a
  // first path counts as no change in the watcher tests below.
  EXPECT_EQ(State::initial(), ExpensiveNetworkWatcher::state(path(true, false, {})));
}

TEST(ExpensiveNetworkWatcher, StatesHashAsTheyCompare) {
  std::hash<State> hash;
  State a{false, false, true, NetworkKind::wifi, "wlp2s0"};
  State b = a;
  // Equal states must have equal hashes. Different states may still collide, so after the name
  // changes only the states are compared, not their hashes.
  EXPECT_EQ(hash(a), hash(b));
  b.interface = "wlan0";
  EXPECT_NE(a, b);
}

// Members are initialised in the order they are declared, and the watcher's initialiser uses the
// monitor state, so that has to come first. The log capture also comes before the watcher, so it
// is in place when the watcher is built and is still there when it is destroyed.
class WatcherTest : public ::testing::Test {
 protected:
  std::shared_ptr<FakeMonitorState> monitor = std::make_shared<FakeMonitorState>();
  NetworkLog log;
  std::unique_ptr<ExpensiveNetworkWatcher> watcher =
      std::make_unique<ExpensiveNetworkWatcher>(std::make_unique<FakeMonitor>(monitor));

  // Calls the handler directly, so the watcher's state, log lines and callbacks can be checked as
  // soon as this returns. It needs a started monitor, since calling an empty std::function throws.
  void deliver(const NetworkPath& p) { monitor->handler(p); }
};

TEST_F(WatcherTest, ChangesAreLoggedAndHandedToEveryHandlerInOrder) {
  // The watcher starts its monitor while it is being constructed. Without that there would be no
  // handler to deliver to, so the test stops here.
  ASSERT_TRUE(monitor->started);
  EXPECT_EQ(watcher->current(), State::initial());
  std::vector<std::string> calls;
  watcher->onChange([&](const State& s) { calls.push_back("first " + s.interface.value_or("-")); });
  watcher->onChange([&](const State& s) { calls.push_back("second " + s.interface.value_or("-")); });
  EXPECT_TRUE(calls.empty());  // not called at registration

  // A first path equal to the initial state changes nothing.
  deliver(path(true, false, {}));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(log.lines().empty());

  deliver(path(true, false, {{"wlp2s0", Type::wifi}}));
  EXPECT_EQ(watcher->current(), (State{false, false, true, NetworkKind::wifi, "wlp2s0"}));
  EXPECT_EQ(calls, (std::vector<std::string>{"first wlp2s0", "second wlp2s0"}));
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"Network: connected true, expensive false, constrained false"}));

  deliver(path(true, false, {{"wlp2s0", Type::wifi}}));  // the same again
  EXPECT_EQ(calls.size(), 2u);
  EXPECT_EQ(log.lines().size(), 1u);

  // The logged text holds only the three flags, so this line reads the same as the one before it.
  // It is written all the same, because the whole state is compared and not the text.
  deliver(path(true, false, {{"wlan1", Type::wifi}}));  // only the name changed
  EXPECT_EQ(calls.size(), 4u);
  EXPECT_EQ(log.lines().size(), 2u);

  // The interface stays wlan1 and only the metered flag changes, which turns Wi-Fi into a hotspot.
  deliver(path(true, true, {{"wlan1", Type::wifi}}));
  EXPECT_EQ(watcher->current().kind, NetworkKind::hotspot);
  EXPECT_EQ(log.lines().back(), "Network: connected true, expensive true, constrained false");
}

TEST_F(WatcherTest, HandlersMayReadTheStateAndRegisterMore) {
  std::vector<State> seen;
  int late = 0;
  // Calls back into the watcher from inside a handler. This would deadlock if handlers ran under a
  // plain mutex that current() or onChange() also takes, and registering here grows the handler
  // list during a delivery.
  watcher->onChange([&](const State&) {
    seen.push_back(watcher->current());
    // Registers on the first call only. Otherwise each change would add one more handler, and the
    // count of late calls would no longer show when the first one began.
    if (seen.size() == 1) watcher->onChange([&](const State&) { ++late; });
  });
  deliver(path(true, false, {{"eth0", Type::wiredEthernet}}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].kind, NetworkKind::ethernet);
  EXPECT_EQ(late, 0);  // first called at the next change
  // The second change calls both handlers: seen grows to two entries and late goes from 0 to 1.
  deliver(path(false, false, {}));
  EXPECT_EQ(late, 1);
  EXPECT_EQ(seen.back(), (State{false, false, false, NetworkKind::offline, std::nullopt}));
}

TEST_F(WatcherTest, ReleasingTheWatcherCancelsItsMonitor) {
  // Destroys the fake monitor along with the watcher, so the cancelled flag is read from the
  // shared state.
  watcher.reset();
  EXPECT_TRUE(monitor->cancelled);
  // A late delivery reaches only the storage the handler keeps alive.
  deliver(path(true, false, {{"eth0", Type::wiredEthernet}}));
}

TEST(NetworkManagerPath, ReadsNetworkManagersFigures) {
  using Device = NetworkManagerPath::Device;
  // Connected with internet, not metered, on Wi-Fi.
  EXPECT_EQ(NetworkManagerPath::path(70, 2, {{"wlp2s0", 2}}), path(true, false, {{"wlp2s0", Type::wifi}}));
  // A default route without a working internet check still counts as connected.
  EXPECT_TRUE(NetworkManagerPath::path(60, 0, {}).isSatisfied);
  // The limit lies between 50 and 60: 50 is still not connected, while 60 in the check above
  // already is.
  for (std::uint32_t state : {0u, 10u, 20u, 30u, 40u, 50u}) EXPECT_FALSE(NetworkManagerPath::path(state, 0, {}).isSatisfied);

  struct MeteredCase {
    std::uint32_t metered;
    bool expensive;
  };
  // Of the five values only 1 and 3 make the path expensive, so an unknown figure such as 0 is
  // treated as not metered. None of them sets the constrained flag.
  for (auto [metered, expensive] : {MeteredCase{0, false}, MeteredCase{1, true}, MeteredCase{2, false},
                                    MeteredCase{3, true}, MeteredCase{4, false}}) {
    auto p = NetworkManagerPath::path(70, metered, {});
    EXPECT_EQ(p.isExpensive, expensive) << metered;
    EXPECT_FALSE(p.isConstrained);
  }

  struct TypeCase {
    std::uint32_t type;
    Type mapped;
  };
  // A type without a mapping, 0 included, becomes other and is not rejected.
  for (auto [type, mapped] : {TypeCase{1, Type::wiredEthernet}, TypeCase{2, Type::wifi}, TypeCase{8, Type::cellular},
                              TypeCase{32, Type::loopback}, TypeCase{5, Type::other}, TypeCase{29, Type::other},
                              TypeCase{0, Type::other}})
    EXPECT_EQ(NetworkManagerPath::interfaceType(type), mapped) << type;

  // The order of the devices is kept. It matters because the state takes its name and kind from
  // the first interface: here wwan0, so this path would be cellular even though it is metered and
  // Wi-Fi is present.
  EXPECT_EQ(NetworkManagerPath::path(70, 1, {Device{"wwan0", 8}, Device{"wlp2s0", 2}}).availableInterfaces,
            (std::vector<NetworkPath::Interface>{{"wwan0", Type::cellular}, {"wlp2s0", Type::wifi}}));
}

// ---- NetworkManager over a private bus ------------------------------------------------

// The few NetworkManager objects the watcher reads: the manager, one active
// connection and its Wi-Fi device. Served on its own thread.
class FakeNetworkManager {
 public:
  // Atomic because the test's thread changes the figures while the bus thread reads them to answer
  // a property request.
  std::atomic<std::uint32_t> state{70};  // connected (global)
  std::atomic<std::uint32_t> metered{2};  // no

  FakeNetworkManager() {
    // Started in the body and not in the initialiser list: thread_ is declared before the three
    // flags, so a thread started there could use them before they are initialised.
    thread_ = std::thread([this] { run(); });
    // Waits at most 250 times 20 ms, about 5 seconds, for the bus name. It gives up silently, so
    // callers have to check isReady().
    for (int i = 0; i < 250 && !ready_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ~FakeNetworkManager() {
    // The flag has to be set before the join, or the loop in run() would never end. The join
    // itself is needed because the thread uses this object's members, and destroying a joinable
    // std::thread ends the program.
    stop_ = true;
    thread_.join();
  }
  bool isReady() const { return ready_; }
  // Announces a change of the manager's properties, as NetworkManager does.
  void announce() { announce_ = true; }

 private:
  static int unsignedProperty(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply,
                              void* self, sd_bus_error*) {
    // sd-bus passes the pointer given when the table was registered plus the property's offset.
    // The offsets here are 0, so this is the object itself.
    auto* nm = static_cast<FakeNetworkManager*>(self);
    std::string_view name = property;
    // Any other name gets 2. Of the properties registered with this getter that is DeviceType, and
    // interfaceType() maps 2 to Wi-Fi.
    std::uint32_t value = name == "State" ? nm->state.load() : name == "Metered" ? nm->metered.load() : 2;
    return sd_bus_message_append(reply, "u", value);
  }
  static int textProperty(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                          sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "wlp2s0");
  }
  static int primaryConnection(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                               sd_bus_error*) {
    // Must match the object path registered in run(), as must the device path below, or a reader
    // following the chain finds nothing there.
    return sd_bus_message_append(reply, "o", "/org/freedesktop/NetworkManager/ActiveConnection/1");
  }
  static int devices(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // For an array, sd-bus takes the number of elements first and then the elements, so the 1 is a
    // count.
    return sd_bus_message_append(reply, "ao", 1, "/org/freedesktop/NetworkManager/Devices/2");
  }

  void run() {
    // The three tables form the chain a reader follows: the manager's PrimaryConnection names the
    // active connection, its Devices names the device, and the device gives the type and the
    // interface name.
    static const sd_bus_vtable manager[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("State", "u", unsignedProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("Metered", "u", unsignedProperty, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_PROPERTY("PrimaryConnection", "o", primaryConnection, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
        SD_BUS_VTABLE_END};
    static const sd_bus_vtable active[] = {
        SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("Devices", "ao", devices, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_VTABLE_END};
    static const sd_bus_vtable device[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_PROPERTY("DeviceType", "u", unsignedProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Interface", "s", textProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IpInterface", "s", textProperty, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_VTABLE_END};

    // A bus connection must not be used by two threads at once, so it is opened, served and closed
    // on this thread. The test reaches it only through the atomic members.
    sd_bus* bus = nullptr;
    // Leaves ready_ false, so the constructor waits out its full time and isReady() then reports
    // the failure.
    if (sd_bus_open_system(&bus) < 0) return;
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                             manager, this);
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager/ActiveConnection/1",
                             "org.freedesktop.NetworkManager.Connection.Active", active, this);
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/NetworkManager/Devices/2",
                             "org.freedesktop.NetworkManager.Device", device, this);
    // The name is claimed after the objects are added, so a client that sees the name appear also
    // finds the objects behind it.
    if (sd_bus_request_name(bus, "org.freedesktop.NetworkManager", 0) >= 0) ready_ = true;
    while (!stop_) {
      // A positive result means that something was handled and more may be queued, so the queue is
      // emptied before the thread waits.
      while (sd_bus_process(bus, nullptr) > 0) {
      }
      // Reading and clearing in one step keeps a request that arrives just afterwards for the next
      // round, while several requests before one round become a single signal. The signal names
      // only Metered, even when the test changed State, so a follower has to read the other
      // properties again to notice.
      if (announce_.exchange(false))
        sd_bus_emit_properties_changed(bus, "/org/freedesktop/NetworkManager", "org.freedesktop.NetworkManager",
                                       "Metered", nullptr);
      // The time is in microseconds, so 20 ms. Setting a flag does not wake the bus, and this
      // limit bounds how late a stop or an announcement is noticed.
      sd_bus_wait(bus, 20'000);
    }
    sd_bus_flush_close_unref(bus);
  }

  std::thread thread_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> announce_{false};
};

using ombrelith::testing::eventually;

TEST(ExpensiveNetworkWatcherBus, FollowsNetworkManagersAnnouncements) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ombrelith::testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp()) << "the private bus did not start";
  // The watcher finds it as it would the system bus.
  ombrelith::testing::SystemBusAddress systemBus(bus.address());
  FakeNetworkManager networkManager;
  ASSERT_TRUE(networkManager.isReady());

  ExpensiveNetworkWatcher watcher;
  std::atomic<int> changes{0};
  watcher.onChange([&](const State&) { ++changes; });
  const State wifi{false, false, true, NetworkKind::wifi, "wlp2s0"};
  // The first state comes from another thread after several bus calls, so it is polled for.
  // Waiting for it also makes sure that the next change starts from plain Wi-Fi.
  ASSERT_TRUE(eventually([&] { return watcher.current() == wifi; }));

  // The connection marked metered: a Wi-Fi hotspot.
  networkManager.metered = 3;  // guessed metered
  networkManager.announce();
  EXPECT_TRUE(eventually([&] { return watcher.current().kind == NetworkKind::hotspot; }));
  EXPECT_TRUE(watcher.current().isExpensive);

  networkManager.state = 20;  // disconnected
  networkManager.announce();
  // The expensive flag stays true because metered is still 3, while the interface is dropped
  // because nothing is connected.
  EXPECT_TRUE(eventually([&] { return watcher.current() == State{true, false, false, NetworkKind::offline, {}}; }));
  // A lower bound, since the step from the initial state to Wi-Fi may happen before or after the
  // handler is registered. The hotspot and the disconnection are the two changes that follow it.
  EXPECT_GE(changes.load(), 2);
}

TEST(ExpensiveNetworkWatcherLive, FollowsNetworkManagerOrKeepsItsState) {
  // Opened only to learn whether this machine has a system bus, which decides what can be expected
  // of the watcher below.
  auto opened = platform::Bus::system();

  auto watcher = std::make_unique<ExpensiveNetworkWatcher>();
  // Gives a first path time to arrive. The checks below also hold for the initial state, so a slow
  // bus does not fail the test.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (!opened) {
    // Without a bus the watcher delivers nothing and keeps the initial state.
    EXPECT_EQ(watcher->current(), State::initial());
    watcher.reset();  // and stops cleanly
    GTEST_SKIP() << "no system bus here (" << opened.error().describe() << "): NetworkManager cannot be followed";
  }
  auto state = watcher->current();
  // The machine's network is not known here, so only rules that hold for any path are checked.
  EXPECT_NE(state.kind, NetworkKind::asleep);
  if (!state.isConnected) {
    EXPECT_EQ(state.interface, std::nullopt);
  }
}

}  // namespace expensive_network_watcher_tests
}  // namespace ombrelith::sampling
