/*
 * Caches when each entry's executable was last busy, so quietForTwoWeeks() can answer without
 * touching the history store. update() reads every entry again once the last full read is too old,
 * and otherwise just the keys it has not read yet. Its result is the number of entries read.
 */
#include "UI/Pages/Projects/BusyTimes.h"

#include "Core/Developer/LocalDatabaseRules.h"
#include "Core/Records/AppIdentity.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Metric.h"

namespace ombrelith::ui {

namespace {

core::Date busyAgo(core::Date now, double seconds) { return now - core::ReferenceClock::duration(seconds); }

}  // namespace

int BusyTimes::update(const std::vector<Entry>& entries, core::DailyHistoryStore& store, core::Date now) {
  // A clock set back puts now before readAt; without the last test the cache would look fresh
  // until the clock caught up.
  const bool full = !readAt || (now - *readAt).count() >= fullReadSeconds || now < *readAt;
  std::vector<const Entry*> due;
  if (full) {
    auto first = store.firstRecorded();
    historySince = first ? *first : std::nullopt;
    read.clear();
    readAt = now;
    for (const auto& entry : entries) due.push_back(&entry);
  } else {
    for (const auto& entry : entries)
      if (!read.contains(entry.key)) due.push_back(&entry);
  }
  if (due.empty()) return 0;
  // A full read starts empty, so names no longer among the entries drop out; a partial read keeps
  // the earlier times.
  std::map<std::string, core::Date> busy = full ? std::map<std::string, core::Date>{} : lastBusy;
  for (const auto* entry : due) {
    auto points = store.series(core::Metric::cpu, core::AppIdentity::other(entry->executableName).id,
                               busyAgo(now, windowSeconds), now);
    // A failed query counts as never busy in the window.
    const auto last = core::LocalDatabaseRules::lastBusy(points ? *points : std::vector<core::SeriesPoint>{});
    if (last)
      busy[entry->name] = *last;
    else
      busy.erase(entry->name);
    read.insert(entry->key);
  }
  lastBusy = std::move(busy);
  return static_cast<int>(due.size());
}

bool BusyTimes::quietForTwoWeeks(const std::string& name, core::Date now) const {
  // With under two weeks of recorded history, a missing busy time proves nothing, so the answer is
  // no.
  if (!historySince || (now - *historySince).count() < twoWeeksSeconds) return false;
  const auto found = lastBusy.find(name);
  return found == lastBusy.end() || (now - found->second).count() >= twoWeeksSeconds;
}

}  // namespace ombrelith::ui
