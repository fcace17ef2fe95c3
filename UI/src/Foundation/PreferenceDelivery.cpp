#include "UI/Foundation/PreferenceDelivery.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include "Core/Foundation/Preferences.h"

namespace ombrelith::ui {

namespace {

// How calls reach the calling thread's event loop, if it runs one.
core::Preferences::Post postOntoCurrentThread() {
  auto* app = QCoreApplication::instance();
  auto* thread = QThread::currentThread();
  QObject* receiver = nullptr;
  if (app && thread == app->thread()) {
    receiver = app;
  } else if (thread->loopLevel() > 0) {
    // Lives as long as the thread; a subscription made here ends before the
    // thread does, and nothing is posted after it ended.
    thread_local QObject context;
    receiver = &context;
  }
  if (!receiver) return {};
  return [receiver, app](std::function<void()> call) {
    // Once the application object is gone no loop runs the call.
    if (receiver == app && QCoreApplication::instance() != app) return;
    QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
  };
}

}  // namespace

void deliverPreferenceChangesOnSubscribingThreads(core::Preferences& store) {
  store.setDelivery(&postOntoCurrentThread);
}

}  // namespace ombrelith::ui
