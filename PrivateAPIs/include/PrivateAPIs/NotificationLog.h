#pragma once

// Which notifications the notification daemon really delivered in a window,
// and to which app, as the system log records it. The daemon writes a
// delivery record when it starts delivering a notification record (named by
// a uuid) and, later, an outcome line that settles whether it was delivered;
// a notification counts only when both are there.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Privacy/NotificationEvents.h"
#include "PrivateAPIs/LogQuery.h"

namespace ombrelith::privateapis {

struct NotificationLog {
  NotificationLog() = delete;

  // Selects the daemon's delivery records and outcome lines.
  static constexpr std::string_view predicate =
      "subsystem == \"com.apple.unc\" AND category == \"application\" AND process == \"usernoted\" AND "
      "(eventMessage BEGINSWITH \"Delivering <NotificationRecord\" OR eventMessage BEGINSWITH \"actually deliver \")";
  static constexpr double timeoutSeconds = 30;

  // The notifications delivered between the two dates, earliest first; an
  // empty list when there were none. Nothing when the log tool cannot be run
  // (it does not exist on every system), fails or runs past its limit, or
  // when its output is not in the form the parse knows. Blocks for the tool's
  // run: never call it on the interface thread.
  static std::optional<std::vector<core::NotificationEvent>> events(core::Date from, core::Date to,
                                                                    const std::string& tool = std::string(logToolPath));

  // The tool's ndjson output to the delivered notifications, sorted by time
  // (equal times keep the order of their outcome lines). Lines without a
  // text format string, message or parsable time are skipped; a delivery
  // record or outcome line of an unexpected shape, or counts that show the
  // daemon's wording has changed, make the whole answer nothing.
  static std::optional<std::vector<core::NotificationEvent>> parse(std::string_view output);

  struct Delivery {
    std::string app;  // a bundle identifier, or NotificationEvent::website
    std::string uuid;
    friend bool operator==(const Delivery&, const Delivery&) = default;
  };
  // The app and uuid of a delivery record's message, or nothing when the
  // message is not of the expected shape.
  static std::optional<Delivery> delivery(std::string_view message);
};

}  // namespace ombrelith::privateapis
