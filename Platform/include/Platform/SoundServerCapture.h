#pragma once

// Whether the sound server (PulseAudio, or PipeWire's Pulse service) has an
// application recording from a microphone: a source output that is not
// corked (paused) on a source that is not a monitor of an output device
// (recording what the machine plays is not using the microphone).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::platform {

// true or false as the server answered; absent when no server could be
// reached (none is started for us) or it did not answer within `limit`.
std::optional<bool> soundServerCaptureRunning(std::chrono::milliseconds limit = std::chrono::milliseconds(500));

// One application recording from a microphone, as the stream's properties
// name it (each empty when the stream does not say).
struct RecordingApp {
  std::int32_t pid = 0;  // application.process.id
  std::string binary;    // application.process.binary
  std::string name;      // application.name
  friend bool operator==(const RecordingApp&, const RecordingApp&) = default;
};
// A recording stream's app from its three properties' texts: a process id
// that is not a whole number in range reads as 0 (unknown).
RecordingApp recordingAppFromProperties(std::string_view processID, std::string binary, std::string name);

// The applications recording now, one per stream, in the server's order;
// absent as above.
std::optional<std::vector<RecordingApp>> soundServerRecordingApps(
    std::chrono::milliseconds limit = std::chrono::milliseconds(500));

}  // namespace ombrelith::platform
