#pragma once

// Which apps sent desktop notifications, seen as they are sent. Every
// notification is an org.freedesktop.Notifications.Notify call on the
// session bus, and a connection that becomes a monitor of the bus is shown a
// copy of each call. The system keeps no record of them, so nothing sent
// before the monitor started is known. Only the time and the sender of each
// call are kept, never what it said, and only for two days.
//
// The monitor reads on a thread of its own; its record is read from any
// thread.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/UniqueFd.h"

struct sd_bus_message;

namespace ombrelith::platform {

struct SentNotification {
  core::Date at;
  std::string sender;  // the desktop id, or "other:" and the app's own name
  friend bool operator==(const SentNotification&, const SentNotification&) = default;
};

class NotificationMonitor {
 public:
  static constexpr double keptSeconds = 172'800;
  static constexpr std::size_t keptLimit = 20'000;
  using Clock = std::function<core::Date()>;

  // Watches the bus at `address` ("unix:path=..."; the session bus when
  // empty). None when there is no such bus or it refuses to be monitored.
  static std::shared_ptr<NotificationMonitor> start(const std::string& address = {}, Clock clock = {});
  // The one monitor of the session bus, started by the first call and kept
  // for the life of the program; none when the session bus cannot be
  // monitored (asked once).
  static std::shared_ptr<NotificationMonitor> session();

  NotificationMonitor(const NotificationMonitor&) = delete;
  NotificationMonitor& operator=(const NotificationMonitor&) = delete;
  ~NotificationMonitor();

  // The notifications sent from `from` up to, not including, `to`, oldest
  // first; none once the connection to the bus was lost (what was seen
  // until then can no longer be told from a quiet bus).
  std::optional<std::vector<SentNotification>> between(core::Date from, core::Date to) const;

  // Who sent a Notify call: its "desktop-entry" hint, else "other:" and the
  // application name it gave. None for a call that replaces an earlier
  // notification (an update, which counts as no new one) and for a call that
  // names neither.
  static std::optional<std::string> sender(std::string_view appName, std::uint32_t replacesID,
                                           const std::optional<std::string>& desktopEntry);
  // The sender of a Notify call, read from the call's arguments as they
  // stand (the app's name, the replaced id, the hints; the texts are skipped
  // unread); none as above, and none for arguments of another shape.
  static std::optional<std::string> senderOf(sd_bus_message* notifyCall);

  struct Connection;

 private:
  NotificationMonitor(std::unique_ptr<Connection> connection, Clock clock);
  void run();
  void record(std::string sender);

  std::unique_ptr<Connection> connection_;
  Clock clock_;
  core::UniqueFd stop_;
  mutable std::mutex mutex_;
  std::deque<SentNotification> sent_;
  bool lost_ = false;
  std::thread thread_;
};

}  // namespace ombrelith::platform
