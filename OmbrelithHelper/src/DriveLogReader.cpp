#include "OmbrelithHelper/DriveLogReader.h"

#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <spdlog/logger.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/Foundation/Clock.h"
#include "FailureText.h"
#include "OmbrelithHelper/HelperService.h"

namespace ombrelith::helper {

namespace {

// The largest answer taken from the reader: every log the service may pass
// on, with room to spare.
constexpr std::size_t largestDriveAnswer = 256 * 1024;

// How long an ended reader is waited for.
constexpr auto readerEndsWithin = std::chrono::seconds(2);

using CapabilitySets = std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3>;

template <typename Change>
std::expected<void, std::string> changeCapabilities(Change change) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  CapabilitySets sets{};
  if (::syscall(SYS_capget, &header, sets.data()) != 0) return std::unexpected(failure("capget", errno));
  change(sets);
  if (::syscall(SYS_capset, &header, sets.data()) != 0) return std::unexpected(failure("capset", errno));
  return {};
}

// Keeps `capability` alone in the permitted and effective sets (where it was
// there at all) and empties the inheritable set.
std::expected<void, std::string> keepOnlyCapability(int capability) {
  return changeCapabilities([&](CapabilitySets& sets) {
    for (std::size_t word = 0; word < sets.size(); ++word) {
      const std::uint32_t kept =
          static_cast<std::size_t>(capability) / 32 == word ? std::uint32_t{1} << (capability % 32) : 0;
      sets[word].effective &= kept;
      sets[word].permitted &= kept;
      sets[word].inheritable = 0;
    }
  });
}

// The reader's whole life; it never returns.
[[noreturn]] void serveDriveReads(int pair, pid_t parent, const DriveLogReader::Read& read) {
  // Ends with the process that started it, even one that dies without closing the pair.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(0);
  // Nothing of the serving process's but the pair: not the listening socket,
  // not a client's connection.
  if (pair > 3) ::close_range(3, static_cast<unsigned>(pair) - 1, 0);
  ::close_range(static_cast<unsigned>(pair) + 1, UINT_MAX, 0);
  if (!keepOnlyCapability(CAP_SYS_ADMIN) || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) ::_exit(1);
  for (;;) {
    char request = 0;
    const ssize_t n = ::recv(pair, &request, 1, 0);
    if (n == 0) ::_exit(0);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    const std::string answer = sampling::encodeSmartReply(read());
    if (::send(pair, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) ::_exit(1);
  }
}

}  // namespace

std::expected<void, std::string> dropCapability(int capability) {
  return changeCapabilities([&](CapabilitySets& sets) {
    const std::size_t word = static_cast<std::size_t>(capability) / 32;
    if (word >= sets.size()) return;
    const std::uint32_t bit = std::uint32_t{1} << (capability % 32);
    sets[word].effective &= ~bit;
    sets[word].permitted &= ~bit;
    sets[word].inheritable &= ~bit;
  });
}

std::expected<std::unique_ptr<DriveLogReader>, std::string> DriveLogReader::start(Read read, core::Duration timeLimit) {
  int ends[2];
  // Datagrams in order: each answer arrives whole or not at all.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    return std::unexpected(failure("socketpair", errno));
  core::UniqueFd ours(ends[0]), theirs(ends[1]);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(failure("fork", errno));
  if (pid == 0) {
    ours.reset();
    serveDriveReads(theirs.get(), parent, read);
  }
  return std::unique_ptr<DriveLogReader>(new DriveLogReader(std::move(ours), pid, timeLimit));
}

DriveLogReader::DriveLogReader(core::UniqueFd pair, pid_t pid, core::Duration timeLimit)
    : pair_(std::move(pair)), pid_(pid), timeLimit_(timeLimit), log_(core::logger("helper", "helper")) {}

DriveLogReader::~DriveLogReader() {
  std::lock_guard lock(mutex_);
  if (pair_) end({});
}

void DriveLogReader::end(const std::string& why) {
  if (!why.empty()) log_->error("The drive reader failed: {}; no drive health until the helper starts again", why);
  pair_.reset();
  // It may be inside a slow command; it is of no further use either way. A
  // child of ours that only we reap: its pid is still its own.
  core::UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  if (!pidfd || ::syscall(SYS_pidfd_send_signal, pidfd.get(), SIGKILL, nullptr, 0) != 0) ::kill(pid_, SIGKILL);
  // A drive command that does not return holds the kill off: waited for a
  // while, not for good, so that the serving thread goes on.
  const auto deadline = core::ContinuousClock::now() + readerEndsWithin;
  for (;;) {
    pid_t reaped;
    while ((reaped = ::waitpid(pid_, nullptr, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (reaped != 0) return;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - core::ContinuousClock::now());
    if (left.count() <= 0) break;
    pollfd ended{pidfd.get(), POLLIN, 0};
    if (pidfd)
      ::poll(&ended, 1, static_cast<int>(left.count()));
    else
      ::poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(left.count(), 10)));
  }
  log_->warn("The drive reader did not end within {} s of its kill; it ends when its drive command returns",
             std::chrono::duration_cast<std::chrono::seconds>(readerEndsWithin).count());
}

std::vector<sampling::HelperDriveLog> DriveLogReader::read() {
  std::lock_guard lock(mutex_);
  if (!pair_) return {};
  const char request = 'r';
  if (::send(pair_.get(), &request, 1, MSG_NOSIGNAL) != 1) {
    end(failure("asking the drive reader", errno));
    return {};
  }
  const auto deadline = core::ContinuousClock::now() + timeLimit_;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - core::ContinuousClock::now());
    if (left.count() <= 0) {
      end("no answer in time");
      return {};
    }
    pollfd ready{pair_.get(), POLLIN, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (n > 0) break;
    if (n < 0 && errno != EINTR) {
      end(failure("waiting for the drive reader", errno));
      return {};
    }
  }
  std::string answer(largestDriveAnswer, '\0');
  ssize_t n;
  do n = ::recv(pair_.get(), answer.data(), answer.size(), MSG_TRUNC | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
  if (n <= 0) {
    end(n == 0 ? std::string("it ended") : failure("reading the drive reader", errno));
    return {};
  }
  if (static_cast<std::size_t>(n) > answer.size()) {
    end("an answer over the size limit");
    return {};
  }
  answer.resize(static_cast<std::size_t>(n));
  auto logs = sampling::decodeSmartReply(answer);
  if (!logs) {
    end("an unreadable answer: " + logs.error().describe());
    return {};
  }
  if (logs->size() > HelperService::maximumDriveLogs) logs->resize(HelperService::maximumDriveLogs);
  return std::move(*logs);
}

}  // namespace ombrelith::helper
