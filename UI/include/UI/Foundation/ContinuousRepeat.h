#pragma once

// A call every so many seconds on the clock that keeps counting while the
// machine sleeps, made on the interface thread for as long as the owner
// lives and the repeat runs. Stopping or restarting drops every wait still
// pending, so a late call of an earlier run never lands.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>

namespace ombrelith::ui {

class ContinuousRepeat : public QObject {
 public:
  // Each wait may end up to `tolerance` late, to share a wake-up.
  ContinuousRepeat(std::chrono::seconds interval, std::function<void()> call, QObject* parent,
                   std::chrono::seconds tolerance = std::chrono::seconds::zero());

  // Starts a new run (the first call one interval from now).
  void start();
  void stop();
  bool isRunning() const { return running_; }
  // The run's number: each start and stop makes a new one.
  std::uint64_t run() const { return run_; }

  // Tests make the pending wait end at once.
  void fireNow();

 private:
  void arm();

  std::chrono::seconds interval_;
  std::chrono::seconds tolerance_;
  std::function<void()> call_;
  std::uint64_t run_ = 0;
  bool running_ = false;
};

}  // namespace ombrelith::ui
