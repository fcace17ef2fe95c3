/*
 * Carries SIGTERM, SIGINT and SIGHUP from a signal handler to an ordinary callback on the Qt event
 * loop. The handler writes the signal's number as one byte to a pipe; a socket notifier on the
 * read end drains it and calls onSignal_ for each byte. The write end sits in a global atomic,
 * which also tells whether a relay is already active.
 */
#include "Ombrelith/SignalRelay.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace ombrelith::shell {

namespace {

std::atomic<int> relayWriteEnd{-1};
constexpr std::array<int, 3> relayedSignals{SIGTERM, SIGINT, SIGHUP};

extern "C" void relaySignalHandler(int signal) {
  // write may change errno, which the interrupted code could be about to read.
  const int saved = errno;
  const int fd = relayWriteEnd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a quit request; losing this one is harmless.
    [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

SignalRelay::SignalRelay(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
  if (relayWriteEnd.load() >= 0) return;
  int ends[2];
  // Non-blocking on both ends: the handler must not stall on a full pipe, and the read loop below
  // ends once the pipe is empty.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  readEnd_ = ends[0];
  relayWriteEnd.store(ends[1]);
  notifier_ = std::make_unique<QSocketNotifier>(readEnd_, QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    unsigned char bytes[64];
    ssize_t n;
    while ((n = ::read(readEnd_, bytes, sizeof bytes)) > 0)
      for (ssize_t i = 0; i < n; ++i)
        if (onSignal_) onSignal_(bytes[i]);
  });
  struct sigaction action {};
  action.sa_handler = relaySignalHandler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : relayedSignals) ::sigaction(signal, &action, nullptr);
}

SignalRelay::~SignalRelay() {
  if (!notifier_) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int signal : relayedSignals) ::sigaction(signal, &action, nullptr);
  const int writeEnd = relayWriteEnd.exchange(-1);
  notifier_.reset();
  ::close(readEnd_);
  ::close(writeEnd);
}

}  // namespace ombrelith::shell
