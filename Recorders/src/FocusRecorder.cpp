#include "Recorders/FocusRecorder.h"

#include <chrono>
#include <cmath>
#include <utility>

#include "Core/Devices/TimeInFront.h"

namespace ombrelith::recorders {

FocusRecorder::FocusRecorder(DesktopActivity& desktop, HistoryProvider history, const core::WallClock& clock)
    : desktop_(desktop), history_(std::move(history)), clock_(clock) {}

void FocusRecorder::start() { begin(desktop_.frontmost()); }

void FocusRecorder::begin(const std::optional<RunningApp>& app) {
  const core::Date now = clock_.now();
  close(now);
  if (paused_ || !app) return;
  if (auto identity = app->identity()) current_ = Span{std::move(*identity), now};
}

void FocusRecorder::pause() {
  close(clock_.now());
  paused_ = true;
}

void FocusRecorder::resume() {
  paused_ = false;
  begin(desktop_.frontmost());
}

void FocusRecorder::checkIdle() {
  const auto idle = desktop_.idleSeconds();
  if (idle && std::isfinite(*idle) && *idle >= idleLimit) {
    // The span ends at the last input, not at this check.
    close(clock_.now() - std::chrono::duration<double>(*idle));
    return;
  }
  if (!current_ && !paused_) begin(desktop_.frontmost());
  // The open span so far is written too (the same start replaces it), so
  // readers see today's time in front while one app stays in front.
  if (current_) save(*current_, clock_.now());
}

void FocusRecorder::flush() { close(clock_.now()); }

void FocusRecorder::close(core::Date end) {
  if (!current_) return;
  const Span span = std::move(*current_);
  current_.reset();
  save(span, end);
}

void FocusRecorder::save(const Span& span, core::Date end) {
  // Written so that an end that is not a number drops the span.
  if (!(core::referenceSeconds(end) - core::referenceSeconds(span.since) >= shortestSpan)) return;
  const auto history = history_ ? history_() : nullptr;
  if (auto* store = dynamic_cast<core::FocusStore*>(history.get())) (void)store->saveSpan(span.app, span.since, end);
}

}  // namespace ombrelith::recorders
