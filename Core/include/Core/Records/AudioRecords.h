#pragma once

// What per-app volume passes between the audio source and the interface: the
// processes playing sound, the setting remembered for an app, and the output
// devices an app can be sent to.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

// The setting remembered for one app. Every field may change.
struct AudioAppSetting {
  double volume = 1.0;  // 0 to 1
  bool isMuted = false;
  std::optional<std::string> outputDeviceUID;  // absent: the system's default output

  // Full volume, not muted, default output: the app plays as the system plays it.
  static AudioAppSetting untouched() { return AudioAppSetting{1.0, false, std::nullopt}; }

  // True when the app needs no intervention at all. A volume above 1 still
  // leaves the sound as the system plays it.
  bool isUntouched() const { return volume >= 1.0 && !isMuted && !outputDeviceUID; }

  double effectiveVolume() const { return isMuted ? 0.0 : volume; }

  friend bool operator==(const AudioAppSetting&, const AudioAppSetting&) = default;
};
OMBRELITH_RECORD(AudioAppSetting, volume, isMuted, outputDeviceUID);

// One process playing sound; identified by its pid.
struct AudioClient {
  std::int32_t pid = 0;
  std::string app;  // the identifier of the app the process belongs to
  double volume = 1.0;
  bool isMuted = false;
  std::optional<std::string> outputDeviceUID;
  std::string settingsKey;  // where the app's setting is remembered
  // The user has not allowed audio capture, so only silence comes from this
  // app; it plays untouched.
  bool needsPermission = false;

  // Builds a client; without a settings key the app's identifier is the key.
  static AudioClient make(std::int32_t pid, std::string app, double volume, bool isMuted,
                          std::optional<std::string> outputDeviceUID, std::optional<std::string> settingsKey,
                          bool needsPermission) {
    std::string key = settingsKey ? std::move(*settingsKey) : app;
    return AudioClient{pid, std::move(app), volume, isMuted, std::move(outputDeviceUID), std::move(key),
                       needsPermission};
  }

  std::int32_t id() const { return pid; }
  AudioAppSetting setting() const { return AudioAppSetting{volume, isMuted, outputDeviceUID}; }

  friend bool operator==(const AudioClient&, const AudioClient&) = default;
};
OMBRELITH_RECORD(AudioClient, pid, app, volume, isMuted, outputDeviceUID, settingsKey, needsPermission);

// One output device; identified by its uid.
struct AudioOutputDevice {
  std::string uid;
  std::string name;
  bool isDefault = false;

  const std::string& id() const { return uid; }

  friend bool operator==(const AudioOutputDevice&, const AudioOutputDevice&) = default;
};
OMBRELITH_RECORD(AudioOutputDevice, uid, name, isDefault);

OMBRELITH_JSON_CODING(AudioAppSetting);
OMBRELITH_JSON_CODING(AudioClient);
OMBRELITH_JSON_CODING(AudioOutputDevice);

}  // namespace ombrelith::core
