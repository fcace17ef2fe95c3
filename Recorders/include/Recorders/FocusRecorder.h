#pragma once

// Records how long each app is in front while somebody is at the computer,
// as spans (app, start, end) in the history. Driven by the desktop: each
// activation ends the open span and starts a new one; the screens sleeping,
// the machine sleeping or the session locking pause it; a check every minute
// ends the span at the last input after five idle minutes and reopens one
// when input has come back; it also writes the open span as it stands, so
// the history holds the minutes already spent. Spans under five seconds are
// not kept. Used on
// the app's main thread only.

#include <optional>

#include "Core/Foundation/Clock.h"
#include "Core/Records/AppIdentity.h"
#include "Recorders/DesktopActivity.h"
#include "Recorders/HistoryProvider.h"

namespace ombrelith::recorders {

class FocusRecorder {
 public:
  static constexpr double idleLimit = 300;     // seconds without input that end a span
  static constexpr double shortestSpan = 5;    // seconds; shorter spans are dropped
  static constexpr double checkInterval = 60;  // seconds between idle checks

  // The desktop must outlive the recorder.
  FocusRecorder(DesktopActivity& desktop, HistoryProvider history,
                const core::WallClock& clock = core::WallClock::system());

  // Opens the first span for the app in front.
  void start();
  // An app came to the front (nothing: none, or one the desktop cannot name).
  void begin(const std::optional<RunningApp>& app);
  void pause();
  void resume();
  // Every checkInterval seconds.
  void checkIdle();
  // Ends the open span now and saves it; at shutdown, before the history closes.
  void flush();

  struct Span {
    core::AppIdentity app;
    core::Date since;
    friend bool operator==(const Span&, const Span&) = default;
  };
  const std::optional<Span>& current() const { return current_; }
  bool isPaused() const { return paused_; }

 private:
  void close(core::Date end);
  void save(const Span& span, core::Date end);

  DesktopActivity& desktop_;
  HistoryProvider history_;
  const core::WallClock& clock_;
  std::optional<Span> current_;
  bool paused_ = false;
};

}  // namespace ombrelith::recorders
