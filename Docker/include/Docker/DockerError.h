#pragma once

// The one error of the container engine client, and the failure of a request
// whose reply did not decode.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::docker {

struct DockerError {
  // No engine socket was found.
  struct NoEngine {
    friend bool operator==(const NoEngine&, const NoEngine&) = default;
  };
  // The socket path's UTF-8 form is longer than 103 bytes.
  struct SocketPathTooLong {
    friend bool operator==(const SocketPathTooLong&, const SocketPathTooLong&) = default;
  };
  // Connecting, writing or reading failed with this system error number.
  struct CannotConnect {
    std::int32_t errnum = 0;
    friend bool operator==(const CannotConnect&, const CannotConnect&) = default;
  };
  // The deadline passed before a complete reply was read.
  struct TimedOut {
    friend bool operator==(const TimedOut&, const TimedOut&) = default;
  };
  // The engine closed the connection before the reply was complete.
  struct ConnectionClosed {
    friend bool operator==(const ConnectionClosed&, const ConnectionClosed&) = default;
  };
  // The reply's head or framing cannot be parsed, or the reply is too large.
  struct MalformedResponse {
    friend bool operator==(const MalformedResponse&, const MalformedResponse&) = default;
  };
  // The engine answered with a status outside 200 to 299.
  struct Http {
    int status = 0;
    std::string message;
    friend bool operator==(const Http&, const Http&) = default;
  };
  // Refused before anything was sent: a container id that fails the check,
  // a request path that is not plain, or a target that is not a container.
  struct Refused {
    friend bool operator==(const Refused&, const Refused&) = default;
  };

  std::variant<NoEngine, SocketPathTooLong, CannotConnect, TimedOut, ConnectionClosed, MalformedResponse, Http, Refused>
      value;

  static DockerError noEngine() { return {NoEngine{}}; }
  static DockerError socketPathTooLong() { return {SocketPathTooLong{}}; }
  static DockerError cannotConnect(std::int32_t errnum) { return {CannotConnect{errnum}}; }
  static DockerError timedOut() { return {TimedOut{}}; }
  static DockerError connectionClosed() { return {ConnectionClosed{}}; }
  static DockerError malformedResponse() { return {MalformedResponse{}}; }
  static DockerError http(int status, std::string message) { return {Http{status, std::move(message)}}; }
  static DockerError refused() { return {Refused{}}; }

  template <class Case>
  bool is() const {
    return std::holds_alternative<Case>(value);
  }

  // For logs; the pages choose their own words for these cases.
  std::string describe() const;

  friend bool operator==(const DockerError&, const DockerError&) = default;
};
OMBRELITH_RECORD(DockerError::NoEngine);
OMBRELITH_RECORD(DockerError::SocketPathTooLong);
OMBRELITH_RECORD(DockerError::CannotConnect, errnum);
OMBRELITH_RECORD(DockerError::TimedOut);
OMBRELITH_RECORD(DockerError::ConnectionClosed);
OMBRELITH_RECORD(DockerError::MalformedResponse);
OMBRELITH_RECORD(DockerError::Http, status, message);
OMBRELITH_RECORD(DockerError::Refused);
OMBRELITH_RECORD(DockerError, value);

// What a request that decodes its reply can end in: a DockerError, or the
// decoding error of a reply body that is not the expected JSON, passed on as
// it came.
struct EngineError {
  std::variant<DockerError, core::json::DecodeError> value;

  EngineError(DockerError error) : value(std::move(error)) {}
  EngineError(core::json::DecodeError error) : value(std::move(error)) {}

  const DockerError* docker() const { return std::get_if<DockerError>(&value); }
  const core::json::DecodeError* decoding() const { return std::get_if<core::json::DecodeError>(&value); }
  std::string describe() const;

  friend bool operator==(const EngineError&, const EngineError&) = default;
};

}  // namespace ombrelith::docker
