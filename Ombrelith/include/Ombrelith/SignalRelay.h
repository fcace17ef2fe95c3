#pragma once

// SIGTERM, SIGINT and SIGHUP brought into the event loop: the handler only
// writes the signal's number to a pipe, and the loop reads it and calls the
// callback there, where any work is safe.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace ombrelith::shell {

class SignalRelay {
 public:
  // One relay per process; a second one is refused (valid() false).
  explicit SignalRelay(std::function<void(int signal)> onSignal);
  ~SignalRelay();
  SignalRelay(const SignalRelay&) = delete;
  SignalRelay& operator=(const SignalRelay&) = delete;

  bool valid() const { return notifier_ != nullptr; }

 private:
  std::function<void(int)> onSignal_;
  int readEnd_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace ombrelith::shell
