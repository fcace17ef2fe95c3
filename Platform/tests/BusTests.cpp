/*
 * Runs the D-Bus client against real traffic on a private dbus-daemon, so nothing touches the
 * session or system bus. The fixture starts the daemon, then a fake service, then the client
 * connection, and the tests send calls through that connection and compare what comes back. A
 * second fake service plays logind to show who keeps a passed descriptor open. The last two tests
 * need no bus and check match rules and value readers alone.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "Platform/Bus.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::platform {
namespace bus_tests {

using namespace std::chrono_literals;
using testing::FakeBusService;
using ::testing::HasSubstr;
using testing::PrivateBus;

// The fake service registers under these three names and testCall addresses them, so both sides
// stay in step.
constexpr const char* serviceName = "org.ombrelith.Test";
constexpr const char* objectPath = "/org/ombrelith/Test";
constexpr const char* interfaceName = "org.ombrelith.Test1";

// A service with a method that echoes a variant, one that fails, one that
// never answers, three properties and a signal.
class TestService {
 public:
  explicit TestService(const std::string& address)
      : service_(address, serviceName, [](sd_bus* bus) {
          // With no slot asked for, the registration lives as long as the bus connection does.
          sd_bus_add_object_vtable(bus, nullptr, objectPath, interfaceName, vtable, nullptr);
          // Filters see a message before the object's table does. "Slow" is missing from the
          // table, so without this filter sd-bus would answer it with UnknownMethod at once and
          // nothing would time out.
          sd_bus_add_filter(bus, nullptr, &TestService::neverAnswer, nullptr);
        }) {}

  bool isReady() const { return service_.isReady(); }

  void emitChanged(const char* what, std::uint32_t count) {
    std::string text = what;
    // The text is captured by value, so the posted function doesn't depend on the caller's pointer
    // staying valid.
    service_.post([text, count](sd_bus* bus) {
      sd_bus_emit_signal(bus, objectPath, interfaceName, "Changed", "su", text.c_str(), count);
    });
  }

 private:
  // Each step runs only if the one before succeeded, and a negative result returned to sd-bus
  // becomes an error reply.
  static int echo(sd_bus_message* call, void*, sd_bus_error*) {
    sd_bus_message* reply = nullptr;
    int r = sd_bus_message_new_method_return(call, &reply);
    // The 1 copies everything left in the call, whatever its type, so one method serves for every
    // kind of value.
    if (r >= 0) r = sd_bus_message_copy(reply, call, 1);
    // Without a bus given, the message goes out on the one it was created for.
    if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
    // Unref accepts null, so this also holds when the reply was never created.
    sd_bus_message_unref(reply);
    return r;
  }
  static int refuse(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_errorf(call, "org.ombrelith.Error.Refused", "Not today");
  }
  // Takes "Slow" calls and drops them: the caller waits in vain.
  static int neverAnswer(sd_bus_message* m, void*, sd_bus_error*) {
    // 1 marks the message as handled and ends its processing with no reply; 0 passes it on to the
    // table, which is how the other methods still work.
    return sd_bus_message_is_method_call(m, interfaceName, "Slow") ? 1 : 0;
  }
  static int level(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // A getter appends just the bare value, whose type must match the "u" in the table. The
    // explicit type matters because the arguments are variadic and are not converted.
    return sd_bus_message_append(reply, "u", std::uint32_t{80});
  }
  static int name(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "Kim's headphones");
  }
  static int devices(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // The 2 is the element count that an array needs ahead of its elements.
    return sd_bus_message_append(reply, "ao", 2, "/dev/1", "/dev/2");
  }

  // sd-bus keeps a pointer to this table, so it has to be static. It stands after the handlers
  // because its initialiser can name only members declared above it. ReadsProperties counts its
  // three properties.
  static constexpr sd_bus_vtable vtable[] = {SD_BUS_VTABLE_START(0),
                                             SD_BUS_METHOD("Echo", "v", "v", echo, 0),
                                             SD_BUS_METHOD("Refuse", "", "", refuse, 0),
                                             SD_BUS_PROPERTY("Level", "u", level, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                                             SD_BUS_PROPERTY("Name", "s", name, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                                             SD_BUS_PROPERTY("Devices", "ao", devices, 0, SD_BUS_VTABLE_PROPERTY_CONST),
                                             SD_BUS_SIGNAL("Changed", "su", 0),
                                             SD_BUS_VTABLE_END};

  FakeBusService service_;
};

class BusTest : public ::testing::Test {
 protected:
  // The order matters: the service needs the daemon's address, and the client must not call before
  // the service owns its name, or the calls would fail as ServiceUnknown. A skip or a failed
  // assertion here keeps the test body from running.
  void SetUp() override {
    if (!PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
    daemon_ = std::make_unique<PrivateBus>();
    ASSERT_TRUE(daemon_->isUp()) << "the private bus did not start";
    service_ = std::make_unique<TestService>(daemon_->address());
    ASSERT_TRUE(service_->isReady());
    auto opened = Bus::at(daemon_->address());
    ASSERT_TRUE(opened) << opened.error().describe();
    bus_.emplace(std::move(*opened));
  }

  // The deadline and the expected reply signature keep their defaults; tests that need others set
  // them on the returned call.
  BusCall testCall(const char* member, std::vector<BusValue> arguments = {}) {
    return BusCall{serviceName, objectPath, interfaceName, member, std::move(arguments)};
  }

  // Members are destroyed in reverse order, so the client closes first, then the service, and the
  // daemon goes last.
  std::unique_ptr<PrivateBus> daemon_;
  std::unique_ptr<TestService> service_;
  std::optional<Bus> bus_;
};

TEST_F(BusTest, AnAbsentServiceOrBusIsToldApart) {
  // The daemon itself answers for a name that nobody owns, and that answer has to count as
  // "absent" rather than "failed".
  auto reply = bus_->call({"org.ombrelith.Nobody", "/", "org.ombrelith.Nobody1", "Hello"});
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, BusError::Kind::absent);
  EXPECT_EQ(reply.error().name, "org.freedesktop.DBus.Error.ServiceUnknown");
  EXPECT_THAT(reply.error().describe(), HasSubstr("org.ombrelith.Nobody1.Hello (org.ombrelith.Nobody /)"));

  EXPECT_EQ(bus_->hasOwner("org.ombrelith.Nobody"), false);
  EXPECT_EQ(bus_->hasOwner(serviceName), true);

  auto noBus = Bus::at("unix:path=/nonexistent/ombrelith/bus_socket");
  ASSERT_FALSE(noBus);
  EXPECT_TRUE(noBus.error().isAbsent());
  // No method was called yet, so the error names the step "open" instead.
  EXPECT_EQ(noBus.error().member, "open");
}

TEST_F(BusTest, AServiceErrorIsAFailedCall) {
  auto refused = bus_->call(testCall("Refuse"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, BusError::Kind::failed);
  EXPECT_EQ(refused.error().name, "org.ombrelith.Error.Refused");
  // The description reads interface.member, then the service and path in brackets, then the
  // service's own message.
  EXPECT_EQ(refused.error().describe(),
            "org.ombrelith.Test1.Refuse (org.ombrelith.Test /org/ombrelith/Test): Not today");

  // The service is there; what it was asked is not.
  auto unknown = bus_->call(testCall("Missing"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, BusError::Kind::failed);
  EXPECT_EQ(unknown.error().name, "org.freedesktop.DBus.Error.UnknownMethod");
}

TEST_F(BusTest, ASlowServiceTimesOutAndTheBusStaysUsable) {
  auto call = testCall("Slow");
  // Must stay well under the 4 s bound below, which in turn lies far enough from 25 s to show
  // which limit ended the call, with room for a slow machine.
  call.deadline = 200ms;
  const auto start = std::chrono::steady_clock::now();
  auto reply = bus_->call(call);
  ASSERT_FALSE(reply);
  EXPECT_TRUE(reply.error().isTimedOut()) << reply.error().describe();
  EXPECT_EQ(reply.error().code, std::errc::timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);  // the deadline, not the library's 25 s

  // The same connection is used again, so the abandoned call must not get in the way of the next
  // reply.
  EXPECT_TRUE(bus_->call(testCall("Echo", {BusVariant(BusValue("still here"))})));
}

TEST_F(BusTest, ValuesCrossTheBusUnchanged) {
  // A dictionary is an array whose element type is "{sv}", and each entry is a two-member struct
  // of key and value.
  const BusValue dictionary = BusArray{
      "{sv}", {BusStruct{{"Percentage", BusVariant(std::uint8_t{80})}}, BusStruct{{"Paired", BusVariant(true)}}}};
  // The wide integers are picked to fail if narrowed: -9'000'000'000 doesn't fit 32 bits, and
  // 18'000'000'000'000'000'000 is above the signed 64-bit maximum of about 9.22e18. The empty
  // arrays show that the element type is carried along, as there is no element to take it from.
  const BusValue values[] = {
      true,
      std::uint8_t{255},
      std::int16_t{-58},
      std::uint16_t{76},
      std::int32_t{-1},
      std::uint32_t{2360344},
      std::int64_t{-9'000'000'000},
      std::uint64_t{18'000'000'000'000'000'000u},
      2.5,
      "Kim's headphones",
      BusObjectPath{"/org/bluez/hci0"},
      BusSignature{"a{sv}"},
      BusArray{"s", {}},
      BusArray{"o", {BusObjectPath{"/a"}, BusObjectPath{"/b"}}},
      dictionary,
      BusStruct{{"sleep:idle", "gnome-shell", "", "block", std::uint32_t{1000}, std::uint32_t{4242}}},
      BusArray{"a{sv}", {dictionary, BusArray{"{sv}", {}}}},
      BusVariant(BusValue(BusVariant(BusValue("nested")))),
  };
  for (const auto& value : values) {
    // Echo takes a single variant, so every value is wrapped in one.
    auto reply = bus_->call(testCall("Echo", {BusVariant(value)}));
    ASSERT_TRUE(reply) << value.signature() << ": " << reply.error().describe();
    ASSERT_EQ(reply->size(), 1u);
    // Both sides are unwrapped because the reply arrives inside a variant and the last value in
    // the table is a variant itself.
    EXPECT_EQ(reply->front().unwrapped(), value.unwrapped()) << value.signature();
  }
  EXPECT_EQ(dictionary.signature(), "a{sv}");
  // Index 15 is the struct in the table above; adding a value before it shifts the index.
  EXPECT_EQ(values[15].signature(), "(ssssuu)");
  // The map holds the bare values, with the variants around them removed.
  EXPECT_EQ(busDictionary(dictionary),
            (std::map<std::string, BusValue>{{"Paired", true}, {"Percentage", std::uint8_t{80}}}));

  // Values the bus refuses fail the call before it is sent.
  auto invalid = bus_->call(testCall("Echo", {BusVariant(BusValue(BusObjectPath{"not a path"}))}));
  // "not a path" lacks the leading slash that an object path needs.
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind, BusError::Kind::failed);
}

TEST_F(BusTest, ReadsProperties) {
  auto level = bus_->property(serviceName, objectPath, interfaceName, "Level");
  ASSERT_TRUE(level) << level.error().describe();
  // Equality includes the wire type, so the expected value is an unsigned 32-bit one, while
  // integer() gives a plain number.
  EXPECT_EQ(*level, BusValue(std::uint32_t{80}));
  EXPECT_EQ(level->integer(), 80);

  auto all = bus_->properties(serviceName, objectPath, interfaceName);
  ASSERT_TRUE(all) << all.error().describe();
  EXPECT_EQ(all->size(), 3u);
  EXPECT_EQ(all->at("Name"), BusValue("Kim's headphones"));
  EXPECT_EQ(all->at("Devices"), BusValue(BusArray{"o", {BusObjectPath{"/dev/1"}, BusObjectPath{"/dev/2"}}}));

  auto missing = bus_->property(serviceName, objectPath, interfaceName, "Colour");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, BusError::Kind::failed);
  // The error names the property that was asked for, not the standard method that fetches it.
  EXPECT_EQ(missing.error().member, "org.ombrelith.Test1.Colour");

  // A reply of another shape than the caller reads is refused whole.
  auto call = testCall("Echo", {BusVariant(BusValue("text"))});
  // Echo's reply is a "v" whatever it holds, so asking for "a{sv}" is certain to mismatch.
  call.replySignature = "a{sv}";
  auto shaped = bus_->call(call);
  ASSERT_FALSE(shaped);
  EXPECT_EQ(shaped.error().code, std::errc::bad_message);
  EXPECT_THAT(shaped.error().describe(), HasSubstr("a reply of type \"v\" where \"a{sv}\" was expected"));
}

TEST_F(BusTest, SignalsReachTheirSubscribersUntilReleased) {
  std::vector<BusSignal> changes;
  std::vector<std::string> only;  // subscribed to one first argument
  // The callbacks hold references to the two vectors, which are declared first and so outlive both
  // subscriptions.
  auto subscription = bus_->subscribe({serviceName, objectPath, interfaceName, "Changed"},
                                      [&](const BusSignal& s) { changes.push_back(s); });
  ASSERT_TRUE(subscription) << subscription.error().describe();
  // With no sender or path given, this matches on interface, member and first argument: "battery"
  // gets through and "volume" does not.
  auto filtered = bus_->subscribe({.interface = interfaceName, .member = "Changed", .argument0 = "battery"},
                                  [&](const BusSignal& s) { only.push_back(*s.arguments.at(0).text()); });
  ASSERT_TRUE(filtered) << filtered.error().describe();

  // Signals arrive only while the bus is being dispatched, so the test has to drive it. What is
  // already queued is handled before waiting, and the short waits let the condition and the 5 s
  // limit be checked again. A bus failure ends the loop with false.
  auto pumpUntil = [&](auto condition) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (!condition() && std::chrono::steady_clock::now() < end) {
      if (!bus_->dispatch()) return false;
      if (!bus_->wait(-1, 50ms)) return false;
    }
    return condition();
  };

  service_->emitChanged("volume", 3);
  service_->emitChanged("battery", 7);
  ASSERT_TRUE(pumpUntil([&] { return changes.size() == 2; }));
  EXPECT_EQ(changes[0].path, objectPath);
  EXPECT_EQ(changes[0].interface, interfaceName);
  EXPECT_EQ(changes[0].member, "Changed");
  EXPECT_EQ(changes[0].arguments, (std::vector<BusValue>{"volume", std::uint32_t{3}}));
  EXPECT_EQ(changes[1].arguments, (std::vector<BusValue>{"battery", std::uint32_t{7}}));
  EXPECT_EQ(only, std::vector<std::string>{"battery"});

  // Released: the next signal reaches only the filtered subscriber.
  *subscription = BusSubscription();
  service_->emitChanged("battery", 8);
  // The filtered subscriber acts as the marker: once it has the second "battery", the signal has
  // been delivered, so an unchanged count of 2 in the other list means released and not merely
  // early.
  ASSERT_TRUE(pumpUntil([&] { return only.size() == 2; }));
  EXPECT_EQ(changes.size(), 2u);
}

// A stand-in logind whose Inhibit hands out the write end of a pipe, as the
// real one hands out a FIFO: the lock holds while any copy of it is open.
class InhibitingService {
 public:
  explicit InhibitingService(const std::string& address)
      : service_(address, "org.freedesktop.login1", [this](sd_bus* bus) {
          // The object is passed as user data, which is how the static handler finds its way back
          // to it.
          sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", vtable,
                                   this);
        }) {}
  ~InhibitingService() {
    if (readEnd_ >= 0) ::close(readEnd_);
  }
  bool isReady() const { return service_.isReady(); }
  // The lock's other end: readable with end-of-file once every copy of the
  // lock is closed.
  bool isReleased() const {
    pollfd p{readEnd_, POLLIN, 0};
    // A timeout of 0 makes this a look without waiting. Nothing is ever written to the pipe, so an
    // event means that the last write end was closed. Before the first Inhibit the descriptor is
    // -1, which poll ignores, and the answer is false.
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN));
  }
  std::string what;  // the last call's arguments, joined

 private:
  static int inhibit(sd_bus_message* call, void* self, sd_bus_error*) {
    auto* service = static_cast<InhibitingService*>(self);
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    int r = sd_bus_message_read(call, "ssss", &what, &who, &why, &mode);
    if (r < 0) return r;
    // The strings read from the call belong to the message, so they are joined into a copy that
    // the test can read later.
    service->what = std::string(what) + "|" + who + "|" + why + "|" + mode;
    int ends[2];
    // Close-on-exec keeps a child process from inheriting an end and holding the lock open
    // unnoticed.
    if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
    service->readEnd_ = ends[0];
    // The result is kept until the service's own write end is closed, so that happens on failure
    // too. Left open, that end would hold the lock and isReleased would stay false.
    r = sd_bus_reply_method_return(call, "h", ends[1]);  // the reply takes a copy
    ::close(ends[1]);
    return r;
  }
  static constexpr sd_bus_vtable vtable[] = {SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, 0),
                                             SD_BUS_VTABLE_END};
  int readEnd_ = -1;
  // Declared last so that readEnd_ and what are initialised before the service can start to handle
  // calls that write to them.
  FakeBusService service_;
};

TEST(BusDescriptors, ALockHandedOutStaysHeldUntilItsLastCopyCloses) {
  if (!PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  PrivateBus daemon;
  ASSERT_TRUE(daemon.isUp());
  InhibitingService logind(daemon.address());
  ASSERT_TRUE(logind.isReady());
  auto bus = Bus::at(daemon.address());
  ASSERT_TRUE(bus) << bus.error().describe();

  // Declared outside the block so that it outlives the reply, whose own descriptor closes at the
  // closing brace.
  core::UniqueFd held;
  {
    auto reply = bus->call({"org.freedesktop.login1",
                            "/org/freedesktop/login1",
                            "org.freedesktop.login1.Manager",
                            "Inhibit",
                            {"sleep", "Ombrelith", "testing", "delay"},
                            5s,
                            "h"});
    ASSERT_TRUE(reply) << reply.error().describe();
    ASSERT_EQ(reply->size(), 1u);
    EXPECT_EQ(reply->front().signature(), "h");
    // Points into the reply and is valid only as long as the reply is, hence the duplicate below.
    const BusDescriptor* lock = reply->front().descriptor();
    ASSERT_NE(lock, nullptr);
    EXPECT_GE(lock->get(), 0);
    held = lock->duplicate();
    ASSERT_TRUE(held);
    // The duplicate must be close-on-exec as well, or a child process could keep the lock after
    // the caller lets go.
    EXPECT_EQ(::fcntl(held.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  }
  EXPECT_EQ(logind.what, "sleep|Ombrelith|testing|delay");
  // The reply's own copy is gone; the caller's keeps the lock.
  std::this_thread::sleep_for(50ms);
  // The pause before this gives a wrong release time to show; checked at once, the lock could look
  // held merely because the hang-up had not arrived.
  EXPECT_FALSE(logind.isReleased());
  held.reset();
  // Polled rather than checked once, since other copies may take a moment to close.
  EXPECT_TRUE(testing::eventually([&] { return logind.isReleased(); }));
}

TEST_F(BusTest, DescriptorsTravelBothWays) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  // Each descriptor object takes ownership of its end and closes it when the test is over.
  const BusDescriptor readEnd{core::UniqueFd(ends[0])};
  const BusDescriptor writeEnd{core::UniqueFd(ends[1])};
  auto reply = bus_->call(testCall("Echo", {BusVariant(writeEnd)}));
  ASSERT_TRUE(reply) << reply.error().describe();
  const BusValue& echoed = reply->front().unwrapped();
  ASSERT_NE(echoed.descriptor(), nullptr);
  EXPECT_NE(echoed.descriptor()->get(), writeEnd.get());  // a copy of its own
  EXPECT_EQ(echoed, BusValue(writeEnd));                  // of the same pipe
  // Writing through the copy and reading from the original end proves that both belong to one
  // pipe. The assertion also guards the read below, which would block if no byte had been written.
  ASSERT_EQ(::write(echoed.descriptor()->get(), "x", 1), 1);
  char got = 0;
  EXPECT_EQ(::read(readEnd.get(), &got, 1), 1);
  EXPECT_EQ(got, 'x');

  // Nothing to send fails before sending.
  auto empty = bus_->call(testCall("Echo", {BusVariant(BusValue(BusDescriptor()))}));
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().kind, BusError::Kind::failed);
  // Two empty descriptors are equal, but an empty one never equals an open one.
  EXPECT_EQ(BusDescriptor(), BusDescriptor());
  EXPECT_FALSE(BusDescriptor() == readEnd);
}

TEST(BusMatch, QuotesItsValues) {
  // Inside single quotes an apostrophe can't be escaped, so the quote is closed, \' is written and
  // the quote is opened again: it's becomes 'it'\''s'.
  EXPECT_EQ((BusMatch{.sender = "org.freedesktop.DBus", .member = "NameOwnerChanged", .argument0 = "it's"}.rule()),
            "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',arg0='it'\\''s'");
  // Fields left unset are left out of the rule, which then matches every signal.
  EXPECT_EQ(BusMatch{}.rule(), "type='signal'");
}

TEST(BusValue, ReadersAnswerOnlyTheirTypes) {
  // 2^63 is one more than the largest signed 64-bit number, so there is no answer rather than a
  // wrapped negative one.
  EXPECT_EQ(BusValue(std::uint64_t{1} << 63).integer(), std::nullopt);
  EXPECT_EQ(BusValue(std::uint16_t{7}).integer(), 7);
  // Booleans and integers are not converted into each other, in either direction.
  EXPECT_EQ(BusValue(true).integer(), std::nullopt);
  EXPECT_EQ(BusValue(std::int32_t{1}).boolean(), std::nullopt);
  EXPECT_EQ(*BusValue(BusSignature{"s"}).text(), "s");
  // text() answers with a pointer, so callers have to check for null before reading it.
  EXPECT_EQ(BusValue(2.5).text(), nullptr);
  // Entries whose key is not a string are left out, so this dictionary comes back empty.
  EXPECT_EQ(busDictionary(BusArray{"{us}", {BusStruct{{std::uint32_t{1}, "x"}}}}).size(), 0u);
}

}  // namespace bus_tests
}  // namespace ombrelith::platform
