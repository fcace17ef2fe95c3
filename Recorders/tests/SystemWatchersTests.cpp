#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "FakeHistory.h"
#include "Recorders/SystemWatchers.h"
#include "Testing/FakeBusService.h"
#include "Testing/LogCapture.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::recorders {
namespace system_watchers_tests {

using namespace std::chrono_literals;
using core::NetworkKind;
using core::PowerEvent;
using PathState = sampling::ExpensiveNetworkWatcher::State;

// A stand-in logind: Inhibit hands out the write end of a fresh pipe each
// time (the real one hands out a FIFO), and the test emits PrepareForSleep.
class FakeLogind {
 public:
  explicit FakeLogind(const std::string& address)
      : service_(address, "org.freedesktop.login1", [this](sd_bus* bus) {
          // The null slot ties the registration to the bus's own lifetime, and the last argument
          // comes back as the self pointer in inhibit.
          sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", vtable,
                                   this);
        }) {}
  ~FakeLogind() {
    // The fake owns the read ends for its whole life, even after the lock is let go. The write
    // ends belong to whoever received them.
    for (int fd : readEnds_) ::close(fd);
  }
  bool isReady() const { return service_.isReady(); }

  void prepareForSleep(bool sleeping) {
    service_.post([sleeping](sd_bus* bus) {
      // sd-bus takes a "b" argument from the variable arguments as an int, hence the cast.
      sd_bus_emit_signal(bus, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", "b",
                         static_cast<int>(sleeping));
    });
  }
  // The session's screen locker reports its state, or logind asks it to unlock.
  void lockedHint(bool locked) {
    service_.post([locked](sd_bus* bus) {
      // The arguments follow the signature sa{sv}as: the interface name, a dictionary of 1 entry
      // (key, the variant's type "b", its value), then 0 for an empty list of invalidated
      // properties. A count that does not match what follows would make sd-bus misread the
      // arguments.
      sd_bus_emit_signal(bus, sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", "sa{sv}as",
                         "org.freedesktop.login1.Session", 1, "LockedHint", "b", static_cast<int>(locked), 0);
    });
  }
  void unlock() {
    service_.post(
        [](sd_bus* bus) { sd_bus_emit_signal(bus, sessionPath, "org.freedesktop.login1.Session", "Unlock", ""); });
  }
  // Every GetSessionByPID call is answered with this path, whatever the process, and both session
  // signals are sent from it.
  static constexpr const char* sessionPath = "/org/freedesktop/login1/session/_32";

  // Counts the locks ever handed out. It does not fall when one is let go, so the indexes given to
  // isHeld stay valid.
  std::size_t locksGiven() const {
    std::lock_guard lock(mutex_);
    return readEnds_.size();
  }
  // Whether the n-th lock handed out is still held by anyone.
  bool isHeld(std::size_t n) const {
    std::lock_guard lock(mutex_);
    // A lock not handed out yet counts as not held, so a test that waits for a lock to be let go
    // must first have seen it given.
    if (n >= readEnds_.size()) return false;
    // Nothing is ever written to the pipe, so poll with a zero timeout returns 0 while a write end
    // is open somewhere. Once the last copy closes, the read end reports POLLHUP, poll returns 1
    // and the lock counts as let go.
    pollfd p{readEnds_[n], POLLIN, 0};
    return !(::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLIN)));
  }
  std::string lastRequest() const {
    std::lock_guard lock(mutex_);
    return request_;
  }

 private:
  static int inhibit(sd_bus_message* call, void* self, sd_bus_error*) {
    auto* logind = static_cast<FakeLogind*>(self);
    const char *what = nullptr, *who = nullptr, *why = nullptr, *mode = nullptr;
    // A negative return makes sd-bus answer the caller with an error, so no reply is built here.
    if (int r = sd_bus_message_read(call, "ssss", &what, &who, &why, &mode); r < 0) return r;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return -errno;
    {
      std::lock_guard lock(logind->mutex_);
      // Recorded before the reply goes out, so a client that has its lock can already be found in
      // the count and by isHeld.
      logind->readEnds_.push_back(ends[0]);
      logind->request_ = std::string(what) + "|" + who + "|" + mode;
    }
    // sd-bus duplicates the descriptor into the message, so the local write end must still be
    // closed afterwards, whether or not the reply succeeded. Left open, it would keep the pipe
    // from ever hanging up and isHeld would stay true.
    int r = sd_bus_reply_method_return(call, "h", ends[1]);
    ::close(ends[1]);
    return r;
  }
  static int sessionByPID(sd_bus_message* call, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(call, "o", sessionPath);
  }
  static constexpr sd_bus_vtable vtable[] = {SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Inhibit", "ssss", "h", inhibit, 0),
                                             SD_BUS_METHOD("GetSessionByPID", "u", "o", sessionByPID, 0),
                                             SD_BUS_SIGNAL("PrepareForSleep", "b", 0), SD_BUS_VTABLE_END};

  // Shared between the Inhibit handler, which fills the two fields below, and the test's queries,
  // which read them from another thread.
  mutable std::mutex mutex_;
  std::vector<int> readEnds_;
  std::string request_;
  // Declared last, so it is built after the mutex and the list its handler uses, and destroyed
  // before them.
  ombrelith::testing::FakeBusService service_;
};

// Stands in for the app's main thread: tasks wait until the test runs them.
class PostedTasks {
 public:
  // The returned function keeps a pointer to this queue, so it may be called only while the queue
  // lives.
  MainThreadPost post() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
    };
  }
  std::size_t waiting() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }
  void runAll() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // Taking the whole queue first lets the tasks run without the mutex. A task that posts
      // another does not deadlock, and the new one waits for the next runAll.
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
  }
  // Destroys the tasks unrun, and with them whatever they captured, such as a sleep's hold on its
  // lock.
  void dropAll() {
    std::lock_guard lock(mutex_);
    tasks_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

// Hands the watcher the paths a test pushes, on the test's thread.
class PushedPaths final : public sampling::PathMonitor {
 public:
  // The handler is called directly from push, with no thread in between. Before start and after
  // cancel a push does nothing.
  void start(Handler handler) override { handler_ = std::move(handler); }
  void cancel() override { handler_ = nullptr; }
  void push(const sampling::NetworkPath& path) {
    if (handler_) handler_(path);
  }

 private:
  Handler handler_;
};

// A path that is not connected has no interfaces at all. A connected one has a single wifi
// interface, and marking it expensive is what makes the recorder call it a hotspot.
sampling::NetworkPath watchedPath(bool connected, const char* interface = "wlan0", bool expensive = false) {
  sampling::NetworkPath path;
  path.isSatisfied = connected;
  path.isExpensive = expensive;
  if (connected) path.availableInterfaces = {{interface, sampling::NetworkPath::InterfaceType::wifi}};
  return path;
}

// Counts from a fixed reference date, so watchedAt(10) is 800,000,010 reference seconds and
// results can be compared exactly.
core::Date watchedAt(double seconds) { return core::dateFromReference(800'000'000 + seconds); }

// One app in front, always.
class OneAppDesktop final : public DesktopActivity {
 public:
  bool isAvailable() const override { return true; }
  std::optional<RunningApp> frontmost() override {
    return RunningApp{42, "org.gnome.TextEditor", "Text Editor", std::nullopt, std::nullopt};
  }
  std::optional<double> idleSeconds() override { return 0.0; }
  Changes poll() override { return {}; }
};

// One set of recorders around a shared clock and fake history. The clock, history and desktop are
// declared before the recorders that are built on them. Turning live off makes the store function
// return null for power events and focus spans, while the network recorder is attached to the
// history directly and goes on recording.
struct PowerFixture {
  core::ManualClock clock{watchedAt(0)};
  std::shared_ptr<testing::FakeHistory> history = std::make_shared<testing::FakeHistory>();
  NetworkRecorder network{[] { return std::nullopt; }, clock};
  OneAppDesktop desktop;
  FocusRecorder focus{desktop, [this]() -> std::shared_ptr<core::HistoryStore> { return live ? history : nullptr; },
                      clock};
  // Not owned: the watcher holds the monitor, so this pointer is good only as long as the watcher
  // is.
  PushedPaths* paths = nullptr;
  std::unique_ptr<sampling::ExpensiveNetworkWatcher> watcher;
  bool live = true;

  PowerFixture() {
    auto monitor = std::make_unique<PushedPaths>();
    // Taken before the move, which leaves monitor empty. The push must come after the watcher is
    // built, because a monitor without a handler drops it.
    paths = monitor.get();
    watcher = std::make_unique<sampling::ExpensiveNetworkWatcher>(std::move(monitor));
    paths->push(watchedPath(true, "wlan0"));
    network.attach(history);
    // Gives the history its first entry, the wifi that the expected lists of network kinds begin
    // with.
    network.pathChanged(watcher->current(), watchedAt(0));
  }
  // The result points into this fixture, so the fixture must outlive whatever is given these
  // targets.
  PowerTargets targets() {
    return {&network, watcher.get(), &focus,
            [this]() -> std::shared_ptr<core::HistoryStore> { return live ? history : nullptr; }, &clock};
  }
  std::vector<NetworkKind> networkKinds() const {
    std::vector<NetworkKind> kinds;
    for (const auto& change : history->networkChanges) kinds.push_back(change.kind);
    return kinds;
  }
};

TEST(PowerChanged, RecordsLiveEventsAndAlwaysTellsTheNetworkRecorder) {
  struct Case {
    const char* name;
    bool live;
    std::vector<PowerEvent::Kind> savedKinds;
  };
  for (const Case& c :
       {Case{"live", true, {PowerEvent::Kind::sleep, PowerEvent::Kind::wake}}, Case{"demonstration", false, {}}}) {
    SCOPED_TRACE(c.name);
    PowerFixture f;
    f.live = c.live;
    f.focus.start();
    f.clock.set(watchedAt(10));
    powerChanged({watchedAt(10), PowerEvent::Kind::sleep, std::nullopt}, f.targets());
    // The clock moves along with each event. The focus span opened at 0 is closed at 10 and the
    // next one starts at 500, so the 490 seconds asleep belong to neither.
    f.clock.set(watchedAt(500));
    powerChanged({watchedAt(500), PowerEvent::Kind::wake, "EC.LidOpen"}, f.targets());

    std::vector<PowerEvent::Kind> saved;
    for (const auto& event : f.history->powerEventsSaved) saved.push_back(event.kind);
    EXPECT_EQ(saved, c.savedKinds);
    // Time in front pauses over the sleep: its span ends at the sleep (saved
    // when live) and a new one opens at the wake.
    EXPECT_EQ(f.history->spansSaved.size(), c.live ? 1u : 0u);
    // An assertion rather than an expectation, since the next line dereferences the span.
    ASSERT_TRUE(f.focus.current());
    EXPECT_EQ(f.focus.current()->since, watchedAt(500));
    if (c.live) {
      EXPECT_EQ(f.history->spansSaved[0].end, 10 + 800'000'000);
      EXPECT_EQ(f.history->powerEventsSaved[1].reason, "EC.LidOpen");
      EXPECT_EQ(f.history->powerEventsSaved[0].reason, std::nullopt);
    }
    // The network history holds the path, asleep, and the path again on
    // wake, in both modes (it has its own store).
    ASSERT_EQ(f.networkKinds(), (std::vector<NetworkKind>{NetworkKind::wifi, NetworkKind::asleep, NetworkKind::wifi}));
    EXPECT_EQ(f.history->networkChanges[1].at, watchedAt(10));
    EXPECT_EQ(f.history->networkChanges[2].at, watchedAt(500));
  }
}

TEST(PowerChanged, AFailedSaveOrAMissingWatcherChangesNothingElse) {
  PowerFixture f;
  f.history->failSaves = true;
  auto targets = f.targets();
  targets.pathWatcher = nullptr;
  powerChanged({watchedAt(1), PowerEvent::Kind::sleep, std::nullopt}, targets);
  powerChanged({watchedAt(2), PowerEvent::Kind::wake, std::nullopt}, targets);
  EXPECT_TRUE(f.history->powerEventsSaved.empty());
  // Asked of the recorder itself, because the history refuses saves in this test.
  EXPECT_EQ(f.network.last()->kind, NetworkKind::asleep);  // no watcher: the wake is not told
}

TEST(WatchNetworkPath, EveryListenerHearsThePresentPathAndEachChange) {
  PowerFixture f;
  PostedTasks main;
  std::vector<std::pair<bool, core::Date>> hotspot;
  std::vector<bool> connections;
  f.clock.set(watchedAt(5));
  watchNetworkPath(*f.watcher, main.post(),
                   {[&](bool expensive, bool, core::Date at) { hotspot.emplace_back(expensive, at); }, &f.network,
                    [&](bool connected) { connections.push_back(connected); }, &f.clock});
  EXPECT_EQ(NetworkRecorder::current(), &f.network);
  // The present path is queued like any later change, so the listeners hear it only now, with the
  // clock at 5.
  main.runAll();
  EXPECT_EQ(hotspot, (std::vector<std::pair<bool, core::Date>>{{false, watchedAt(5)}}));
  EXPECT_TRUE(connections.empty());  // changes only

  f.paths->push(watchedPath(true, "wlan0", true));  // a hotspot
  f.paths->push(watchedPath(false));
  EXPECT_EQ(hotspot.size(), 1u);  // nothing happens off the main thread
  // Both pushes were made with the clock at 5, yet the hotspot listener is expected to get 9: the
  // time is read when the task runs, not when the path changed.
  f.clock.set(watchedAt(9));
  main.runAll();
  EXPECT_EQ(hotspot, (std::vector<std::pair<bool, core::Date>>{
                         {false, watchedAt(5)}, {true, watchedAt(9)}, {false, watchedAt(9)}}));
  // The first push only made the path expensive, so the connection listener hears true although
  // the connection did not change. It is called for each new path, not just when its value flips.
  EXPECT_EQ(connections, (std::vector<bool>{true, false}));
  // The wifi is the fixture's own entry. Being told the same path again when watching began added
  // no second one.
  EXPECT_EQ(f.networkKinds(),
            (std::vector<NetworkKind>{NetworkKind::wifi, NetworkKind::hotspot, NetworkKind::offline}));
}

class SleepWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
    daemon_ = std::make_unique<ombrelith::testing::PrivateBus>();
    ASSERT_TRUE(daemon_->isUp());
    logind_ = std::make_unique<FakeLogind>(daemon_->address());
    ASSERT_TRUE(logind_->isReady());
  }
  SleepWatcher::Options options(std::optional<std::string> wakeReason = std::nullopt) {
    SleepWatcher::Options o;
    // The address is copied into the function, and each call opens a connection of its own, apart
    // from the fake's.
    o.openBus = [address = daemon_->address()] { return platform::Bus::at(address); };
    o.wakeReason = [wakeReason] { return wakeReason; };
    o.clock = &clock_;
    return o;
  }

  core::ManualClock clock_{watchedAt(0)};
  // Declared before the fake logind, so the fake leaves the bus before the daemon is stopped.
  std::unique_ptr<ombrelith::testing::PrivateBus> daemon_;
  std::unique_ptr<FakeLogind> logind_;
};

TEST_F(SleepWatcherTest, HandsTheLockOutWithASleepAndTakesANewOneAtWake) {
  std::mutex mutex;
  std::vector<std::pair<PowerEvent, SleepHold>> events;
  auto watcher = SleepWatcher::start(
      [&](const PowerEvent& event, SleepHold hold) {
        std::lock_guard lock(mutex);
        events.emplace_back(event, std::move(hold));
      },
      options("lid"));
  ASSERT_NE(watcher, nullptr);
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return watcher->holdsLock(); }));
  EXPECT_EQ(logind_->locksGiven(), 1u);
  EXPECT_EQ(logind_->lastRequest(), "sleep|Ombrelith|delay");
  // Takes the mutex because the handler adds events from the watcher's thread. The entries are
  // read without it below, as no further event is due until the next signal is sent.
  auto eventCount = [&] {
    std::lock_guard lock(mutex);
    return events.size();
  };

  logind_->prepareForSleep(true);
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return eventCount() == 1; }));
  // The options supply the reason "lid", but a sleep must carry none: only the wake gets it.
  EXPECT_EQ(events[0].first, (PowerEvent{watchedAt(0), PowerEvent::Kind::sleep, std::nullopt}));
  EXPECT_TRUE(events[0].second.holdsLock());
  // The lock moved into the event's hold, so releasing that hold is enough to close the pipe's
  // last write end.
  EXPECT_FALSE(watcher->holdsLock());
  EXPECT_TRUE(logind_->isHeld(0));  // until the sleep's rows are written
  events[0].second.release();
  EXPECT_TRUE(ombrelith::testing::eventually([&] { return !logind_->isHeld(0); }));

  clock_.set(watchedAt(3600));
  logind_->prepareForSleep(false);
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return eventCount() == 2; }));
  EXPECT_EQ(events[1].first, (PowerEvent{watchedAt(3600), PowerEvent::Kind::wake, "lid"}));
  EXPECT_FALSE(events[1].second.holdsLock());
  // Checked without waiting, so the new lock has to be taken before the wake reaches the handler.
  EXPECT_EQ(logind_->locksGiven(), 2u);
  EXPECT_TRUE(logind_->isHeld(1));
  EXPECT_TRUE(watcher->holdsLock());

  watcher.reset();  // quitting lets the lock go
  EXPECT_TRUE(ombrelith::testing::eventually([&] { return !logind_->isHeld(1); }));
}

TEST_F(SleepWatcherTest, TheSleepRowsAreWrittenBeforeTheLockCloses) {
  PowerFixture f;
  PostedTasks main;
  // Declared after the fixture and the queue, so it is destroyed first, while what it points to
  // still exists.
  SystemWatchers watchers;
  SystemWatchers::Setup setup;
  setup.post = main.post();
  setup.power = f.targets();
  setup.sleep = options();
  setup.calendar.resetsProcessZone = false;
  watchers.start(std::move(setup));
  ASSERT_TRUE(watchers.followsSleep());
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return watchers.sleepWatcher()->holdsLock(); }));

  logind_->prepareForSleep(true);
  // The queued task carries the hold. Until it runs, lock 0 stays held and no row exists, which is
  // how the sleep is delayed for the write.
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return main.waiting() == 1; }));
  EXPECT_TRUE(logind_->isHeld(0));
  EXPECT_TRUE(f.history->powerEventsSaved.empty());
  main.runAll();
  ASSERT_EQ(f.history->powerEventsSaved.size(), 1u);
  EXPECT_EQ(f.network.last()->kind, NetworkKind::asleep);
  EXPECT_TRUE(ombrelith::testing::eventually([&] { return !logind_->isHeld(0); }));

  logind_->prepareForSleep(false);
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return main.waiting() == 1; }));
  main.runAll();
  ASSERT_EQ(f.history->powerEventsSaved.size(), 2u);
  EXPECT_EQ(f.history->powerEventsSaved[1].kind, PowerEvent::Kind::wake);
  EXPECT_TRUE(ombrelith::testing::eventually([&] { return logind_->isHeld(1); }));

  // A sleep task the main thread never runs still lets the lock go.
  logind_->prepareForSleep(true);
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return main.waiting() == 1; }));
  watchers.stop();
  // The lock went into the waiting task at the sleep signal, so destroying that task is what
  // closes lock 1.
  main.dropAll();
  EXPECT_TRUE(ombrelith::testing::eventually([&] { return !logind_->isHeld(1); }));
}

TEST_F(SleepWatcherTest, AWakeOrTheSessionsUnlockBringsTheScreensBack) {
  PowerFixture f;
  PostedTasks main;
  SystemWatchers watchers;
  SystemWatchers::Setup setup;
  setup.post = main.post();
  setup.power = f.targets();
  int woke = 0;
  setup.screensWoke = [&] {
    // After the wake is recorded.
    EXPECT_EQ(f.history->powerEventsSaved.size(), 2u);
    ++woke;
  };
  setup.sleep = options();
  setup.calendar.resetsProcessZone = false;
  watchers.start(std::move(setup));
  ASSERT_TRUE(watchers.followsSleep());
  EXPECT_TRUE(watchers.sleepWatcher()->followsUnlocks());

  logind_->prepareForSleep(true);
  logind_->prepareForSleep(false);
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return main.waiting() == 2; }));
  main.runAll();
  EXPECT_EQ(woke, 1);

  logind_->lockedHint(true);  // locking brings nothing back
  logind_->lockedHint(false);
  logind_->unlock();
  // Three signals were sent but two tasks are expected: the cleared hint and the Unlock signal
  // each count by themselves, taking woke from 1 to 3.
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return main.waiting() == 2; }));
  main.runAll();
  EXPECT_EQ(woke, 3);
}

TEST(SleepWatcherAbsent, WithoutABusOrLogindThereIsNoWatcherAndOneLogLine) {
  ombrelith::testing::LogCapture log("app", "model");
  SleepWatcher::Options noBus;
  noBus.openBus = [] { return platform::Bus::at("unix:path=/nonexistent/ombrelith/bus"); };
  EXPECT_EQ(SleepWatcher::start([](const PowerEvent&, SleepHold) {}, noBus), nullptr);
  EXPECT_EQ(log.count("Sleep and wake are not followed"), 1u);

  // The skip comes after the first half, so the case without any bus is tested even where
  // dbus-daemon is missing.
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ombrelith::testing::PrivateBus daemon;  // a bus without logind
  ASSERT_TRUE(daemon.isUp());
  SleepWatcher::Options noLogind;
  noLogind.openBus = [address = daemon.address()] { return platform::Bus::at(address); };
  EXPECT_EQ(SleepWatcher::start([](const PowerEvent&, SleepHold) {}, noLogind), nullptr);
  // The capture runs through both halves, so 2 means one more line for this attempt.
  EXPECT_EQ(log.count("Sleep and wake are not followed"), 2u);
}

// Collects changes from the watcher's thread. The handler points back here, so this must outlive
// the watcher, and all() returns a copy so that comparisons run without the mutex.
struct CalendarChanges {
  std::mutex mutex;
  std::vector<CalendarWatcher::Change> seen;
  CalendarWatcher::Handler handler() {
    return [this](CalendarWatcher::Change change) {
      std::lock_guard lock(mutex);
      seen.push_back(change);
    };
  }
  std::vector<CalendarWatcher::Change> all() {
    std::lock_guard lock(mutex);
    return seen;
  }
};

TEST(CalendarWatcher, AReplacedZoneFileIsAChangeOnlyWhenItSaysSomethingNew) {
  ombrelith::testing::TestFolder folder;
  std::filesystem::create_symlink("/usr/share/zoneinfo/Europe/Berlin", folder / "localtime");
  CalendarChanges changes;
  CalendarWatcher::Options options;
  options.zoneFile = folder / "localtime";
  options.resetsProcessZone = false;
  // Puts the next midnight a full day away, so no day change mixes with the zone changes counted
  // here.
  options.nextDay = [](core::Date now) { return now + std::chrono::hours(24); };
  auto watcher = CalendarWatcher::start(changes.handler(), options);
  ASSERT_NE(watcher, nullptr);

  // As timedatectl does it: a new link beside, renamed over the old one.
  std::filesystem::create_symlink("/usr/share/zoneinfo/Asia/Tokyo", folder / ".localtime.new");
  std::filesystem::rename(folder / ".localtime.new", folder / "localtime");
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return changes.all().size() == 1; }));
  EXPECT_EQ(changes.all()[0], CalendarWatcher::Change::timeZone);

  // The same zone again, and another file of the folder: nothing new.
  std::filesystem::create_symlink("/usr/share/zoneinfo/Asia/Tokyo", folder / ".localtime.new");
  std::filesystem::rename(folder / ".localtime.new", folder / "localtime");
  // There is no wait after these steps. A change wrongly reported for them would show up as an
  // extra entry in the counts below.
  folder.write("adjtime", "0.0 0 0.0\n");
  // A copied zone file, then the copy rewritten in place: each a change.
  folder.write(".localtime.new", "TZif2 pretend zone");
  std::filesystem::rename(folder / ".localtime.new", folder / "localtime");
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return changes.all().size() == 2; }));
  folder.write("localtime", "TZif2 another pretend zone");
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return changes.all().size() == 3; }));
  // Leaves time for a late fourth change to arrive before the list is compared.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(changes.all(), std::vector<CalendarWatcher::Change>(3, CalendarWatcher::Change::timeZone));
}

TEST(SystemWatchers, WithoutABusTheCalendarStillReachesTheMainThread) {
  ombrelith::testing::TestFolder folder;
  folder.write("localtime", "TZif2 pretend zone");
  PostedTasks main;
  // A plain int is enough, because the callback runs inside runAll on the test's own thread.
  int reloads = 0;
  SystemWatchers watchers;
  SystemWatchers::Setup setup;
  setup.post = main.post();
  setup.calendarChanged = [&] { ++reloads; };
  setup.sleep.openBus = [] { return platform::Bus::at("unix:path=/nonexistent/ombrelith/bus"); };
  setup.calendar.zoneFile = folder / "localtime";
  setup.calendar.resetsProcessZone = false;
  watchers.start(std::move(setup));
  EXPECT_FALSE(watchers.followsSleep());
  ASSERT_TRUE(watchers.followsCalendar());

  folder.write("localtime", "TZif2 another pretend zone");
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return main.waiting() == 1; }));
  EXPECT_EQ(reloads, 0);  // not on the watcher's thread
  main.runAll();
  EXPECT_EQ(reloads, 1);
}

TEST(CalendarWatcher, MidnightIsADayChangeAndTheTimerIsSetAgain) {
  ombrelith::testing::TestFolder folder;
  folder.write("localtime", "TZif2 pretend zone");
  CalendarChanges changes;
  // Atomic because the watcher may ask for the next day from its own thread.
  std::atomic<int> asked{0};
  CalendarWatcher::Options options;
  options.zoneFile = folder / "localtime";
  options.resetsProcessZone = false;
  // The first two days are short.
  options.nextDay = [&](core::Date now) -> core::Date {
    // The first two answers lie 0.3 seconds ahead and the third a day ahead, so two day changes
    // come within about 0.6 seconds and then none. The second can only come if the timer was set
    // again after the first.
    return ++asked <= 2 ? now + std::chrono::duration<double>(0.3) : now + std::chrono::hours(24);
  };
  auto watcher = CalendarWatcher::start(changes.handler(), options);
  ASSERT_NE(watcher, nullptr);
  ASSERT_TRUE(ombrelith::testing::eventually([&] { return changes.all().size() == 2; }));
  // Longer than one short day, so a third day change from a wrongly repeated timer would be
  // caught.
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(changes.all(),
            (std::vector<CalendarWatcher::Change>{CalendarWatcher::Change::day, CalendarWatcher::Change::day}));
}

}  // namespace system_watchers_tests
}  // namespace ombrelith::recorders
