#include "Sampling/HelperSocket.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace ombrelith::sampling {

namespace {

HelperIOError systemError(const char* step, int code) { return {HelperIOError::Kind::system, code, step}; }

// Waits until `fd` is ready for `events` or the deadline passes.
std::expected<void, HelperIOError> waitFor(int fd, short events, std::optional<HelperDeadline> deadline) {
  for (;;) {
    int timeout = -1;
    if (deadline) {
      auto left = *deadline - core::ContinuousClock::now();
      if (left <= decltype(left)::zero()) return std::unexpected(HelperIOError{HelperIOError::Kind::timedOut});
      // Round up so that a wait never ends just before the deadline.
      timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
    }
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(systemError("poll", errno));
    }
    if (n == 0) continue;  // the loop checks the deadline again
    // A hung-up or failed socket is reported by the read or write that follows.
    return {};
  }
}

}  // namespace

std::string HelperIOError::describe() const {
  switch (kind) {
    case Kind::closed:
      return "the connection was closed";
    case Kind::timedOut:
      return "no answer in time";
    case Kind::tooLong:
      return "a message longer than allowed";
    case Kind::system:
      return fmt::format("{} failed: {}", step, std::strerror(code));
  }
  return "unknown failure";
}

std::expected<core::UniqueFd, HelperIOError> connectHelperSocket(const std::filesystem::path& path,
                                                                 HelperDeadline deadline) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof(address.sun_path))
    return std::unexpected(systemError("connect", ENAMETOOLONG));
  std::memcpy(address.sun_path, text.data(), text.size());

  core::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return std::unexpected(systemError("socket", errno));
  for (;;) {
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) return fd;
    if (errno == EINTR) continue;
    // A listener whose queue is full answers EAGAIN; it counts as unreachable
    // rather than something worth waiting for within a one-second call.
    if (errno != EINPROGRESS) return std::unexpected(systemError("connect", errno));
    break;
  }
  if (auto ready = waitFor(fd.get(), POLLOUT, deadline); !ready) return std::unexpected(ready.error());
  int error = 0;
  socklen_t length = sizeof(error);
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0)
    return std::unexpected(systemError("getsockopt", errno));
  if (error != 0) return std::unexpected(systemError("connect", error));
  return fd;
}

std::expected<void, HelperIOError> writeAll(int fd, std::string_view data, std::optional<HelperDeadline> deadline) {
  while (!data.empty()) {
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (auto ready = waitFor(fd, POLLOUT, deadline); !ready) return std::unexpected(ready.error());
      continue;
    }
    if (n < 0 && (errno == EPIPE || errno == ECONNRESET))
      return std::unexpected(HelperIOError{HelperIOError::Kind::closed});
    return std::unexpected(systemError("send", n < 0 ? errno : EIO));
  }
  return {};
}

std::expected<std::string, HelperIOError> LineReader::next(std::size_t limit, std::optional<HelperDeadline> deadline) {
  std::string line;
  if (auto read = next(line, limit, deadline); !read) return std::unexpected(read.error());
  return line;
}

std::expected<void, HelperIOError> LineReader::next(std::string& line, std::size_t limit,
                                                    std::optional<HelperDeadline> deadline) {
  // A sample reply is half a megabyte at 2,000 processes: it is received in
  // place, into the storage of the caller's last line, with room for that
  // line's size made at once, and handed over without a copy when it ends the
  // bytes received, as it nearly always does.
  constexpr std::size_t chunk = 64 * 1024;
  if (handedOut_ == pending_.size()) {
    pending_.clear();
    handedOut_ = 0;
  }
  if (pending_.empty()) {
    line.clear();
    std::swap(pending_, line);
  }
  if (pending_.empty() && lastLine_ > 0) pending_.reserve(std::min(lastLine_, limit) + chunk);
  std::size_t searched = handedOut_;
  for (;;) {
    auto end = pending_.find('\n', searched);
    if (end != std::string::npos) {
      const std::size_t length = end - handedOut_;
      if (length > limit) return std::unexpected(HelperIOError{HelperIOError::Kind::tooLong});
      lastLine_ = length;
      if (handedOut_ == 0 && end + 1 == pending_.size()) {
        pending_.resize(end);
        std::swap(line, pending_);
        pending_.clear();
        return {};
      }
      line.assign(pending_, handedOut_, length);
      handedOut_ = end + 1;
      return {};
    }
    if (pending_.size() - handedOut_ > limit) return std::unexpected(HelperIOError{HelperIOError::Kind::tooLong});
    // Only the unfinished line is kept before reading on.
    if (handedOut_ > 0) {
      pending_.erase(0, handedOut_);
      handedOut_ = 0;
    }
    searched = pending_.size();

    // Into the room made already, at least a chunk: what has arrived of a
    // long line comes in one call.
    const std::size_t had = pending_.size();
    const std::size_t room = std::max(chunk, pending_.capacity() - had);
    ssize_t n = 0;
    int error = 0;
    pending_.resize_and_overwrite(had + room, [&](char* data, std::size_t) {
      n = ::recv(fd_, data + had, room, MSG_DONTWAIT);
      error = errno;
      return had + (n > 0 ? static_cast<std::size_t>(n) : 0);
    });
    if (n > 0) continue;
    if (n == 0) return std::unexpected(HelperIOError{HelperIOError::Kind::closed});
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) {
      if (auto ready = waitFor(fd_, POLLIN, deadline); !ready) return std::unexpected(ready.error());
      continue;
    }
    if (error == ECONNRESET) return std::unexpected(HelperIOError{HelperIOError::Kind::closed});
    return std::unexpected(systemError("recv", error));
  }
}

std::expected<PeerCredentials, HelperIOError> peerCredentials(int fd) {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
    return std::unexpected(systemError("getsockopt(SO_PEERCRED)", errno));
  return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

}  // namespace ombrelith::sampling
