#pragma once

// Whether the sound server (PulseAudio, or PipeWire's Pulse service) has an
// application recording from a microphone: a source output that is not
// corked (paused) on a source that is not a monitor of an output device
// (recording what the machine plays is not using the microphone).

#include <chrono>
#include <optional>

namespace ombrelith::platform {

// true or false as the server answered; absent when no server could be
// reached (none is started for us) or it did not answer within `limit`.
std::optional<bool> soundServerCaptureRunning(std::chrono::milliseconds limit = std::chrono::milliseconds(500));

}  // namespace ombrelith::platform
