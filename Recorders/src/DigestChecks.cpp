/*
 * Sends the daily and weekly digests when the scheduler finds them due, and nothing at all while
 * figures are simulated. The daily reader asks for the history and alert log on each call, and
 * gives empty figures if either is absent.
 */
#include "Recorders/DigestChecks.h"

#include <utility>

namespace ombrelith::recorders {
namespace {

alerts::DigestScheduler::ReadDaily digestDailyReader(const DigestChecks::Sources& sources) {
  return [history = sources.history, alertLog = sources.alerts](core::Date now) {
    const auto store = history ? history() : nullptr;
    const auto log = alertLog ? alertLog() : nullptr;
    if (!store || !log) return alerts::DigestScheduler::DailyFigures{};
    return alerts::DigestScheduler::readDaily(*store, *log, now);
  };
}

}  // namespace

// scheduler_ is built from sources_, so sources_ must stay declared before it in the class.
DigestChecks::DigestChecks(core::Preferences& preferences, const core::WallClock& clock, Sources sources,
                           std::optional<core::LocalCalendar> calendar)
    : sources_(std::move(sources)),
      scheduler_(preferences, clock, digestDailyReader(sources_), sources_.readWeekly, sources_.post,
                 std::move(calendar)) {}

DigestChecks::Sent DigestChecks::check() {
  if (sources_.isSimulated && sources_.isSimulated()) return {};
  Sent sent;
  sent.daily = scheduler_.checkDaily();
  sent.weekly = scheduler_.checkWeekly();
  return sent;
}

}  // namespace ombrelith::recorders
