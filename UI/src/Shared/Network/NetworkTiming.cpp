/*
 * Supplies the live runner and timer used by the network models: work goes to Qt's global thread
 * pool, and timer callbacks are queued to the application object's thread.
 */
#include "UI/Shared/Network/NetworkTiming.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <utility>

#include "Platform/ContinuousTimer.h"

namespace ombrelith::ui {

NetworkTiming NetworkTiming::live() {
  NetworkTiming timing;
  timing.runner = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
  timing.timer = [](core::Duration delay, std::function<void()> fire) {
    platform::ContinuousTimer::shared().after(delay, [fire = std::move(fire)]() mutable {
      // Without an application object the callback is dropped.
      if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fire), Qt::QueuedConnection);
    });
  };
  return timing;
}

}  // namespace ombrelith::ui
