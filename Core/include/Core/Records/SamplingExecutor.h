#pragma once

// The one thread on which every service that reads the system or the recorded
// history runs its work: samplers, the snapshot sampler, the app resolver, the
// history store, the alert monitor. Jobs run one at a time in the order they
// were enqueued, so those services never run at the same moment and their
// system reads never overlap, and sampling stays off the interface thread.

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace ombrelith::core {

class SamplingExecutor {
 public:
  using Job = std::move_only_function<void()>;

  // The process-wide executor, built on first use; it lives until the process ends.
  static SamplingExecutor& shared();

  // A separate executor with its own thread (tests, and the helper's own use).
  explicit SamplingExecutor(std::string name = "app.ombrelith.sampling");
  // Runs the jobs already enqueued, then stops the thread.
  ~SamplingExecutor();

  SamplingExecutor(const SamplingExecutor&) = delete;
  SamplingExecutor& operator=(const SamplingExecutor&) = delete;

  // Appends a job and wakes the thread; never runs the job itself and blocks
  // only while appending. Safe from any thread, including from a running job.
  void enqueue(Job job);

  // True when called from a job running on this executor.
  bool isCurrent() const { return std::this_thread::get_id() == threadID_.load(); }

  // Runs `work` on this executor, waits for it and gives back its result (or
  // rethrows what it threw). Called from this executor's own thread it runs
  // `work` at once, since a job waiting for a later job would wait forever.
  template <class F>
  std::invoke_result_t<F&> runAndWait(F&& work);

  const std::string& name() const { return name_; }

 private:
  void run();

  std::string name_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Job> jobs_;
  bool stopping_ = false;
  std::atomic<std::thread::id> threadID_{};
  std::thread thread_;
};

template <class F>
std::invoke_result_t<F&> SamplingExecutor::runAndWait(F&& work) {
  using Result = std::invoke_result_t<F&>;
  if (isCurrent()) return work();
  std::promise<Result> done;
  enqueue([&] {
    try {
      if constexpr (std::is_void_v<Result>) {
        work();
        done.set_value();
      } else {
        done.set_value(work());
      }
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  return done.get_future().get();
}

}  // namespace ombrelith::core
