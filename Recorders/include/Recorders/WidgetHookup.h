#pragma once

// The app's side of the widget files: opening the widget feed in the shared
// group folder, the publisher of the controls file beside it, and the
// updater that keeps the widget's "today" figures current from the history.
// No widget host runs on this desktop, so the reloads the widget program
// would be asked for do nothing; the files are written all the same for any
// reader of the group folder.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/CrashReport.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Paths.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"
#include "Readouts/ControlLink.h"
#include "Readouts/WidgetFeed.h"

namespace ombrelith::recorders {

// The identifier that names the app's group folder. Builds here are not
// signed by a team, and every group of the user shares one folder
// ($XDG_DATA_HOME/Ombrelith/Group), so a fixed name stands in.
inline constexpr std::string_view widgetGroupTeamID = "Ombrelith";

// The feed in the group folder; nothing when there is no folder to use.
std::unique_ptr<readouts::WidgetFeed> openWidgetFeed(core::EnvironmentLookup env = core::processEnvironment());

// The controls file's publisher beside the feed's file: the file's token
// when it holds one, else a new one.
std::unique_ptr<readouts::ControlPublisher> openControlPublisher(const readouts::WidgetFeed& feed);

// Keeps the widget's today figures current: at most every 900 seconds of
// snapshot time, and at the first snapshot of a new day. One per live
// pipeline with a feed; used on the app's main thread.
class TodayWidgetUpdater {
 public:
  struct Sources {
    std::function<std::vector<core::CrashReport>(core::Date since)> crashes;  // of the installed app versions
    std::function<bool()> hasBattery;
    core::AlertStateStore* alerts = nullptr;  // the alert log; may be absent
  };
  static constexpr double refreshInterval = 900;

  // The feed must outlive the updater. Without a calendar the system's
  // current one is read at each update.
  TodayWidgetUpdater(readouts::WidgetFeed& feed, Sources sources,
                     std::optional<core::LocalCalendar> calendar = std::nullopt);

  // True when the figures were read and written.
  bool update(const core::Snapshot& snapshot, core::HistoryStore& history);

  const std::optional<core::Date>& lastRead() const { return lastRead_; }

 private:
  readouts::WidgetFeed& feed_;
  Sources sources_;
  std::optional<core::LocalCalendar> calendar_;
  std::optional<core::Date> lastRead_;
};

}  // namespace ombrelith::recorders
