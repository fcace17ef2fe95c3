/*
 * Runs a list of quit steps one after another and calls a finishing callback once, either after
 * the last step reports done or when the time limit runs out. start arms the deadline and runs
 * step 0; each step gets a done callback that queues the next index on the event loop. current_
 * and finished_ decide whether a late done still counts.
 */
#include "Ombrelith/QuitSequence.h"

#include <fmt/ranges.h>

#include <QTimer>

#include "Core/Foundation/Log.h"

namespace ombrelith::shell {

QuitSequence::QuitSequence(std::vector<Step> steps, std::function<void()> finished, std::chrono::milliseconds limit)
    : steps_(std::move(steps)),
      onFinished_(std::move(finished)),
      limit_(limit),
      self_(std::make_shared<QuitSequence*>(this)) {}

// Callbacks already handed out share this pointer, so a done called after destruction finds null
// and returns.
QuitSequence::~QuitSequence() { *self_ = nullptr; }

void QuitSequence::start() {
  if (started_) return;
  started_ = true;
  deadline_ = std::make_unique<QTimer>();
  deadline_->setSingleShot(true);
  QObject::connect(deadline_.get(), &QTimer::timeout, [this] {
    // With three steps and current_ at 1, this names steps 1 and 2: the one being waited for and
    // the one not started.
    for (std::size_t i = current_; i < steps_.size(); ++i) abandoned_.push_back(steps_[i].name);
    core::logger("app", "model")
        ->warn("Quit went ahead after {} ms without: {}", limit_.count(), fmt::join(abandoned_, ", "));
    finish();
  });
  deadline_->start(limit_);
  runStep(0);
}

void QuitSequence::runStep(std::size_t index) {
  if (finished_) return;
  current_ = index;
  if (index >= steps_.size()) {
    finish();
    return;
  }
  // Each step's `done` counts once, and only while the sequence waits for it.
  auto self = self_;
  auto called = std::make_shared<bool>(false);
  Done done = [self, called, index] {
    if (*called || !*self) return;
    *called = true;
    QuitSequence* sequence = *self;
    if (sequence->finished_ || sequence->current_ != index) return;
    // The next step starts from the event loop, not inside this one's call.
    QTimer::singleShot(0, [self, index] {
      if (*self) (*self)->runStep(index + 1);
    });
  };
  steps_[index].run(std::move(done));
}

void QuitSequence::finish() {
  if (finished_) return;
  finished_ = true;
  if (deadline_) deadline_->stop();
  if (onFinished_) onFinished_();
}

}  // namespace ombrelith::shell
