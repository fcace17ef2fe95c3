#pragma once

// The Unix-socket pieces both ends of the helper link use: connecting,
// whole-line reads and whole writes under an optional deadline on the
// continuous clock, and the peer's credentials.

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/UniqueFd.h"

namespace ombrelith::sampling {

using HelperDeadline = core::ContinuousClock::time_point;

struct HelperIOError {
  enum class Kind {
    closed,    // the other end closed the connection
    timedOut,  // the deadline passed
    tooLong,   // a line longer than allowed
    system,    // a call failed; `code` holds errno
  };
  Kind kind = Kind::system;
  int code = 0;
  std::string step;  // the call that failed, for system errors

  std::string describe() const;
  friend bool operator==(const HelperIOError&, const HelperIOError&) = default;
};

// A stream connection to a Unix socket, close-on-exec and non-blocking.
std::expected<core::UniqueFd, HelperIOError> connectHelperSocket(const std::filesystem::path& path,
                                                                 HelperDeadline deadline);

// Writes every byte, waiting for room while the deadline allows; never raises SIGPIPE.
std::expected<void, HelperIOError> writeAll(int fd, std::string_view data, std::optional<HelperDeadline> deadline);

// Reads lines from one connection, keeping what arrived after a line's end
// for the next call.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line without its "\n". A line of more than `limit` bytes fails
  // with tooLong; an end of the stream before the "\n" fails with closed.
  std::expected<std::string, HelperIOError> next(std::size_t limit, std::optional<HelperDeadline> deadline);
  // The same into `line`, whose storage the reader takes back for the lines
  // after: a caller that keeps `line` receives every line without allocating.
  std::expected<void, HelperIOError> next(std::string& line, std::size_t limit, std::optional<HelperDeadline> deadline);
  // Bytes received past the last line returned.
  bool hasPending() const { return pending_.size() > handedOut_; }
  // Whether a whole line has been received past the last line returned, so
  // that the next call returns without waiting.
  bool hasWholeLine() const { return pending_.find('\n', handedOut_) != std::string::npos; }

 private:
  int fd_;
  std::string pending_;
  // The bytes at the front of `pending_` already returned as lines: dropped
  // only before the next read, so that many short lines in one read cost
  // one move of the rest, not one each.
  std::size_t handedOut_ = 0;
  std::size_t lastLine_ = 0;  // the last line's length, to make room for the next at once
};

struct PeerCredentials {
  pid_t pid = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  friend bool operator==(const PeerCredentials&, const PeerCredentials&) = default;
};

// Who was at the other end when the connection was made (or, for a socket
// that systemd listens on, the process that listens).
std::expected<PeerCredentials, HelperIOError> peerCredentials(int fd);

}  // namespace ombrelith::sampling
