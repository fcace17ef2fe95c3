/*
 * Works out how much space could be freed in a home folder and caches the answer, since measuring
 * means walking folders. compute() fills one figure per category, and total() adds them up. The
 * cache runs compute() through a runner, lets requests that arrive meanwhile share that run, and
 * answers them on the interface thread. A generation number, raised by invalidate(), tells results
 * that are still wanted from those that must be measured again.
 */
#include "UI/Shared/Storage/Reclaimable.h"

#include <QCoreApplication>
#include <QDir>
#include <QThreadPool>
#include <algorithm>

#include "Core/Foundation/Clock.h"
#include "Storage/DeveloperLens.h"
#include "Storage/FolderFinders.h"

namespace ombrelith::ui {

namespace {

// Age in seconds. A date in the future gives a negative age, which never passes the limits used
// below.
double reclaimAge(core::Date then, core::Date now) { return core::referenceSeconds(now) - core::referenceSeconds(then); }

}  // namespace

// Unset categories count as zero. The trash size is not part of this sum, although compute()
// measures it.
std::uint64_t Reclaimable::total() const {
  return messages.value_or(0) + (backups ? backups->bytes : 0) + downloads.value_or(0) + mail.value_or(0) +
         developer.value_or(0) + screenshots.value_or(0);
}

Reclaimable Reclaimable::compute(const std::string& home, core::Date now) {
  constexpr double oneDay = 86'400, thirtyDays = 2'592'000;
  Reclaimable result;
  // Messages attachments and iPhone and iPad backups live only under a Mac's
  // ~/Library (Messages, MobileSync): a Linux home has neither, so they are
  // not measured, and neither the Checkup nor Storage offers to clean them.
  if (auto found = storage::MailDownloads::find(storage::MailDownloads::folder(home))) {
    std::uint64_t sum = 0;
    for (const auto& item : *found)
      if (reclaimAge(item.date, now) > thirtyDays) sum += item.size;
    // Set even when the sum is zero: a folder that was read but holds nothing old gives 0, while
    // one that couldn't be read leaves the field unset.
    result.mail = sum;
  }
  // No permission here guards these folders: they are measured when readable.
  if (auto found = storage::DownloadsLeftovers::find(storage::DownloadsLeftovers::folder(home))) {
    std::uint64_t sum = 0;
    for (const auto& item : *found) {
      const double age = reclaimAge(item.added, now);
      // Unfinished downloads count after one day, others after thirty. At two days old (172,800
      // seconds) an unfinished one is over its limit of 86,400 and counts, while a finished one is
      // not.
      if (item.kind == storage::DownloadLeftover::Kind::unfinished ? age > oneDay : age > thirtyDays) sum += item.size;
    }
    result.downloads = sum;
  }
  if (auto found = storage::ScreenCaptures::find(
          storage::ScreenCaptures::folders(home, storage::ScreenCaptures::liveUserDirs(home)))) {
    std::uint64_t sum = 0;
    for (const auto& item : *found)
      if (reclaimAge(item.date, now) > thirtyDays) sum += item.size;
    result.screenshots = sum;
  }
  const auto developer = storage::DeveloperLens::reclaimableItems(home);
  if (!developer.empty()) {
    std::uint64_t sum = 0;
    // No age limit applies here: every item the lens returns counts in full.
    for (const auto& item : developer) sum += item.size;
    result.developer = sum;
  }
  result.trash = storage::TrashFolder::size(storage::TrashFolder::folder(home));
  return result;
}

ReclaimableCache::ReclaimableCache(Compute compute, Runner runner, std::function<core::Date()> clock)
    : compute_(std::move(compute)), runner_(std::move(runner)), clock_(std::move(clock)) {}

ReclaimableCache& ReclaimableCache::shared() {
  static ReclaimableCache cache(
      [home = QDir::homePath().toStdString()](core::Date now) { return Reclaimable::compute(home, now); },
      [](std::function<void()> work) {
        auto* pool = QThreadPool::globalInstance();
        pool->start(std::move(work), QThread::LowPriority);
      },
      [] { return core::ReferenceClock::now(); });
  return cache;
}

void ReclaimableCache::load(core::Date now, double maxAge, Done done) {
  if (cache_) {
    const double age = reclaimAge(cache_->first, now);
    // An age below zero means the clock was set back, and the entry is treated as stale. With a
    // maxAge of 300, an entry aged 299 is served and one aged 300 is measured again.
    if (age >= 0 && age < maxAge) {
      // A cached answer calls back at once, before load() returns; a measured one comes later
      // through the event loop.
      done(cache_->second);
      return;
    }
  }
  if (!inFlight_) {
    auto flight = std::make_shared<InFlight>();
    inFlight_ = flight;
    // The cache may be destroyed while the worker runs, so the queued call checks this token
    // before it touches the object.
    std::weak_ptr<bool> alive = alive_;
    runner_([this, alive, flight, compute = compute_, now] {
      auto result = compute(now);
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [this, alive, flight, result = std::move(result)] {
            if (alive.lock()) finished(flight, result);
          },
          Qt::QueuedConnection);
    });
  }
  // Joins the run just started or one already going. The result is queued to the event loop, so it
  // can't be delivered before this waiter is added.
  inFlight_->waiters.push_back({now, maxAge, generation_, std::move(done)});
}

void ReclaimableCache::finished(const std::shared_ptr<InFlight>& flight, const Reclaimable& result) {
  auto waiters = std::move(flight->waiters);
  flight->waiters.clear();
  // After an invalidation a newer run may be in this member, and it must not be cleared by the
  // older one finishing.
  if (inFlight_ == flight) inFlight_.reset();
  for (auto& waiter : waiters) {
    // Tested for each waiter in turn, because a callback may itself call invalidate(), and those
    // after it then need a new measurement.
    if (waiter.generation == generation_) {
      // Stamped with the time of the request, not of completion, so the time spent measuring
      // counts towards the entry's age.
      cache_ = std::pair{waiter.now, result};
      waiter.done(result);
    } else {
      // An invalidation came while this one waited: start over.
      load(clock_(), waiter.maxAge, std::move(waiter.done));
    }
  }
}

void ReclaimableCache::invalidate() {
  cache_.reset();
  // The old run still finishes and its waiters are still answered, through a new load. Clearing
  // this makes later requests start a run of their own instead of joining the outdated one.
  inFlight_.reset();  // forgotten, not cancelled
  ++generation_;
}

}  // namespace ombrelith::ui
