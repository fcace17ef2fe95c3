/*
 * Checks the sampling intervals, the executor that runs jobs one after another on its own thread,
 * and the shortening of thread names. A gate blocks the worker so that jobs queue up in a known
 * order, and a final job signals that the earlier ones have finished. The promises do the waiting,
 * so no test depends on sleeping or timing.
 */
#include <gtest/gtest.h>

#include <future>
#include <latch>
#include <mutex>

#include "Core/Foundation/Thread.h"
#include "Core/Records/SamplingCadence.h"
#include "Core/Records/SamplingExecutor.h"

namespace ombrelith::core {
namespace sampling_tests {

TEST(SamplingCadence, IntervalsAreOneAndTenSeconds) {
  EXPECT_EQ(interval(SamplingCadence::visible), std::chrono::seconds(1));
  EXPECT_EQ(interval(SamplingCadence::idle), std::chrono::seconds(10));
}

// Holds the executor's thread inside a job until released, so that jobs pile
// up behind it in a known order.
struct Gate {
  std::promise<void> entered, release;
  explicit Gate(SamplingExecutor& e) {
    // A shared future can be copied into the job; a plain one could only be moved.
    auto future = release.get_future().share();
    // The job refers to the gate itself, so the gate must outlive it.
    e.enqueue([this, future] {
      entered.set_value();
      future.wait();
    });
    // Returns once the worker is inside the job. Without this wait, jobs queued next could already
    // run before the gate closed.
    entered.get_future().wait();
  }
  // Can be called once per gate; setting a promise a second time throws.
  void open() { release.set_value(); }
};

// Jobs run in order, so when this one runs the earlier ones are done. Waiting also keeps the local
// promise alive until the job has used it.
void drain(SamplingExecutor& e) {
  std::promise<void> done;
  e.enqueue([&] { done.set_value(); });
  done.get_future().wait();
}

TEST(SamplingExecutor, JobsFromSeveralThreadsRunInAppendOrder) {
  SamplingExecutor executor("app.ombrelith.test");
  Gate gate(executor);

  std::mutex appendOrder;  // makes the ticket order the order of the appends
  int ticket = 0;
  std::vector<int> ran;  // written only on the executor's thread
  // Lines up the four threads, so that their appends really compete.
  std::latch start(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      for (int i = 0; i < 100; ++i) {
        // Taking the number and appending must happen under one lock; otherwise another thread
        // could slip in between, and a higher number would be queued first.
        std::lock_guard lock(appendOrder);
        int mine = ticket++;
        executor.enqueue([&ran, mine] { ran.push_back(mine); });
      }
    });
  // Joining before opening the gate puts all 400 jobs in the queue before the first one runs.
  for (auto& t : threads) t.join();
  gate.open();
  // Also makes it valid to read the list here, since the worker has finished writing to it.
  drain(executor);

  ASSERT_EQ(ran.size(), 400u);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(ran[i], i);
}

TEST(SamplingExecutor, JobEnqueuedDuringABatchRunsAfterIt) {
  SamplingExecutor executor("app.ombrelith.test");
  std::vector<std::string> ran;
  std::promise<void> nestedRan;
  Gate gate(executor);
  // This job appends while the worker is busy with it. "second" is already queued by then, so the
  // nested job must come third.
  executor.enqueue([&] {
    ran.push_back("first");
    executor.enqueue([&] {
      ran.push_back("enqueued by first");
      nestedRan.set_value();
    });
  });
  executor.enqueue([&] { ran.push_back("second"); });
  gate.open();
  // The nested job is the last to run, so its signal means the list is complete.
  nestedRan.get_future().wait();
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "enqueued by first"}));
}

TEST(SamplingExecutor, RunsOnItsOwnNamedThreadAndSurvivesAFailingJob) {
  auto& shared = SamplingExecutor::shared();
  EXPECT_EQ(&shared, &SamplingExecutor::shared());
  EXPECT_EQ(shared.name(), "app.ombrelith.sampling");
  // The caller is the test's thread, not the executor's.
  EXPECT_FALSE(shared.isCurrent());

  std::promise<std::pair<std::string, bool>> seen;
  // If the exception ended the worker, the next job would never run and the wait below would not
  // return.
  shared.enqueue([&] { throw std::runtime_error("boom"); });
  shared.enqueue([&] { seen.set_value({currentThreadName(), shared.isCurrent()}); });
  auto [name, current] = seen.get_future().get();
  EXPECT_EQ(name, "omb-sampling");
  EXPECT_TRUE(current);
}

TEST(SamplingExecutor, DestructionRunsWhatWasEnqueued) {
  int ran = 0;
  {
    SamplingExecutor executor("app.ombrelith.test");
    for (int i = 0; i < 10; ++i) executor.enqueue([&] { ++ran; });
  }
  // The counter needs no lock, because the executor's destructor has finished the jobs before this
  // line reads it.
  EXPECT_EQ(ran, 10);
}

TEST(ThreadNames, FitLinuxFifteenBytes) {
  struct Case {
    std::string_view full, os;
  };
  // The prefix "app.ombrelith." shrinks to "omb-", and the result is cut to 15 bytes, the Linux
  // limit without the terminating zero. Each accented letter takes two bytes, so the last name
  // reaches exactly 15 after "trè" and loses its "s".
  const Case cases[] = {
      {"app.ombrelith.sampling", "omb-sampling"},
      {"app.ombrelith.network-statistics", "omb-network-sta"},
      {"worker", "worker"},
      {"app.ombrelith.écran-très", "omb-écran-trè"},  // never half a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(osThreadName(c.full), c.os) << c.full;
    EXPECT_LE(osThreadName(c.full).size(), 15u);
  }
}

}  // namespace sampling_tests
}  // namespace ombrelith::core
