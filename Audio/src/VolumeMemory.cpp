/*
 * Keeps the per-app audio settings by key and turns them into stored text and back. Changes pass
 * through set(), which normalises the values and reports whether anything changed, and callers
 * save only on true. The store below is a pair of load and save functions, so the same memory can
 * live in preferences or in a shared value.
 */
#include "Audio/VolumeMemory.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"

namespace ombrelith::audio {

namespace {

// A pid means something only while its process runs, so these keys are filtered out both when
// loading and when encoding.
bool isRunOnlyKey(const std::string& key) { return key.starts_with("pid:"); }

}  // namespace

double limitedVolume(double volume) {
  // Tested first, because NaN compares false with both bounds and would slip through the clamp.
  // Otherwise 1.7 becomes 1 and -0.2 becomes 0.
  if (std::isnan(volume)) return 1;
  return std::clamp(volume, 0.0, 1.0);
}

core::AudioAppSetting normalised(core::AudioAppSetting setting) {
  setting.volume = limitedVolume(setting.volume);
  if (setting.outputDeviceUID && setting.outputDeviceUID->empty()) setting.outputDeviceUID.reset();
  return setting;
}

VolumeMemory::VolumeMemory(const Settings& settings) {
  // Going through set() limits loaded values and drops entries equal to untouched.
  for (const auto& [key, setting] : settings) set(setting, key);
}

VolumeMemory VolumeMemory::fromData(const std::optional<std::string>& data) {
  if (!data) return {};
  auto decoded = core::json::decodeText<Settings>(*data);
  // Text that can't be decoded counts as no settings at all.
  if (!decoded) return {};
  std::erase_if(*decoded, [](const auto& entry) { return isRunOnlyKey(entry.first); });
  return VolumeMemory(*decoded);
}

std::optional<std::string> VolumeMemory::encoded() const {
  Settings kept;
  for (const auto& [key, setting] : settings_)
    if (!isRunOnlyKey(key)) kept.emplace(key, setting);
  try {
    return core::json::dump(core::json::sorted(core::json::encode(kept)));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

core::AudioAppSetting VolumeMemory::setting(const std::string& key) const {
  const auto found = settings_.find(key);
  return found == settings_.end() ? core::AudioAppSetting::untouched() : found->second;
}

bool VolumeMemory::set(const core::AudioAppSetting& setting, const std::string& key) {
  const core::AudioAppSetting next = normalised(setting);
  if (next == this->setting(key)) return false;
  // An entry equal to untouched is erased, so settings_ holds only apps that differ from it.
  if (next == core::AudioAppSetting::untouched())
    settings_.erase(key);
  else
    settings_[key] = next;
  return true;
}

bool VolumeMemory::setVolume(double volume, const std::string& key) {
  core::AudioAppSetting next = setting(key);
  next.volume = volume;
  // Setting a volume also unmutes, so asking a muted app for the volume it already has still
  // counts as a change.
  next.isMuted = false;
  return set(next, key);
}

bool VolumeMemory::setMuted(bool muted, const std::string& key) {
  core::AudioAppSetting next = setting(key);
  next.isMuted = muted;
  return set(next, key);
}

bool VolumeMemory::setOutputDevice(const std::optional<std::string>& uid, const std::string& key) {
  core::AudioAppSetting next = setting(key);
  next.outputDeviceUID = uid;
  return set(next, key);
}

std::optional<core::AudioAppSetting> VolumeMemory::removeSetting(const std::string& key) {
  const auto found = settings_.find(key);
  if (found == settings_.end()) return std::nullopt;
  core::AudioAppSetting removed = found->second;
  settings_.erase(found);
  return removed;
}

bool VolumeMemory::restore(const std::string& key, const core::AudioAppSetting& before,
                           const core::AudioAppSetting& wrote) {
  // A later change to the same key wins: the old setting is not put back over it.
  if (setting(key) != normalised(wrote)) return false;
  return set(before, key);
}

// ---- Store -------------------------------------------------------------------

AudioSettingsStore AudioSettingsStore::userDefaults(core::Preferences& preferences, std::string key) {
  // The functions hold preferences by reference, so it must outlive the store; the key is copied.
  // Saving no data removes the key.
  return {[&preferences, key] { return preferences.text(key); },
          [&preferences, key](const std::optional<std::string>& data) {
            const auto written = data ? preferences.setText(key, *data) : preferences.remove(key);
            if (!written)
              core::logger("audio", "volume")
                  ->error("Couldn't store the remembered settings: {}", written.error().describe());
          }};
}

AudioSettingsStore AudioSettingsStore::inMemory(std::optional<std::string> data) {
  struct Box {
    std::mutex mutex;
    std::optional<std::string> value;
  };
  // Both functions share one box, so copies of the store see the same value, and its mutex lets
  // them be called from different threads.
  auto box = std::make_shared<Box>();
  box->value = std::move(data);
  return {[box] {
            std::lock_guard lock(box->mutex);
            return box->value;
          },
          [box](const std::optional<std::string>& value) {
            std::lock_guard lock(box->mutex);
            box->value = value;
          }};
}

void AudioSettingsStore::write(const VolumeMemory& memory) const { write(memory.encoded()); }

void AudioSettingsStore::write(const std::optional<std::string>& encoded) const {
  // Stops here because save() takes an empty optional as a request to remove the stored settings.
  if (!encoded) {
    core::logger("audio", "volume")->error("Couldn't encode the remembered settings; the stored ones are kept");
    return;
  }
  if (save) save(encoded);
}

}  // namespace ombrelith::audio
