/*
 * Words an audio error twice: userMessage gives a localized sentence to show, while describe gives
 * a fixed, untranslated tag such as the audio source puts in its log lines. Both choose by kind
 * alone, and the numeric status matters only for coreAudio.
 */
#include "Audio/AudioVolumeError.h"

#include <string_view>

#include "Core/Foundation/Localized.h"
#include "Core/Foundation/SystemName.h"

namespace ombrelith::audio {

namespace {

template <class... Args>
std::string audioText(std::string_view key, Args&&... args) {
  return core::localizedIn(core::StringsCatalog::forModule("Audio"), key, std::forward<Args>(args)...);
}

}  // namespace

std::string AudioVolumeError::userMessage() const {
  switch (kind) {
    case Kind::coreAudio:
      // Per-app volume error. The arguments are the system's name and the
      // sound server's numeric error code.
      return audioText("%@ didn't accept the change (sound server error %lld).", core::systemName(),
                       static_cast<std::int64_t>(status));
    case Kind::processNotFound:
      return audioText("That app isn't playing audio any more.");
    case Kind::permissionDenied:
      return audioText("Ombrelith needs permission to change this app's audio.");
  }
  // Reached only if kind holds a value that no case above handles.
  return {};
}

std::string AudioVolumeError::describe() const {
  switch (kind) {
    case Kind::coreAudio:
      // A status of 6 reads "coreAudio(6)"; the other tags carry no number.
      return "coreAudio(" + std::to_string(status) + ")";
    case Kind::processNotFound:
      return "processNotFound";
    case Kind::permissionDenied:
      return "permissionDenied";
  }
  return {};
}

}  // namespace ombrelith::audio
