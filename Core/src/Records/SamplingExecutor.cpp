#include "Core/Records/SamplingExecutor.h"

#include <exception>

#include <sys/resource.h>
#include <unistd.h>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"

namespace ombrelith::core {

SamplingExecutor& SamplingExecutor::shared() {
  // Never destroyed: services may still enqueue while statics are torn down.
  static SamplingExecutor* executor = new SamplingExecutor();
  return *executor;
}

SamplingExecutor::SamplingExecutor(std::string name) : name_(std::move(name)) {
  thread_ = std::thread([this] { run(); });
}

SamplingExecutor::~SamplingExecutor() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void SamplingExecutor::enqueue(Job job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void SamplingExecutor::run() {
  threadID_.store(std::this_thread::get_id());
  setCurrentThreadName(name_);
  // Below interactive work, as a background utility: a mild nice value for
  // this thread only (Linux applies setpriority per thread id).
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
  logger("sampling", "executor")->debug("Thread {} started", name_);

  std::vector<Job> batch;
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      if (jobs_.empty()) return;  // stopping, nothing left
      // Take the whole list; the swap hands the emptied batch's capacity back
      // to the job list so steady traffic does not allocate every pass.
      std::swap(batch, jobs_);
    }
    for (auto& job : batch) {
      try {
        job();
      } catch (const std::exception& e) {
        logger("sampling", "executor")->error("A job on {} failed: {}", name_, e.what());
      } catch (...) {
        logger("sampling", "executor")->error("A job on {} failed", name_);
      }
    }
    batch.clear();
  }
}

}  // namespace ombrelith::core
