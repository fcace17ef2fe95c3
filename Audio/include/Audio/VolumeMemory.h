#pragma once

// The remembered per-app audio settings and where they are kept.
//
// `VolumeMemory` maps a settings key (an app's desktop id, else its
// executable path, else "pid:" and its pid) to the app's setting. Every
// operation keeps three rules: volumes lie in 0 ... 1 (not a number counts as
// 1), no output uid is empty, and no entry is untouched (full volume, not
// muted, the default output): an app without an entry plays as it is.
//
// Stored as one JSON object with sorted keys, each value
// {"isMuted":...,"outputDeviceUID":...,"volume":...} with sorted keys and
// no whitespace, never holding a "pid:" key (those live for one run only).

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Core/Records/AudioRecords.h"

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::audio {

class VolumeMemory {
 public:
  using Settings = std::map<std::string, core::AudioAppSetting>;

  VolumeMemory() = default;
  // Any map, normalised entry by entry; entries that end untouched are left out.
  explicit VolumeMemory(const Settings& settings);
  // Stored data: none, or data that is not the stored form, is the empty
  // value; otherwise the map without its "pid:" keys, normalised.
  static VolumeMemory fromData(const std::optional<std::string>& data);

  // The stored form; none when it cannot be encoded.
  std::optional<std::string> encoded() const;

  const Settings& settings() const { return settings_; }
  core::AudioAppSetting setting(const std::string& key) const;
  bool hasSetting(const std::string& key) const { return settings_.contains(key); }

  // Each answers whether the map changed. A volume change unmutes.
  bool setVolume(double volume, const std::string& key);
  bool setMuted(bool muted, const std::string& key);
  bool setOutputDevice(const std::optional<std::string>& uid, const std::string& key);
  bool set(const core::AudioAppSetting& setting, const std::string& key);
  std::optional<core::AudioAppSetting> removeSetting(const std::string& key);

  // Undoes a change that could not be applied: puts `before` back under the
  // key, but only while the key still holds `wrote`, the setting that change
  // left there; a newer change to the same key is kept. Answers whether the
  // map changed.
  bool restore(const std::string& key, const core::AudioAppSetting& before, const core::AudioAppSetting& wrote);

  friend bool operator==(const VolumeMemory&, const VolumeMemory&) = default;

 private:
  Settings settings_;
};

// The volume rule: limited to 0 ... 1, not a number as 1.
double limitedVolume(double volume);
// The setting with the volume limited and an empty uid made none.
core::AudioAppSetting normalised(core::AudioAppSetting setting);

// Where the remembered settings are read at start and written after every
// change. Both closures may be called from any thread; `save` given none
// removes the stored settings.
struct AudioSettingsStore {
  static constexpr const char* defaultsKey = "perAppVolumeSettings";

  std::function<std::optional<std::string>()> load;
  std::function<void(const std::optional<std::string>&)> save;

  // The preferences store under `key`, the JSON kept as text.
  static AudioSettingsStore userDefaults(core::Preferences& preferences, std::string key = defaultsKey);
  // A store over memory that starts with `data`.
  static AudioSettingsStore inMemory(std::optional<std::string> data = std::nullopt);

  // Writes the memory's stored form. When it cannot be encoded, what is
  // stored stays as it was and the failure is logged: one bad entry must not
  // erase every app's setting.
  void write(const VolumeMemory& memory) const;
  void write(const std::optional<std::string>& encoded) const;
};

}  // namespace ombrelith::audio
