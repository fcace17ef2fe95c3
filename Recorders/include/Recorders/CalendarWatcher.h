#pragma once

// Tells when the local calendar moves under the app: the system's time zone
// changes (the zone file, /etc/localtime, is replaced or rewritten, as
// timedatectl and the desktop's settings do) or a new local day begins (a
// timer at the next local midnight, on the wall clock, so that it also fires
// on resume after a sleep across midnight and when the clock is set).
//
// Before reporting a zone change the process's own zone is reset (the C
// library's and ICU's default), so whoever reloads reads the new zone. The
// watcher runs a thread of its own; the handler is called there.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::recorders {

class CalendarWatcher {
 public:
  enum class Change { timeZone, day };
  using Handler = std::function<void(Change change)>;
  // The start of the local day after the given instant.
  using NextDay = std::function<core::Date(core::Date now)>;

  struct Options {
    std::filesystem::path zoneFile = "/etc/localtime";
    // Empty: the next midnight of the system's current zone.
    NextDay nextDay;
    // Off in tests that watch a zone file of their own.
    bool resetsProcessZone = true;
  };

  // Nothing, after one line in the log, when neither the zone file's folder
  // can be watched nor a timer made.
  static std::unique_ptr<CalendarWatcher> start(Handler handler, Options options);
  static std::unique_ptr<CalendarWatcher> start(Handler handler) { return start(std::move(handler), Options()); }

  ~CalendarWatcher();
  CalendarWatcher(const CalendarWatcher&) = delete;
  CalendarWatcher& operator=(const CalendarWatcher&) = delete;

 private:
  CalendarWatcher(Handler handler, Options options);
  void run();
  bool zoneFileChanged();
  void armDayTimer();
  void dayTimerFired();

  Handler handler_;
  Options options_;
  core::UniqueFd notify_;  // inotify on the zone file's folder
  core::UniqueFd timer_;   // timerfd at the next local midnight
  core::UniqueFd stop_;    // eventfd
  std::string zoneFingerprint_;
  core::Date nextDay_{};
  std::thread thread_;
};

}  // namespace ombrelith::recorders
