#pragma once

// What a second launch hands to the running app before it exits: the folder
// it was started in (so relative file names still mean the same file) and
// its arguments. Any program of the user can write to the socket, so the
// reader is bounded and strict: a magic line, a length, then NUL-terminated
// fields (arguments cannot hold a NUL).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::shell {

struct HandOff {
  std::string directory;
  std::vector<std::string> arguments;

  static constexpr std::string_view magic = "OMBRELITH-HANDOFF/1\n";
  static constexpr std::size_t largestPayload = 256 * 1024;
  static constexpr std::size_t mostArguments = 1024;
  // What the receiver answers once it has taken the hand-off.
  static constexpr char accepted = '1';

  // The bytes to send; nothing when the payload would exceed the limits.
  std::optional<std::string> encoded() const;

  friend bool operator==(const HandOff&, const HandOff&) = default;
};

// Reading a hand-off as its bytes arrive.
struct HandOffReading {
  enum class Status { incomplete, complete, invalid };
  Status status = Status::incomplete;
  std::optional<HandOff> handOff;  // set when complete

  // The hand-off in the bytes received so far. Bytes after the payload make
  // the whole reading invalid.
  static HandOffReading read(std::string_view bytes);
};

}  // namespace ombrelith::shell
