/*
 * Watches the session bus for Notify calls and remembers when each sender posted, so that callers
 * can ask about a span of time. start connects, turns the connection into a monitor and launches a
 * thread; there run passes each call through senderOf to record. The history and the lost flag are
 * shared between that thread and callers of between, guarded by the mutex. Destruction signals an
 * eventfd that wakes the thread, then joins it.
 */
#include "Platform/NotificationMonitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Core/Foundation/Log.h"

namespace ombrelith::platform {

namespace {

constexpr const char* notificationsInterface = "org.freedesktop.Notifications";

std::shared_ptr<spdlog::logger> monitorLog() { return core::logger("platform", "notifications"); }

// The session bus's address: $DBUS_SESSION_BUS_ADDRESS, else the socket in
// the user's runtime folder; empty when neither is known.
std::string sessionAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return address;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    return std::string("unix:path=") + runtime + "/bus";
  return {};
}

// Reads the "desktop-entry" hint of a Notify call's hints and skips the
// rest; the message stands at the dictionary. False when the message is
// malformed.
bool readDesktopEntry(sd_bus_message* message, std::optional<std::string>& entry) {
  // The read position moves through the message in order, so each entry's variant must be read or
  // skipped before its container can be left.
  if (sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}") < 0) return false;
  for (;;) {
    int r = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv");
    if (r < 0) return false;
    if (r == 0) break;
    const char* key = nullptr;
    if (sd_bus_message_read(message, "s", &key) < 0) return false;
    bool read = false;
    if (key && std::string_view(key) == "desktop-entry") {
      const char* contents = nullptr;
      // Looking at the type first lets a desktop-entry hint that is not a string be skipped like
      // the others instead of failing the message.
      if (sd_bus_message_peek_type(message, nullptr, &contents) >= 0 && contents && std::string_view(contents) == "s") {
        const char* value = nullptr;
        if (sd_bus_message_read(message, "v", "s", &value) < 0) return false;
        // The assignment copies the text, since value points into the message.
        if (value && *value) entry = value;
        read = true;
      }
    }
    if (!read && sd_bus_message_skip(message, "v") < 0) return false;
    if (sd_bus_message_exit_container(message) < 0) return false;
  }
  return sd_bus_message_exit_container(message) >= 0;
}

}  // namespace

// Owns the bus, so each early return in start also closes it.
struct NotificationMonitor::Connection {
  sd_bus* bus = nullptr;
  ~Connection() {
    if (bus) sd_bus_flush_close_unref(bus);
  }
};

std::optional<std::string> NotificationMonitor::sender(std::string_view appName, std::uint32_t replacesID,
                                                       const std::optional<std::string>& desktopEntry) {
  // A nonzero ID updates a notification already posted, so it is not counted as another one.
  if (replacesID != 0) return std::nullopt;
  if (desktopEntry && !desktopEntry->empty()) return *desktopEntry;
  if (appName.empty()) return std::nullopt;
  // The prefix keeps plain names apart from desktop entries: the name Chat without an entry gives
  // other:Chat, while an entry named Chat gives Chat.
  return "other:" + std::string(appName);
}

// The reads must follow the argument order of Notify: five basic values, the actions, then the
// hints. The && chain stops at the first failure, and the expiry time after the hints is left
// unread.
std::optional<std::string> NotificationMonitor::senderOf(sd_bus_message* notifyCall) {
  const char* appName = nullptr;
  std::uint32_t replacesID = 0;
  const char *icon = nullptr, *summary = nullptr, *body = nullptr;
  std::optional<std::string> desktopEntry;
  // Only the app's name and the hints are looked at; the summary and body
  // are skipped unread into anything kept.
  const bool readable = sd_bus_message_read(notifyCall, "susss", &appName, &replacesID, &icon, &summary, &body) >= 0 &&
                        sd_bus_message_skip(notifyCall, "as") >= 0 && readDesktopEntry(notifyCall, desktopEntry);
  if (!readable) return std::nullopt;
  return sender(appName ? appName : "", replacesID, desktopEntry);
}

std::shared_ptr<NotificationMonitor> NotificationMonitor::start(const std::string& address, Clock clock) {
  const std::string target = address.empty() ? sessionAddress() : address;
  if (target.empty()) return nullptr;
  auto connection = std::make_unique<Connection>();
  // Each later step runs only while r is not negative, so r ends up holding the first error.
  int r = sd_bus_new(&connection->bus);
  // A monitor answers nothing it is shown, not even an unknown method.
  if (r >= 0) r = sd_bus_set_monitor(connection->bus, 1);
  if (r >= 0) r = sd_bus_set_address(connection->bus, target.c_str());
  // Makes sd_bus_start send the Hello call that a bus expects before other calls.
  if (r >= 0) r = sd_bus_set_bus_client(connection->bus, 1);
  if (r >= 0) r = sd_bus_start(connection->bus);
  if (r < 0) {
    monitorLog()->info("No session bus to watch notifications on: {}", std::strerror(-r));
    return nullptr;
  }
  const std::string rule = std::string("type='method_call',interface='") + notificationsInterface + "',member='Notify'";
  sd_bus_message* call = nullptr;
  r = sd_bus_message_new_method_call(connection->bus, &call, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus.Monitoring", "BecomeMonitor");
  if (r >= 0) r = sd_bus_message_open_container(call, SD_BUS_TYPE_ARRAY, "s");
  if (r >= 0) r = sd_bus_message_append(call, "s", rule.c_str());
  if (r >= 0) r = sd_bus_message_close_container(call);
  if (r >= 0) r = sd_bus_message_append(call, "u", static_cast<std::uint32_t>(0));
  sd_bus_error error = SD_BUS_ERROR_NULL;
  // The timeout is in microseconds, so this waits at most 5 seconds for the bus to answer.
  if (r >= 0) r = sd_bus_call(connection->bus, call, 5'000'000, &error, nullptr);
  // If creating the message failed, call is still null, which sd-bus accepts here.
  sd_bus_message_unref(call);
  if (r < 0) {
    monitorLog()->info("The session bus doesn't let notifications be watched: {}",
                       error.message ? error.message : std::strerror(-r));
    sd_bus_error_free(&error);
    return nullptr;
  }
  sd_bus_error_free(&error);
  if (!clock) clock = [] { return core::ReferenceClock::now(); };
  std::shared_ptr<NotificationMonitor> monitor(new NotificationMonitor(std::move(connection), std::move(clock)));
  // Without the eventfd the destructor could not wake the thread, and its join could wait forever.
  if (!monitor->stop_) return nullptr;
  // The thread holds a plain pointer because a shared one would keep the monitor alive and its
  // destructor from running. The destructor's join keeps the pointer valid for as long as the
  // thread runs.
  monitor->thread_ = std::thread([raw = monitor.get()] { raw->run(); });
  return monitor;
}

std::shared_ptr<NotificationMonitor> NotificationMonitor::session() {
  // The result is kept for the life of the process, including a null one: a failed start is not
  // tried again.
  static const std::shared_ptr<NotificationMonitor> monitor = start();
  return monitor;
}

NotificationMonitor::NotificationMonitor(std::unique_ptr<Connection> connection, Clock clock)
    : connection_(std::move(connection)), clock_(std::move(clock)), stop_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

NotificationMonitor::~NotificationMonitor() {
  if (thread_.joinable()) {
    // Nothing reads the eventfd, so it stays readable, and run notices the stop even if it was
    // busy with a message at the time.
    const std::uint64_t one = 1;
    (void)!::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }
}

void NotificationMonitor::record(std::string sender) {
  const core::Date now = clock_();
  std::lock_guard lock(mutex_);
  sent_.push_back({now, std::move(sender)});
  // Removal works from the front because entries are appended as they arrive, which puts the
  // oldest first.
  const core::Date oldest = now - core::ReferenceClock::duration(keptSeconds);
  while (!sent_.empty() && (sent_.front().at < oldest || sent_.size() > keptLimit)) sent_.pop_front();
}

void NotificationMonitor::run() {
  sd_bus* bus = connection_->bus;
  for (;;) {
    sd_bus_message* message = nullptr;
    const int r = sd_bus_process(bus, &message);
    if (r < 0) {
      monitorLog()->warn("Stopped watching notifications: {}", std::strerror(-r));
      std::lock_guard lock(mutex_);
      // From here on between answers nullopt, even for times recorded before the failure.
      lost_ = true;
      return;
    }
    if (message) {
      if (sd_bus_message_is_method_call(message, notificationsInterface, "Notify") > 0)
        if (auto who = senderOf(message)) record(std::move(*who));
      sd_bus_message_unref(message);
    }
    // Messages already buffered by the library would not make the descriptor readable again, so
    // they are drained before poll. The stop event is looked at after that.
    if (r > 0) continue;  // more may be waiting

    pollfd waiting[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {stop_.get(), POLLIN, 0}};
    std::uint64_t until = 0;
    int timeout = -1;
    // The deadline is an absolute CLOCK_MONOTONIC time in microseconds, with UINT64_MAX meaning
    // none.
    if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      const std::uint64_t nowMicros =
          static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
      // Rounds up so that poll doesn't wake just short of the deadline and spin: 1500 microseconds
      // left gives (1500 + 999) / 1000 = 2 ms. A past deadline gives 0, and the wait is capped at
      // a minute.
      timeout =
          until > nowMicros ? static_cast<int>(std::min<std::uint64_t>((until - nowMicros + 999) / 1000, 60'000)) : 0;
    }
    if (::poll(waiting, 2, timeout) < 0 && errno != EINTR) {
      std::lock_guard lock(mutex_);
      lost_ = true;
      return;
    }
    // After an interrupted poll revents still holds its initial zero, so the loop goes round
    // again.
    if (waiting[1].revents & POLLIN) return;
  }
}

std::optional<std::vector<SentNotification>> NotificationMonitor::between(core::Date from, core::Date to) const {
  std::lock_guard lock(mutex_);
  // Nullopt means the history can't be relied on; an empty list means nothing was recorded in the
  // span.
  if (lost_) return std::nullopt;
  std::vector<SentNotification> found;
  for (const auto& sent : sent_)
    if (sent.at >= from && sent.at < to) found.push_back(sent);
  return found;
}

}  // namespace ombrelith::platform
