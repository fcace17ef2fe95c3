#pragma once

// The only road to the container engine: one HTTP/1.1 request per connection
// over the engine's Unix socket, without a body, read to its end under one
// deadline that covers connecting, writing and reading together.
//
// Every call blocks its thread until the exchange ends; callers make it off
// the interface thread. Calls may run on several threads at once: they share
// nothing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/Record.h"
#include "Docker/DockerError.h"

namespace ombrelith::docker {

// The instant a request must be over by, on the clock that keeps counting
// while the machine sleeps.
using Deadline = core::ContinuousClock::time_point;

inline Deadline deadlineAfter(core::Duration timeout) { return core::ContinuousClock::now() + timeout; }

struct HTTPResponse {
  int status = 0;
  // Names lower-cased; names and values trimmed of spaces and tabs; the later
  // of two equal names wins.
  std::map<std::string, std::string> headers;
  // The body as framed by the reply (chunks decoded).
  std::string body;

  bool isSuccess() const { return status >= 200 && status <= 299; }

  // The body of a 2xx reply; any other status is DockerError::Http with the
  // engine's own "message", or the empty text when the body carries none.
  std::expected<std::string, DockerError> successBody() const;

  friend bool operator==(const HTTPResponse&, const HTTPResponse&) = default;
};
OMBRELITH_RECORD(HTTPResponse, status, headers, body);

class UnixSocketHTTPClient {
 public:
  static constexpr core::Duration defaultTimeout = std::chrono::seconds(2);
  // Socket paths longer than this many UTF-8 bytes are refused.
  static constexpr std::size_t maxSocketPathBytes = 103;
  // A reply larger than this (head and body together) is refused as
  // malformed: nothing the engine legitimately sends comes near it, and it
  // keeps whatever listens on the socket from growing our memory at will.
  static constexpr std::size_t maxReplyBytes = std::size_t{64} << 20;

  explicit UnixSocketHTTPClient(std::string socketPath) : socketPath_(std::move(socketPath)) {}

  const std::string& socketPath() const { return socketPath_; }

  // `path` begins with "/" and holds the query; it is sent exactly as given
  // and must consist of printable ASCII other than space and "#" (else
  // Refused, nothing sent). A reply of any status is returned as it came.
  std::expected<HTTPResponse, DockerError> send(std::string_view method, std::string_view path,
                                                core::Duration timeout = defaultTimeout) const;
  std::expected<HTTPResponse, DockerError> send(std::string_view method, std::string_view path,
                                                Deadline deadline) const;

  std::expected<HTTPResponse, DockerError> get(std::string_view path, core::Duration timeout = defaultTimeout) const {
    return send("GET", path, timeout);
  }
  std::expected<HTTPResponse, DockerError> post(std::string_view path, core::Duration timeout = defaultTimeout) const {
    return send("POST", path, timeout);
  }

 private:
  std::string socketPath_;
};

// One reply header line as it arrives ("Name: value\r\n"): the lower-cased,
// trimmed name and the trimmed value; a status line starts a new head (an
// interim 1xx reply is followed by the real one). Lines without a colon are
// skipped. Used while reading a reply; public so its parsing can be tested.
void addHeaderLine(std::map<std::string, std::string>& headers, std::string_view line);

// A chunked body as it arrives. Decodes the chunks of `raw` from the size
// line at `next` on, appending their data to `body` and moving `next` past
// each whole chunk, so a longer `raw` continues where the last call stopped.
// Complete at the zero-size line: the trailers and the empty line after it
// are not waited for, as an engine may keep the connection open past them.
// Chunk extensions are ignored; a size line that is empty, not hexadecimal
// or not ASCII is malformed.
enum class ChunkProgress { incomplete, complete, malformed };
ChunkProgress decodeChunks(std::string_view raw, std::size_t& next, std::string& body);

// The message of an engine error body ({"message": "..."}), or nothing when
// the body is not such an object.
std::optional<std::string> errorMessage(std::string_view body);

}  // namespace ombrelith::docker
