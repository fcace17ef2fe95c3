// The sampler as an object: its subscribers, the loop around the tick, the
// timed wait with its wake-ups, and publishing. What one tick does is in
// SnapshotTick.cpp.

#include "Grouping/SnapshotSampler.h"

#include <algorithm>
#include <future>
#include <utility>

#include "SnapshotEnvironment.h"
#include "SnapshotSamplerImpl.h"

namespace ombrelith::grouping {

// One run of the sampling loop. Each run keeps its own pending wake-up: when
// the last subscriber leaves and a new one arrives before the old run has
// finished, a second run starts beside the first, and a single shared
// wake-up would let the second run's wait replace the first's, leaving the
// first waiting for ever. With one per run, ending a run always finds its own
// wait.
struct SnapshotSampler::Impl::Loop {
  bool cancelled = false;
  bool ended = false;
  // The run waits and may be resumed; `waitNumber` names the wait, so that
  // the timer of an earlier wait that was ended early cannot end a later one.
  bool waiting = false;
  // Whether a change of pace may end the wait early (the fixed wait after
  // the unpublished first tick may not).
  bool wakeable = false;
  std::int64_t waitNumber = 0;
};

std::shared_ptr<SnapshotSampler> SnapshotSampler::create(Sources sources, NetworkIntervals networkIntervals,
                                                         Environment environment) {
  return std::shared_ptr<SnapshotSampler>(
      new SnapshotSampler(std::move(sources), networkIntervals, std::move(environment)));
}

std::shared_ptr<SnapshotSampler> SnapshotSampler::create(Sources sources, NetworkIntervals networkIntervals) {
  return create(std::move(sources), networkIntervals, Environment{});
}

SnapshotSampler::SnapshotSampler(Sources sources, NetworkIntervals networkIntervals, Environment environment)
    : impl_(std::make_unique<Impl>(*this, std::move(sources), networkIntervals, std::move(environment))) {}

SnapshotSampler::Impl::Impl(SnapshotSampler& owner, Sources sources, NetworkIntervals networkIntervals,
                            Environment environment)
    : owner_(owner), sources_(std::move(sources)), networkIntervals_(networkIntervals) {
  executor_ = environment.executor ? environment.executor : &core::SamplingExecutor::shared();
  clock_ = environment.clock ? std::move(environment.clock) : [] { return std::chrono::steady_clock::now(); };
  wallClock_ = environment.wallClock ? environment.wallClock : &core::WallClock::system();
  timer_ = environment.timer ? std::move(environment.timer) : SnapshotTimer::continuous();
  lowPowerMode_ = environment.lowPowerMode ? std::move(environment.lowPowerMode) : detail::livePowerSaving;
  uptime_ = environment.uptime ? std::move(environment.uptime) : detail::liveUptime;
}

// Nothing else holds the sampler now, and queued jobs hold it only weakly,
// so its state can be touched here. Subscribers' streams end, so a consumer
// waiting for the next snapshot is not left waiting for one that never comes.
SnapshotSampler::~SnapshotSampler() {
  for (const auto& [id, mailbox] : impl_->continuations_)
    if (auto slot = mailbox.lock()) slot->end();
}

template <class F>
auto SnapshotSampler::Impl::onExecutor(F work) -> decltype(work()) {
  if (executor_->isCurrent()) return work();
  using Result = decltype(work());
  std::promise<Result> done;
  auto result = done.get_future();
  executor_->enqueue([&] { done.set_value(work()); });
  return result.get();
}

void SnapshotSampler::Impl::post(std::move_only_function<void(Impl&)> work) {
  executor_->enqueue([weak = owner_.weak_from_this(), work = std::move(work)]() mutable {
    if (auto self = weak.lock()) work(*self->impl_);
  });
}

// ---- Subscribers and settings ----------------------------------------------------

core::LatestValueStream<core::SharedSnapshot> SnapshotSampler::snapshots(core::LatestValueCallback onArrival) {
  using Slot = Impl::Slot;
  const auto id = core::UUID::random();
  // The stream's end is the subscriber's departure: when the consumer lets go
  // of its stream the mailbox goes, and the sampler is told on its executor.
  std::shared_ptr<Slot> slot(new Slot(), [weak = weak_from_this(), id](Slot* gone) {
    delete gone;
    if (auto self = weak.lock()) self->impl_->post([id](Impl& s) { s.removeSubscriber(id); });
  });
  slot->setCallBack(std::move(onArrival));
  impl_->post([id, mailbox = std::weak_ptr<Slot>(slot)](Impl& s) { s.registerSubscriber(id, mailbox); });
  return core::LatestValueStream<core::SharedSnapshot>(std::move(slot));
}

void SnapshotSampler::Impl::registerSubscriber(core::UUID id, std::weak_ptr<Slot> mailbox) {
  auto slot = mailbox.lock();
  if (!slot || slot->isEnded()) return;  // gone before it was registered
  continuations_[id] = std::move(mailbox);
  if (latest_) slot->put(latest_);
  startIfNeeded();
}

void SnapshotSampler::Impl::removeSubscriber(const core::UUID& id) {
  continuations_.erase(id);
  if (!continuations_.empty() || !loop_) return;
  auto loop = std::exchange(loop_, nullptr);
  loop->cancelled = true;
  // A waiting run resumes at once, sees that it was cancelled and ends.
  wake(loop, loop->waitNumber);
}

void SnapshotSampler::setCadence(core::SamplingCadence cadence) {
  impl_->post([cadence](Impl& s) {
    const auto old = std::exchange(s.cadence_, cadence);
    if (old == core::SamplingCadence::idle && cadence == core::SamplingCadence::visible) s.wakeCurrentWait();
  });
}

void SnapshotSampler::setSensorDemand(bool wanted) {
  impl_->post([wanted](Impl& s) { s.sensorDemand_ = wanted; });
}

void SnapshotSampler::setSystemDetail(bool wanted) {
  impl_->post([wanted](Impl& s) {
    const bool old = std::exchange(s.systemDetail_, wanted);
    if (wanted && !old && s.cadence_ == core::SamplingCadence::visible) s.wakeCurrentWait();
  });
}

void SnapshotSampler::setGPUDetail(bool wanted) {
  impl_->post([wanted](Impl& s) { s.gpuDetail_ = wanted; });
}

void SnapshotSampler::setVisibleInterval(core::Duration interval) {
  impl_->post([interval](Impl& s) { s.visibleInterval_ = std::max(interval, leastVisibleInterval); });
}

core::Snapshot SnapshotSampler::tick() {
  return *impl_->onExecutor([this] { return impl_->tickOnExecutor(); });
}

core::Duration SnapshotSampler::lastTickDuration() {
  return impl_->onExecutor([this] { return impl_->lastTickDuration_; });
}

int SnapshotSampler::runningLoops() {
  return impl_->onExecutor([this] { return impl_->runningLoops_; });
}

// ---- The loop ------------------------------------------------------------------------

void SnapshotSampler::Impl::startIfNeeded() {
  if (loop_) return;
  loop_ = std::make_shared<Loop>();
  ++runningLoops_;
  post([loop = loop_](Impl& s) { s.runCycle(loop, true); });
}

// One cycle of a run, as one job: the tick, then publishing and the wait. The
// first cycle's tick only sets the baselines and is followed by the fixed
// first wait. The job holds the sampler for its own length only.
void SnapshotSampler::Impl::runCycle(const std::shared_ptr<Loop>& loop, bool first) {
  if (loop->cancelled) {
    endLoop(loop);
    return;
  }
  auto snapshot = tickOnExecutor();
  if (first) {
    wait(loop, firstWait, core::Duration::zero(), false);
    return;
  }
  publish(snapshot);
  sleep(loop);
}

void SnapshotSampler::Impl::sleep(const std::shared_ptr<Loop>& loop) {
  const bool visible = cadence_ == core::SamplingCadence::visible;
  auto duration = visible ? visibleInterval_ : idleWait;
  // Read at every wait, so a change of profile applies to the next one.
  if (lowPowerMode_()) duration *= lowPowerFactor;
  wait(loop, duration, visible ? visibleTolerance : idleTolerance, true);
}

void SnapshotSampler::Impl::wait(const std::shared_ptr<Loop>& loop, core::Duration duration, core::Duration tolerance,
                                 bool wakeable) {
  // A run that was stopped during its tick ends now instead of waiting first.
  if (loop->cancelled) {
    endLoop(loop);
    return;
  }
  const auto number = ++sleepGeneration_;
  loop->waiting = true;
  loop->wakeable = wakeable;
  loop->waitNumber = number;
  // The timer holds neither the sampler nor the run: when either is gone by
  // the time it fires, it does nothing.
  timer_->schedule(duration, tolerance, [weak = owner_.weak_from_this(), run = std::weak_ptr<Loop>(loop), number] {
    if (auto self = weak.lock())
      self->impl_->post([run, number](Impl& s) {
        if (auto loop = run.lock()) s.wake(loop, number);
      });
  });
}

void SnapshotSampler::Impl::wake(const std::shared_ptr<Loop>& loop, std::int64_t generation) {
  if (!loop->waiting || loop->waitNumber != generation) return;
  loop->waiting = false;
  post([loop](Impl& s) { s.runCycle(loop, false); });
}

void SnapshotSampler::Impl::wakeCurrentWait() {
  if (loop_ && loop_->waiting && loop_->wakeable) wake(loop_, loop_->waitNumber);
}

void SnapshotSampler::Impl::endLoop(const std::shared_ptr<Loop>& loop) {
  if (std::exchange(loop->ended, true)) return;
  loop->waiting = false;
  --runningLoops_;
}

void SnapshotSampler::Impl::publish(const core::SharedSnapshot& snapshot) {
  std::vector<core::UUID> ended;
  for (const auto& [id, mailbox] : continuations_) {
    auto slot = mailbox.lock();
    if (!slot) continue;  // its removal is already queued
    if (slot->isEnded()) {
      // Cancelled but still held by its consumer: nobody will tell us, so
      // the subscriber leaves here.
      ended.push_back(id);
      continue;
    }
    slot->put(snapshot);
  }
  for (const auto& id : ended) removeSubscriber(id);
}

}  // namespace ombrelith::grouping
