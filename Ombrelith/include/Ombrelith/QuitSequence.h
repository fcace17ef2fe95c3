#pragma once

// The one way the app ends: every quit request (the quit command, SIGTERM or
// SIGINT, the session ending) starts the same list of steps, run one after
// the other on the event loop, each finishing when it calls its `done`.
// A step that never finishes must not keep the app alive, so the whole
// sequence has a time limit; then `finished` runs once and the app exits 0.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace ombrelith::shell {

class QuitSequence {
 public:
  using Done = std::function<void()>;
  struct Step {
    std::string name;
    std::function<void(Done done)> run;
  };

  static constexpr std::chrono::milliseconds defaultLimit{10'000};

  QuitSequence(std::vector<Step> steps, std::function<void()> finished, std::chrono::milliseconds limit = defaultLimit);
  ~QuitSequence();
  QuitSequence(const QuitSequence&) = delete;
  QuitSequence& operator=(const QuitSequence&) = delete;

  // Starts the steps; a request while they run, or after, changes nothing.
  void start();
  bool started() const { return started_; }
  bool isFinished() const { return finished_; }
  // The steps that had not finished when the time limit ended the sequence.
  const std::vector<std::string>& abandoned() const { return abandoned_; }

 private:
  void runStep(std::size_t index);
  void finish();

  std::vector<Step> steps_;
  std::function<void()> onFinished_;
  std::chrono::milliseconds limit_;
  std::unique_ptr<QTimer> deadline_;
  std::size_t current_ = 0;
  bool started_ = false;
  bool finished_ = false;
  std::vector<std::string> abandoned_;
  // Lets a step's late `done` see that the sequence is gone.
  std::shared_ptr<QuitSequence*> self_;
};

}  // namespace ombrelith::shell
