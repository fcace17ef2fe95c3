#include "Sensors/MountReader.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <utility>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Thread.h"
#include "Platform/MountTable.h"

namespace ombrelith::sensors {

struct MountReader::State {
  std::shared_ptr<const ReadFunction> read;
  core::Duration timeout;
  mutable std::mutex mutex;
  std::set<std::string> waiting;
};

namespace {

// The answer of one read: whoever comes first, the reading thread or the
// caller's time-out, settles it; the other finds it settled.
struct MountReadOnce {
  std::mutex mutex;
  std::condition_variable settled;
  std::optional<MountReader::Outcome> outcome;
};

struct MountReadJob {
  std::string path;
  std::shared_ptr<const MountReader::ReadFunction> read;
  std::shared_ptr<MountReadOnce> once;
  // Weak: a reader released while a read is blocked is not kept alive by it,
  // and the late answer then changes nothing.
  std::weak_ptr<MountReader::State> state;
};

void* runMountReadJob(void* argument) {
  std::unique_ptr<MountReadJob> job(static_cast<MountReadJob*>(argument));
  core::setCurrentThreadName("Ombrelith mount read");
  const auto space = (*job->read)(job->path);
  {
    std::lock_guard lock(job->once->mutex);
    if (!job->once->outcome)
      job->once->outcome = space ? MountReader::Outcome::figuresOf(*space) : MountReader::Outcome::gone();
  }
  job->once->settled.notify_all();
  if (auto state = job->state.lock()) {
    std::lock_guard lock(state->mutex);
    state->waiting.erase(job->path);
  }
  return nullptr;
}

// Starts the job on a detached thread with a small stack; false when no
// thread could be made (the job is then not run).
bool startMountReadThread(std::unique_ptr<MountReadJob>& job) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  bool started = pthread_attr_setstacksize(&attributes, MountReader::threadStackBytes) == 0 &&
                 pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
  if (started) {
    pthread_t thread;
    started = pthread_create(&thread, &attributes, runMountReadJob, job.get()) == 0;
    if (started) (void)job.release();  // the thread owns it now
  }
  pthread_attr_destroy(&attributes);
  return started;
}

}  // namespace

std::optional<core::DriveSpace> MountReader::volumeSpace(const std::string& path) {
  auto figures = platform::fileSystemFigures(path);
  if (!figures) return std::nullopt;
  return figures->space;
}

MountReader::MountReader(ReadFunction read, core::Duration timeout) : state_(std::make_shared<State>()) {
  state_->read = std::make_shared<const ReadFunction>(std::move(read));
  state_->timeout = timeout;
}

MountReader::~MountReader() = default;

bool MountReader::isWaiting(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  return state_->waiting.contains(path);
}

MountReader::Outcome MountReader::read(const std::string& path) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->waiting.insert(path).second) return Outcome::notResponding();
  }
  auto once = std::make_shared<MountReadOnce>();
  auto job = std::make_unique<MountReadJob>(MountReadJob{path, state_->read, once, state_});
  if (!startMountReadThread(job)) {
    // Out of threads: nothing is blocked on the path, so the next call may try again.
    static core::LogOnce noThread;
    if (noThread()) core::logger("sensors", "drives")->warn("Couldn't start a mount read thread for {}", path);
    std::lock_guard lock(state_->mutex);
    state_->waiting.erase(path);
    return Outcome::notResponding();
  }
  std::unique_lock lock(once->mutex);
  // The wait counts on the steady clock: a machine that sleeps meanwhile
  // stops the caller too, so the limit it sees is unchanged.
  once->settled.wait_for(lock, state_->timeout, [&] { return once->outcome.has_value(); });
  if (!once->outcome) once->outcome = Outcome::notResponding();
  return *once->outcome;
}

}  // namespace ombrelith::sensors
