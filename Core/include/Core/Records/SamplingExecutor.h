#pragma once

// The one thread on which every service that reads the system or the recorded
// history runs its work: samplers, the snapshot sampler, the app resolver, the
// history store, the alert monitor. Jobs run one at a time in the order they
// were enqueued, so those services never run at the same moment and their
// system reads never overlap, and sampling stays off the interface thread.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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

}  // namespace ombrelith::core
