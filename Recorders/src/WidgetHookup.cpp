/*
 * Supplies the widget with its files and with today's story. The feed opens first, because the
 * control file's place is worked out from the feed's. After that, update() runs per snapshot and
 * takes its time from it. It turns away calls that come too soon, gathers crashes, battery and
 * alerts through the sources, has the day story read from the history and hands the result to the
 * feed.
 */
#include "Recorders/WidgetHookup.h"

#include <utility>

#include "Core/Analyses/DayStoryReader.h"
#include "Readouts/WidgetSnapshot.h"

namespace ombrelith::recorders {

std::unique_ptr<readouts::WidgetFeed> openWidgetFeed(core::EnvironmentLookup env) {
  const auto file = readouts::WidgetFeed::fileURL(std::string(widgetGroupTeamID),
                                                  readouts::WidgetFeed::groupContainerLookup(std::move(env)));
  // Without a file there is no feed, so callers must expect null.
  if (!file) return nullptr;
  return std::make_unique<readouts::WidgetFeed>(*file, readouts::WidgetPublishPolicy::standard(), [] {});
}

std::unique_ptr<readouts::ControlPublisher> openControlPublisher(const readouts::WidgetFeed& feed) {
  return std::make_unique<readouts::ControlPublisher>(readouts::ControlState::fileURL(feed.fileURL()), [] {});
}

TodayWidgetUpdater::TodayWidgetUpdater(readouts::WidgetFeed& feed, Sources sources,
                                       std::optional<core::LocalCalendar> calendar)
    : feed_(feed), sources_(std::move(sources)), calendar_(std::move(calendar)) {}

bool TodayWidgetUpdater::update(const core::Snapshot& snapshot, core::HistoryStore& history) {
  const core::Date now = snapshot.at;
  const auto calendar = calendar_ ? *calendar_ : core::LocalCalendar::current();
  if (lastRead_) {
    const double since = core::referenceSeconds(now) - core::referenceSeconds(*lastRead_);
    // A clock set back, a quarter hour gone or a new day all refresh.
    if (since >= 0 && since < refreshInterval && calendar.startOfDay(*lastRead_) == calendar.startOfDay(now))
      return false;
  }
  // Before reading, so a slow read is not started twice.
  lastRead_ = now;
  const core::Date dayStart = calendar.startOfDay(now);
  // Either callback may be unset: no crash source counts as no crashes, and no battery source as
  // no battery.
  const auto crashes = sources_.crashes ? sources_.crashes(dayStart) : std::vector<core::CrashReport>{};
  const bool hasBattery = sources_.hasBattery && sources_.hasBattery();
  const auto story = core::DayStoryReader::read(now, now, history, hasBattery, sources_.alerts, crashes, calendar);
  feed_.updateToday(readouts::WidgetSnapshot::Today::fromDayStory(story, dayStart));
  return true;
}

}  // namespace ombrelith::recorders
