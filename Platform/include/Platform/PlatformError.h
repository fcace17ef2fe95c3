#pragma once

// Why a Platform reader failed: the system's error code and the Linux source
// it was reading when it did, a path (/proc, /sys/class/net, ...) or a
// service's bus name. Callers that report a failure in a protocol's own error
// type carry the source over, so a log line names what was actually read.

#include <string>
#include <system_error>

namespace ombrelith::platform {

struct PlatformError {
  std::error_code code;
  std::string source;

  // The error an errno stands for, at `source`.
  static PlatformError fromErrno(std::string source, int error) {
    return {std::error_code(error, std::generic_category()), std::move(source)};
  }

  // "<source>: <the code's message>".
  std::string describe() const { return source + ": " + code.message(); }

  friend bool operator==(const PlatformError&, const PlatformError&) = default;
};

}  // namespace ombrelith::platform
