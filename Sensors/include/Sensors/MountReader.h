#pragma once

// Reads the space of a mounted volume without ever keeping its caller more
// than a few seconds. statvfs on a network share whose server has gone away
// can block for minutes, so every read runs on a small throw-away thread of
// its own; when that thread has not answered in time the caller hears that
// the volume is not responding, and the path is not asked again until the
// blocked read has really come back (so at most one thread per path is ever
// stuck).

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Core/Devices/MountEntry.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::sensors {

class MountReader {
 public:
  struct Outcome {
    enum class Kind {
      figures,        // the read came back in time; `space` holds its figures
      gone,           // the read came back in time without figures
      notResponding,  // no answer in time, or an earlier read of the path is still out
    };
    Kind kind = Kind::gone;
    core::DriveSpace space;  // meaningful for `figures` only

    static Outcome figuresOf(core::DriveSpace space) { return {Kind::figures, space}; }
    static Outcome gone() { return {Kind::gone, {}}; }
    static Outcome notResponding() { return {Kind::notResponding, {}}; }
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  // The blocking read: the figures of the volume holding a path, or nothing
  // when it cannot be asked. Called on the reader's threads, possibly after
  // the reader itself is gone, so it must not refer to the reader.
  using ReadFunction = std::function<std::optional<core::DriveSpace>(const std::string& path)>;

  static constexpr core::Duration defaultTimeout = std::chrono::seconds(3);
  // Enough for statvfs and its caller; the thread does nothing else.
  static constexpr std::size_t threadStackBytes = 131'072;

  // statvfs of the path.
  static std::optional<core::DriveSpace> volumeSpace(const std::string& path);

  explicit MountReader(ReadFunction read = volumeSpace, core::Duration timeout = defaultTimeout);
  ~MountReader();
  MountReader(const MountReader&) = delete;
  MountReader& operator=(const MountReader&) = delete;

  // Blocks at most about `timeout`. Safe to call from several threads.
  Outcome read(const std::string& path);

  // Whether a read of the path has started and not yet come back.
  bool isWaiting(const std::string& path) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ombrelith::sensors
