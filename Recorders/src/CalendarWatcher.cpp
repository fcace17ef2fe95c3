/*
 * Reports time zone changes and day changes to a handler, which runs on the watcher's own thread.
 * start() opens a stop descriptor, an inotify watch on the zone file's folder and a wall-clock
 * timer, and run() polls the three until the stop descriptor becomes readable. Two remembered
 * values decide what counts as a change: a fingerprint of the zone file, and nextDay_, the moment
 * the next day begins. Both are filled in before the thread starts and updated on that thread
 * afterwards. The destructor wakes the thread and joins it.
 */
#include "Recorders/CalendarWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unicode/timezone.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <limits>
#include <optional>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"

namespace ombrelith::recorders {

namespace {

auto calendarWatchLog() { return core::logger("app", "model"); }

// What the zone file says, cheaply: a link's target, else the file's bytes
// (zone files are a few kilobytes), else nothing.
std::string calendarZoneFingerprint(const std::filesystem::path& file) {
  std::error_code error;
  // A link is judged by where it points, so moving it to another zone changes the fingerprint
  // without reading any zone data. If the link cannot be read, the file's contents are tried
  // instead.
  if (std::filesystem::is_symlink(file, error)) {
    auto target = std::filesystem::read_symlink(file, error);
    if (!error) return "link:" + target.string();
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) return "absent";
  std::string bytes(256 * 1024, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the buffer makes read() fail, yet gcount() still tells how much arrived.
  // Cutting to it keeps the buffer's padding out of the fingerprint.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return "file:" + bytes;
}

core::Date calendarNextMidnight(core::Date now) {
  const auto calendar = core::LocalCalendar::current();
  // The day is added through the calendar rather than as 24 hours, because a day with a
  // daylight-saving switch is 23 or 25 hours long in many zones.
  return calendar.addingDays(calendar.startOfDay(now), 1);
}

// Whole Unix seconds and nanoseconds of a date, clamped so that a broken
// date arms a timer far away instead of overflowing.
timespec calendarUnixTime(core::Date date) {
  double seconds = core::ReferenceClock::toUnixSeconds(date);
  // This check has to precede the clamp: std::clamp lets a NaN through, and converting one to
  // time_t is undefined.
  if (!std::isfinite(seconds)) seconds = 0;
  seconds = std::clamp(seconds, 0.0, static_cast<double>(std::numeric_limits<std::int32_t>::max()) * 4);
  timespec out{};
  out.tv_sec = static_cast<time_t>(std::floor(seconds));
  // The kernel refuses nanoseconds outside 0 to 999,999,999. A time of 12.25 s becomes tv_sec 12
  // and tv_nsec 250,000,000.
  out.tv_nsec = std::clamp<long>(static_cast<long>((seconds - std::floor(seconds)) * 1e9), 0, 999'999'999);
  return out;
}

}  // namespace

// Returns null only when there is no stop descriptor or when both the folder watch and the timer
// fail; with one of the two, the watcher follows just that kind of change.
std::unique_ptr<CalendarWatcher> CalendarWatcher::start(Handler handler, Options options) {
  std::unique_ptr<CalendarWatcher> watcher(new CalendarWatcher(std::move(handler), std::move(options)));
  watcher->stop_ = core::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!watcher->stop_) {
    calendarWatchLog()->info("Time zone and day changes are not followed: no event descriptor (errno {})", errno);
    return nullptr;
  }
  // The file is replaced by a rename more often than rewritten, so the
  // watch is on its folder.
  watcher->notify_ = core::UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  const auto folder = watcher->options_.zoneFile.parent_path();
  if (watcher->notify_ &&
      ::inotify_add_watch(watcher->notify_.get(), folder.c_str(),
                          IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_ATTRIB | IN_DONT_FOLLOW) < 0)
    watcher->notify_.reset();
  if (!watcher->notify_)
    calendarWatchLog()->info("Time zone changes are not followed: {} cannot be watched (errno {})", folder.string(),
                             errno);
  watcher->timer_ = core::UniqueFd(::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK));
  if (!watcher->timer_) calendarWatchLog()->info("Day changes are not followed: no timer (errno {})", errno);
  if (!watcher->notify_ && !watcher->timer_) return nullptr;

  // Taken after the watch is in place, so a change in between is either already in the fingerprint
  // or still raises an event.
  watcher->zoneFingerprint_ = calendarZoneFingerprint(watcher->options_.zoneFile);
  if (watcher->timer_) {
    watcher->nextDay_ = watcher->options_.nextDay(core::WallClock::system().now());
    watcher->armDayTimer();
  }
  // The thread comes last because run() uses all the fields set above. Its raw pointer stays valid
  // since the destructor joins before the fields go.
  watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
  return watcher;
}

CalendarWatcher::CalendarWatcher(Handler handler, Options options)
    : handler_(std::move(handler)), options_(std::move(options)) {
  if (!options_.nextDay) options_.nextDay = &calendarNextMidnight;
}

CalendarWatcher::~CalendarWatcher() {
  // There is no thread to join when start() gave up early. The handler must not destroy the
  // watcher, as the thread would then be joining itself.
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }
}

void CalendarWatcher::armDayTimer() {
  // Never in the past: a next day that is not after now would fire at once,
  // again and again.
  const core::Date now = core::WallClock::system().now();
  const core::Date at = std::max(nextDay_, now + std::chrono::seconds(1));
  // The interval stays zero, so the timer fires once and has to be armed again for each following
  // day.
  itimerspec when{};
  when.it_value = calendarUnixTime(at);
  // The time is absolute on the wall clock. The cancel flag makes a pending read fail with
  // ECANCELED when the clock is set, which is how dayTimerFired() tells a clock change from
  // midnight.
  if (::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) != 0)
    calendarWatchLog()->warn("Day change timer not set (errno {})", errno);
}

void CalendarWatcher::dayTimerFired() {
  std::uint64_t expirations = 0;
  const bool clockSet = ::read(timer_.get(), &expirations, sizeof expirations) < 0 && errno == ECANCELED;
  if (!clockSet && expirations == 0) return;  // nothing due (a spurious wake)
  const core::Date now = core::WallClock::system().now();
  const core::Date next = options_.nextDay(now);
  // Midnight passed, or the clock was set into another day.
  const bool newDay = now >= nextDay_ || (clockSet && next != nextDay_);
  nextDay_ = next;
  armDayTimer();
  if (newDay) handler_(Change::day);
}

bool CalendarWatcher::zoneFileChanged() {
  // Drain the events; whether the file's name was among them matters less
  // than whether what it says changed.
  alignas(inotify_event) std::array<char, 4096> buffer{};
  bool touched = false;
  const std::string name = options_.zoneFile.filename().string();
  for (;;) {
    const ssize_t got = ::read(notify_.get(), buffer.data(), buffer.size());
    if (got <= 0) break;
    for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
      const std::size_t size = sizeof(inotify_event) + event->len;
      if (at + size > static_cast<std::size_t>(got)) break;
      // An overflow means events were lost, perhaps the one for this file, so it counts as a
      // touch. The name is padded with zero bytes, and building a string from it stops at the
      // first.
      if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && std::string(event->name) == name)) touched = true;
      at += size;
    }
  }
  if (!touched) return false;
  auto fingerprint = calendarZoneFingerprint(options_.zoneFile);
  // One replacement can raise several events, and a rewrite may leave the contents as they were;
  // neither should be reported as a new zone.
  if (fingerprint == zoneFingerprint_) return false;
  zoneFingerprint_ = std::move(fingerprint);
  return true;
}

void CalendarWatcher::run() {
  core::setCurrentThreadName("app.ombrelith.calendar");
  for (;;) {
    // This relies on a missing watch or timer giving a negative descriptor, which poll() skips.
    pollfd fds[3] = {{stop_.get(), POLLIN, 0}, {notify_.get(), POLLIN, 0}, {timer_.get(), POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      calendarWatchLog()->warn("Time zone and day changes no longer followed (errno {})", errno);
      return;
    }
    if (fds[0].revents) return;
    if ((fds[1].revents & POLLIN) && zoneFileChanged()) {
      // The C library and ICU each keep their own default zone, so both are refreshed, and before
      // nextDay() below works out midnight. adoptDefault() takes ownership of the detected zone.
      if (options_.resetsProcessZone) {
        ::tzset();
        icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
      }
      calendarWatchLog()->info("Time zone changed");
      if (timer_) {
        // Midnight moved with the zone.
        nextDay_ = options_.nextDay(core::WallClock::system().now());
        armDayTimer();
      }
      handler_(Change::timeZone);
    }
    // The flags date from before a zone change may have armed the timer anew. In that case the
    // read in dayTimerFired() finds nothing due and it returns.
    if (fds[2].revents & POLLIN) dayTimerFired();
  }
}

}  // namespace ombrelith::recorders
