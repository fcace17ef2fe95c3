/*
 * Follows logind's announcements of sleep and wake on a thread of its own and passes each to the
 * handler as a power event. While awake, the watcher tries to hold a delay lock, which makes
 * logind wait a short while before sleeping. The lock goes to the handler with the sleep event,
 * and a new one is taken on waking. start() finishes its own bus calls before the thread begins,
 * and run() then has the bus to itself until the destructor stops it. Session unlocks are followed
 * as an extra when asked for.
 */
#include "Recorders/SleepWatcher.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"

namespace ombrelith::recorders {

namespace {

using namespace std::chrono_literals;

auto sleepWatchLog() { return core::logger("app", "model"); }

}  // namespace

// The descriptor is shared, so copies of a hold refer to one lock. Without a descriptor the hold
// is simply empty.
SleepHold::SleepHold(core::UniqueFd lock) : lock_(lock ? std::make_shared<core::UniqueFd>(std::move(lock)) : nullptr) {}

std::unique_ptr<SleepWatcher> SleepWatcher::start(Handler handler, Options options) {
  auto bus = options.openBus();
  if (!bus) {
    sleepWatchLog()->info("Sleep and wake are not followed: {}", bus.error().describe());
    return nullptr;
  }
  auto present = bus->hasOwner(logindName);
  if (!present || !*present) {
    sleepWatchLog()->info("Sleep and wake are not followed: {}",
                          present ? std::string(logindName) + " is not on the system bus" : present.error().describe());
    return nullptr;
  }
  // The watcher must exist before subscribing, because the callback keeps its address and the
  // subscription is made on the bus it owns.
  std::unique_ptr<SleepWatcher> watcher(new SleepWatcher(std::move(*bus), std::move(handler), std::move(options)));
  auto subscription =
      watcher->bus_.subscribe({logindName, logindPath, managerInterface, "PrepareForSleep"},
                              [raw = watcher.get()](const platform::BusSignal& s) {
                                // A signal without a boolean as its first argument says nothing
                                // about sleep and is passed over.
                                if (auto sleeping = s.arguments.empty() ? std::nullopt : s.arguments.front().boolean())
                                  raw->prepareForSleep(*sleeping);
                              });
  if (!subscription) {
    sleepWatchLog()->info("Sleep and wake are not followed: {}", subscription.error().describe());
    return nullptr;
  }
  watcher->subscription_ = std::move(*subscription);
  // If this fails, sleep and wake are still followed.
  if (watcher->options_.unlocked) watcher->followUnlocks();
  watcher->stop_ = core::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!watcher->stop_) {
    sleepWatchLog()->info("Sleep and wake are not followed: no event descriptor (errno {})", errno);
    return nullptr;
  }
  watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
  return watcher;
}

SleepWatcher::SleepWatcher(platform::Bus bus, Handler handler, Options options)
    : bus_(std::move(bus)), handler_(std::move(handler)), options_(std::move(options)) {}

// After an early return in start() no thread was started and there is nothing to wake. The handler
// must not destroy the watcher, as that would join the thread from itself.
SleepWatcher::~SleepWatcher() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }
}

void SleepWatcher::followUnlocks() {
  auto session =
      bus_.call({logindName, logindPath, managerInterface, "GetSessionByPID", {std::uint32_t(options_.pid)}, 5s, "o"});
  const std::string* path = session ? session->front().text() : nullptr;
  if (!path) {
    sleepWatchLog()->info("Session unlocks are not followed: {}",
                          session ? "logind named no session" : session.error().describe());
    return;
  }
  // Only this watcher's thread dispatches, and the subscriptions go before
  // the watcher does.
  auto unlocked = [raw = this] { raw->options_.unlocked(); };
  // Screen lockers report the unlock through the session's LockedHint.
  auto hint =
      bus_.subscribe({logindName, *path, "org.freedesktop.DBus.Properties", "PropertiesChanged", sessionInterface},
                     [unlocked](const platform::BusSignal& s) {
                       // The arguments are the interface name, the changed properties and the
                       // names of invalidated ones, so the values are in the second.
                       if (s.arguments.size() < 2) return;
                       const auto changed = platform::busDictionary(s.arguments[1]);
                       const auto found = changed.find("LockedHint");
                       if (found == changed.end()) return;
                       // Only a hint that turned false is an unlock; true means the screen was
                       // locked.
                       if (auto locked = found->second.boolean(); locked && !*locked) unlocked();
                     });
  // One unlock can arrive both as this signal and as a changed hint, so the callback has to bear
  // being called twice.
  auto request = bus_.subscribe({logindName, *path, sessionInterface, "Unlock"},
                                [unlocked](const platform::BusSignal&) { unlocked(); });
  if (!hint || !request) {
    sleepWatchLog()->info("Session unlocks are not followed: {}", (!hint ? hint.error() : request.error()).describe());
    return;
  }
  unlockSubscriptions_.push_back(std::move(*hint));
  unlockSubscriptions_.push_back(std::move(*request));
}

// "delay" only postpones sleep, and logind goes ahead after its own time limit even if the lock is
// still open. The lock lasts until its descriptor and the copies of it are closed.
void SleepWatcher::takeLock() {
  auto reply = bus_.call({logindName,
                          logindPath,
                          managerInterface,
                          "Inhibit",
                          {"sleep", "Ombrelith", "Recording sleep and wake", "delay"},
                          5s,
                          "h"});
  if (!reply) {
    // Sleep still gets recorded when it can be; only the wait for it is lost.
    if (lockRefused_()) sleepWatchLog()->warn("Sleep lock refused: {}", reply.error().describe());
    return;
  }
  // The reply goes away at the end of this method, so the watcher keeps a duplicate. Duplicating
  // may fail, hence the flag follows what lock_ really holds.
  lock_ = reply->front().descriptor()->duplicate();
  holdsLock_ = static_cast<bool>(lock_);
}

void SleepWatcher::prepareForSleep(bool sleeping) {
  // Read before wakeReason() and the handler, so their running time does not shift the event.
  const core::Date now = options_.clock->now();
  if (sleeping) {
    holdsLock_ = false;
    // Moving the lock out leaves lock_ empty, and that is what makes the next wake take a fresh
    // one.
    handler_(core::PowerEvent{now, core::PowerEvent::Kind::sleep, std::nullopt}, SleepHold(std::move(lock_)));
  } else {
    // A lock still held here means a sleep whose start was missed; the one
    // held stays, else a fresh one for the next sleep.
    if (!lock_) takeLock();
    auto reason = options_.wakeReason ? options_.wakeReason() : std::nullopt;
    handler_(core::PowerEvent{now, core::PowerEvent::Kind::wake, std::move(reason)}, SleepHold());
  }
}

void SleepWatcher::run() {
  core::setCurrentThreadName("app.ombrelith.sleep");
  // Here rather than in start(), so a slow logind never holds up the caller.
  takeLock();
  for (;;) {
    // Dispatching comes before waiting, so signals that arrived during earlier calls are handled
    // without new traffic on the bus.
    if (auto handled = bus_.dispatch(); !handled) {
      sleepWatchLog()->warn("Sleep and wake no longer followed: {}", handled.error().describe());
      return;
    }
    if (auto waited = bus_.wait(stop_.get()); !waited) {
      sleepWatchLog()->warn("Sleep and wake no longer followed: {}", waited.error().describe());
      return;
    }
    std::uint64_t count = 0;
    // The descriptor does not block: the read succeeds only once the destructor has written to it,
    // and otherwise fails at once and the loop goes on.
    if (::read(stop_.get(), &count, sizeof count) == static_cast<ssize_t>(sizeof count)) return;
  }
}

}  // namespace ombrelith::recorders
