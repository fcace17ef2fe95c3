/*
 * Reads from the history store what one day's story needs, hands it to DayStory::events, then adds
 * what the events don't carry: the apps behind busy stretches and slowdowns, the active time and
 * the agent time. The store must at least be a DailyHistoryStore; other kinds of history are found
 * by cast, and a store that lacks one leaves that part empty. Failed reads are treated the same
 * way, so a partly readable history still gives a story.
 */
#include "Core/Analyses/DayStoryReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/Analyses/DayStory.h"
#include "Core/Analyses/HistoryNote.h"
#include "Core/Developer/AgentHistoryStore.h"
#include "Core/Developer/AgentWeek.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Network/NetworkHistory.h"
#include "Core/Privacy/SensorChanges.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Stores.h"
#include "Core/Rules/AlertState.h"

namespace ombrelith::core {

namespace {

// A failed read counts as nothing.
template <class T>
T readOrEmpty(std::expected<T, StoreError> result) {
  return result ? std::move(*result) : T{};
}

double storyBucket(const std::vector<SeriesPoint>& cpu) {
  double smallest = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < cpu.size(); ++i) {
    // Repeated or backward times are ignored. Points at 0, 300, 300 and 900 have steps of 300, 0
    // and 600, so the bucket is 300; fewer than two points give the default.
    const double step = referenceSeconds(cpu[i].at) - referenceSeconds(cpu[i - 1].at);
    if (step > 0) smallest = std::min(smallest, step);
  }
  return std::isfinite(smallest) ? smallest : DayStoryReader::defaultBucket;
}

}  // namespace

DayStoryResult DayStoryReader::read(Date day, Date now, HistoryStore& history, bool hasBattery,
                                    AlertStateStore* alertStore, const std::vector<CrashReport>& crashes,
                                    const LocalCalendar& calendar) {
  const Date start = calendar.startOfDay(day);
  Date end = calendar.addingDays(start, 1);
  if (!(end > start)) end = now;
  // The current day is cut at now. For a day that has not begun, upper is no later than start and
  // the result is empty.
  const Date upper = now < end ? now : end;

  auto* daily = dynamic_cast<DailyHistoryStore*>(&history);
  if (!daily || !(upper > start)) return {};

  auto series = [&](Metric metric) { return readOrEmpty(daily->series(metric, std::nullopt, start, upper)); };
  auto cpu = series(Metric::cpu);
  // The bucket has to be taken from cpu before the points are moved into the inputs.
  DayStoryInputs inputs(DateInterval{start, upper}, storyBucket(cpu));
  inputs.cpu = std::move(cpu);
  inputs.memoryPressure = series(Metric::memoryPressure);
  inputs.thermal = series(Metric::thermalPressure);
  inputs.netIn = series(Metric::netIn);
  if (hasBattery) {
    inputs.onBattery = series(Metric::onBattery);
    inputs.batteryLevel = series(Metric::batteryLevel);
  }

  // Power events from whole days counted back from `now` (the argument, not
  // the store's own present), so a past day reads the same whenever it is
  // read.
  if (auto* power = dynamic_cast<PowerEventStore*>(&history)) {
    const double elapsed = std::max(0.0, referenceSeconds(now) - referenceSeconds(start));
    // One more than the whole days elapsed, so the read begins before start. If start was 39 hours
    // ago, floor(1.625) + 1 = 2 days, or 48 hours; DayStory::events then drops what falls before
    // the day.
    const double days = std::floor(std::min(elapsed, 1e12) / 86'400) + 1;
    inputs.power = readOrEmpty(power->powerEvents(dateFromReference(referenceSeconds(now) - days * 86'400), upper));
  }
  // The alerts of this day, however many fired since.
  if (alertStore) inputs.alerts = readOrEmpty(alertStore->alerts(start, upper));
  inputs.crashes = crashes;
  if (auto* agents = dynamic_cast<AgentHistoryStore*>(&history))
    inputs.agents = readOrEmpty(agents->agentUsage(start, upper));
  if (auto* network = dynamic_cast<NetworkHistoryStore*>(&history))
    inputs.networkChanges = readOrEmpty(network->changes(start, upper));
  if (auto* notes = dynamic_cast<NoteStore*>(&history)) inputs.notes = readOrEmpty(notes->notes(start, upper));
  if (auto* sensors = dynamic_cast<SensorHistoryStore*>(&history))
    inputs.sensorChanges = readOrEmpty(sensors->changes(start, upper));

  DayStoryResult result;
  result.events = DayStory::events(inputs, calendar);
  for (const auto& event : result.events) {
    const auto metric = event.appMetric();
    if (!metric || !event.end) continue;
    // Keyed by the event's id, which is how englishLines finds the names again. System entries are
    // removed after the limit has been applied, so fewer than appsPerEvent names may remain, or
    // none.
    auto& named = result.apps[event.id()];
    for (auto& total : readOrEmpty(daily->topApps(*metric, event.start, *event.end, appsPerEvent)))
      if (total.app.kind != AppIdentity::Kind::system) named.push_back(std::move(total.app));
  }
  if (auto* focus = dynamic_cast<FocusStore*>(&history))
    result.activeSeconds = readOrEmpty(focus->totalTime(start, upper));
  // One interval is asked for, so the first entry, if there is one, belongs to this day.
  const auto agentDays = AgentWeek::byDay(inputs.agents, {DateInterval{start, std::max(start, upper)}});
  if (!agentDays.empty()) result.agentSeconds = agentDays.front().seconds;
  return result;
}

}  // namespace ombrelith::core
