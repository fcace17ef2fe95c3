/*
 * Calls a function again and again, one interval after the last call ended, with the first call
 * one interval after start(). Waits are not cancelled: start(), stop() and fireNow() raise the run
 * number, and a wait that ends with an old number does nothing.
 */
#include "UI/Foundation/ContinuousRepeat.h"

#include <QCoreApplication>
#include <QPointer>

#include "Platform/ContinuousTimer.h"

namespace ombrelith::ui {

ContinuousRepeat::ContinuousRepeat(std::chrono::seconds interval, std::function<void()> call, QObject* parent,
                                   std::chrono::seconds tolerance)
    : QObject(parent), interval_(interval), tolerance_(tolerance), call_(std::move(call)) {}

void ContinuousRepeat::start() {
  ++run_;
  running_ = true;
  arm();
}

void ContinuousRepeat::stop() {
  ++run_;
  running_ = false;
}

void ContinuousRepeat::fireNow() {
  if (!running_) return;
  const auto run = ++run_;
  call_();
  // If the call itself restarted the repeat, that start() has already armed the next wait: run 6
  // finds run_ at 7 and arms no second one.
  if (running_ && run == run_) arm();
}

void ContinuousRepeat::arm() {
  QPointer<ContinuousRepeat> guard(this);
  const auto run = run_;
  platform::ContinuousTimer::shared().after(
      interval_,
      [guard, run] {
        // The checks run on the application object's thread, after any stop() handled there
        // earlier.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, run] {
              if (!guard || !guard->running_ || guard->run_ != run) return;
              guard->fireNow();
            },
            Qt::QueuedConnection);
      },
      tolerance_);
}

}  // namespace ombrelith::ui
