#pragma once

// The one error of per-app volume. `coreAudio` carries the sound server's
// error code unchanged (the name is the interface's, shared with the other
// systems' sources); `processNotFound` is a request for a process that plays
// no stream any more. `permissionDenied` belongs to systems that ask the user
// before one app may change another's audio; Linux has no such consent, so
// the live source never reports it.

#include <cstdint>
#include <string>

#include "Core/Records/AudioSource.h"

namespace ombrelith::audio {

struct AudioVolumeError {
  enum class Kind { coreAudio, processNotFound, permissionDenied };

  Kind kind = Kind::coreAudio;
  std::int32_t status = 0;  // only for coreAudio

  static AudioVolumeError coreAudio(std::int32_t status) { return {Kind::coreAudio, status}; }
  static AudioVolumeError processNotFound() { return {Kind::processNotFound, 0}; }
  static AudioVolumeError permissionDenied() { return {Kind::permissionDenied, 0}; }

  bool needsPermission() const { return kind == Kind::permissionDenied; }
  // The sentence shown to the user.
  std::string userMessage() const;
  // The case name, with the status in parentheses for coreAudio: for logs.
  std::string describe() const;
  // What the interface receives.
  core::AudioChangeFailure failure() const { return {needsPermission(), userMessage()}; }

  friend bool operator==(const AudioVolumeError&, const AudioVolumeError&) = default;
};

}  // namespace ombrelith::audio
