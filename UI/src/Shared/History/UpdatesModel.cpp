/*
 * Loads comparisons of resource use before and after software updates, and keeps them for the
 * interface. refresh() decides whether a load is due and hands read() to the runner; the outcome
 * is posted back to the application's thread, where apply() stores it and finish() calls those who
 * waited. read() gets what it needs as arguments and touches no member of the model, so it can run
 * on another thread. The members are left to refresh() and the posted call, and loading_ keeps a
 * second load from starting beside the first.
 */
#include "UI/Shared/History/UpdatesModel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <chrono>

#include "Core/Devices/SoftwareUpdates.h"
#include "Core/Records/HistoryStores.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

core::Date updatesBefore(core::Date date, double seconds) {
  return core::dateFromReference(core::referenceSeconds(date) - seconds);
}

// A list that could not be read comes back empty, so callers treat a failed read like a period
// without apps.
std::vector<core::AppTotal> updatesTopApps(core::DailyHistoryStore& daily, core::Metric metric, core::Date from,
                                        core::Date to, int limit) {
  auto list = daily.topApps(metric, from, to, limit);
  return list ? std::move(*list) : std::vector<core::AppTotal>{};
}

}  // namespace

// An update without an app concerns the system and is answered from whole-system daily values; an
// app's figures are picked out of each day's top list. Both ways keep what they read for the next
// update.
core::UpdateComparison::Daily UpdatesModel::DayReader::daily(const std::optional<core::AppIdentity>& app,
                                                             const core::DateInterval& span,
                                                             const core::LocalCalendar& calendar) {
  core::UpdateComparison::Daily result;
  if (!app) {
    if (!system) {
      system.emplace();
      for (const auto metric : core::UpdateComparison::metrics) {
        // Read once over systemDays, then cut to the span of each system update below. A failed
        // read is kept as an empty series and is not tried again by this reader.
        auto values = store.dailyValues(metric, systemDays);
        (*system)[metric] = values ? std::move(*values) : std::vector<core::DayValue>{};
      }
    }
    for (const auto& [metric, values] : *system) {
      auto& kept = result[metric];
      for (const auto& value : values)
        if (value.day >= span.start && value.day <= span.end) kept.push_back(value);
    }
    return result;
  }
  // Days are stepped by the calendar rather than by 86,400 seconds, since a local day lasts 23 or
  // 25 hours when the clocks change.
  for (core::Date day = calendar.startOfDay(span.start); day < span.end;) {
    const core::Date next = calendar.addingDays(day, 1);
    if (!(next > day)) break;  // the calendar cannot move on
    for (const auto metric : core::UpdateComparison::metrics) {
      auto& cached = apps[day];
      auto found = cached.find(metric);
      // Kept by day and metric, not by app: two apps updated in the same week share these lists,
      // so a second app costs no new query for the days already read.
      if (found == cached.end()) found = cached.emplace(metric, updatesTopApps(store, metric, day, next, dayLimit)).first;
      // An app missing from the day's first dayLimit entries gets no value for that day, which is
      // not the same as a value of zero.
      for (const auto& entry : found->second)
        if (entry.app.id == app->id) {
          result[metric].push_back({day, entry.value, entry.value});
          break;
        }
    }
    day = next;
  }
  return result;
}

// The lower number sorts first: heavier updates, then other notable ones, then the rest.
int UpdatesModel::orderGroup(const core::UpdateImpact& impact) {
  if (impact.isHeavier()) return 0;
  return impact.notable() ? 1 : 2;
}

UpdatesModel::Loaded UpdatesModel::read(core::DailyHistoryStore& daily, core::SoftwareUpdateSource* source,
                                        core::Date now, const core::LocalCalendar& calendar) {
  const core::Date since = updatesBefore(now, lookBack);
  // CPU leaders first, then the memory ones; apps only, each identity once.
  std::vector<core::AppIdentity> candidates;
  for (const auto metric : {core::Metric::cpu, core::Metric::memory})
    for (const auto& entry : updatesTopApps(daily, metric, since, now, candidateLimit))
      if (entry.app.kind == core::AppIdentity::Kind::app &&
          std::find(candidates.begin(), candidates.end(), entry.app) == candidates.end())
        candidates.push_back(entry.app);
  // The source is asked only about the candidates gathered above; without a source there are no
  // updates and both lists stay empty.
  const auto updates = source ? source->installedUpdates(candidates, since) : std::vector<core::InstalledUpdate>{};
  const auto first = daily.firstRecorded();
  // A failed read and a history without records both end as no first day.
  const std::optional<core::Date> firstRecorded = first ? *first : std::nullopt;

  // One reader serves the whole loop, because its caches only save queries while it lives.
  DayReader reader{daily, {}, std::nullopt};
  Loaded loaded;
  for (const auto& update : updates) {
    const auto span = core::UpdateComparison::span(update, now, calendar);
    const auto figures = reader.daily(update.app, span, calendar);
    // An update ends in one of three ways: with an impact; as waiting, if a comparison may still
    // come and there were at least minimumDays days of use before it; or left out.
    if (auto impact = core::UpdateComparison::impact(update, figures, now, calendar)) {
      loaded.impacts.push_back(std::move(*impact));
    } else if (core::UpdateComparison::mayCompare(update, firstRecorded, now, calendar) &&
               core::UpdateComparison::daysUsedBefore(update, figures, calendar) >= core::UpdateComparison::minimumDays) {
      loaded.waiting.push_back(update);
    }
  }
  // The group decides before the date: a heavier update from ten days ago comes before a merely
  // notable one from yesterday. Within a group the newest is first, and equal dates keep the
  // source's order.
  std::stable_sort(loaded.impacts.begin(), loaded.impacts.end(),
                   [](const core::UpdateImpact& a, const core::UpdateImpact& b) {
                     const int ga = orderGroup(a), gb = orderGroup(b);
                     if (ga != gb) return ga < gb;
                     return a.update.installedAt > b.update.installedAt;
                   });
  return loaded;
}

UpdatesModel::UpdatesModel() : calendar_(core::LocalCalendar::current()) {}

std::vector<core::UpdateImpact> UpdatesModel::notableImpacts() const {
  std::vector<core::UpdateImpact> heavier;
  for (const auto& impact : impacts_)
    if (impact.isHeavier()) heavier.push_back(impact);
  return heavier;
}

// Calls done at once when nothing needs loading, otherwise after the load's result is applied. If
// the model is destroyed first, done is not called. The services are held by reference while a
// call waits, so they must outlive that wait.
void UpdatesModel::refresh(PageServices& services, core::Date now, std::function<void()> done) {
  if (loading_) {
    // The running load may have read an older generation: once it ends,
    // the rule is applied again (which waits no further for itself).
    QPointer<UpdatesModel> self(this);
    waiters_.push_back([self, &services, now, done = std::move(done)]() mutable {
      if (!self) return;
      self->refresh(services, now, std::move(done));
    });
    return;
  }
  // Figures are reused only if the generation is the same and fewer than reloadAfter seconds have
  // passed; new history forces a load however recent the last one was.
  const auto generation = services.historyGeneration();
  // A clock that went back counts as fresh.
  if (loadedAt_ && core::referenceSeconds(now) - core::referenceSeconds(*loadedAt_) < reloadAfter &&
      loadedGeneration == generation) {
    if (done) done();
    return;
  }
  auto history = services.history();
  auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(history);
  if (!daily) {
    // Another store may have left its figures: they no longer hold. The
    // next refresh tries again.
    apply(Loaded{});
    if (done) done();
    return;
  }
  // Set only once a daily store is found, which is why the early return above leaves the next
  // refresh free to try again.
  loadedAt_ = now;
  loadedGeneration = generation;
  loading_ = true;
  if (done) waiters_.push_back(std::move(done));
  QPointer<UpdatesModel> self(this);
  // The work holds the store itself, so the store lives until the read is over. The guarded
  // pointer is only carried along here and is not looked into until the posted call runs.
  auto work = [self, daily, source = services.sources().softwareUpdates, now, calendar = calendar_]() mutable {
    auto loaded = read(*daily, source.get(), now, calendar);
    // Posted to the application object, since the model may be gone by then; self is checked on
    // arrival. Being queued, it runs after refresh() has returned even when the work was done in
    // place.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, loaded = std::move(loaded)]() mutable {
          if (!self) return;
          // The order matters: with loading_ still set, a waiter calling refresh() would queue
          // itself again, and a waiter called before apply() would see the old figures.
          self->loading_ = false;
          self->apply(std::move(loaded));
          self->finish();
        },
        Qt::QueuedConnection);
  };
  if (services.runner())
    services.runner()(std::move(work));
  else
    work();
}

// Sends changed() at most once, even if both lists differ, and not at all when a reload brings
// equal figures.
void UpdatesModel::apply(std::optional<Loaded> loaded) {
  bool changedAny = false;
  if (loaded && loaded->impacts != impacts_) {
    impacts_ = std::move(loaded->impacts);
    changedAny = true;
  }
  if (loaded && loaded->waiting != waiting_) {
    waiting_ = std::move(loaded->waiting);
    changedAny = true;
  }
  // The first result is announced even when empty, so listeners can tell "nothing found" from "not
  // loaded yet".
  if (!isLoaded_) {
    isLoaded_ = true;
    changedAny = true;
  }
  if (changedAny) emit changed();
}

void UpdatesModel::finish() {
  // Taken out before the loop because a waiter may call refresh(), which can add to waiters_;
  // growing the vector while it is walked would break the iteration.
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (auto& waiter : waiters) waiter();
}

}  // namespace ombrelith::ui
