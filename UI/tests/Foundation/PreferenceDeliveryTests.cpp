/*
 * Checks that a preference change reaches an observer on the thread that subscribed, whichever
 * thread wrote it. Each test installs the delivery on the store before it subscribes, then writes
 * from another thread and lets the subscriber's event loop run the call.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <optional>
#include <thread>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceDelivery.h"

namespace ombrelith::ui {
namespace preference_delivery_tests {

TEST(PreferenceDelivery, AWorkersChangeReachesAMainThreadObserverOnTheMainThread) {
  testing::TestFolder folder;
  core::Preferences store(folder / "preferences.json");
  deliverPreferenceChangesOnSubscribingThreads(store);
  std::vector<QThread*> heardOn;
  auto every = store.observe("", [&](const std::string&) { heardOn.push_back(QThread::currentThread()); });

  // As the sound server's thread saves per-app volumes.
  std::thread([&] { ASSERT_TRUE(store.setText("perAppVolume", "{}")); }).join();
  // The write has finished, yet nothing was heard: the call waits in the main thread's event
  // queue, which runs only inside qWaitFor.
  EXPECT_TRUE(heardOn.empty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !heardOn.empty(); }, 2000));
  EXPECT_EQ(heardOn, (std::vector<QThread*>{qApp->thread()}));

  // Ended before its queued call runs: the call does nothing.
  std::thread([&] { ASSERT_TRUE(store.setText("perAppVolume", "[]")); }).join();
  every = {};
  QCoreApplication::processEvents();
  EXPECT_EQ(heardOn.size(), 1u);
}

TEST(PreferenceDelivery, AnObserverOnAQtThreadHearsOnItsOwnLoop) {
  testing::TestFolder folder;
  core::Preferences store(folder / "preferences.json");
  deliverPreferenceChangesOnSubscribingThreads(store);
  QThread worker;
  worker.start();
  std::optional<core::Preferences::Subscription> subscription;
  // Atomic because the worker writes it while the main thread polls it.
  std::atomic<QThread*> heardOn = nullptr;
  QObject onWorker;
  onWorker.moveToThread(&worker);
  // Blocking makes sure the subscription exists before the write below, and keeps the captured
  // locals alive while the worker uses them.
  QMetaObject::invokeMethod(
      &onWorker,
      [&] { subscription = store.observe("", [&](const std::string&) { heardOn = QThread::currentThread(); }); },
      Qt::BlockingQueuedConnection);

  ASSERT_TRUE(store.setBool("simulatedData", true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return heardOn.load() != nullptr; }, 2000));
  EXPECT_EQ(heardOn.load(), &worker);
  QMetaObject::invokeMethod(
      &onWorker,
      [&] {
        // The subscription ends on the thread that receives its calls, so none can be running at
        // that moment.
        subscription.reset();
        onWorker.moveToThread(qApp->thread());  // home again before the worker ends
      },
      Qt::BlockingQueuedConnection);
  // A QThread must have finished before it is destroyed, hence the wait after quit.
  worker.quit();
  worker.wait();
}

}  // namespace preference_delivery_tests
}  // namespace ombrelith::ui
