/*
 * Decides, without touching a stream, what a remembered setting asks for and which single step
 * leads there from the present rig.
 */
#include "Audio/StreamControl.h"

#include <algorithm>
#include <cmath>

namespace ombrelith::audio {

std::optional<TapTarget> tapTarget(const core::AudioAppSetting& setting, const OutputSnapshot& snapshot) {
  // A chosen output that is not present falls back to the default.
  const std::string output = setting.outputDeviceUID && snapshot.uids.contains(*setting.outputDeviceUID)
                                 ? *setting.outputDeviceUID
                                 : snapshot.defaultUID;
  const double volume = setting.isMuted ? 0.0 : setting.volume;
  const float gain = std::isnan(volume) ? 1.0f : static_cast<float>(std::clamp(volume, 0.0, 1.0));
  if (gain < 1) return TapTarget{gain, output};
  // Full gain on the default output is how an untouched app plays, so no rig is needed.
  if (output == snapshot.defaultUID) return std::nullopt;
  return TapTarget{1, output};
}

RigAction rigAction(const StreamRig* rig, const std::optional<TapTarget>& target) {
  using Kind = RigAction::Kind;
  if (!rig) return target ? RigAction{Kind::create, target->gain, target->outputUID} : RigAction{};
  if (!target) return {Kind::remove, 1, {}};
  // Output is compared before gain, so changing both gives one move that carries the new gain.
  if (rig->outputUID != target->outputUID) return {Kind::move, target->gain, target->outputUID};
  if (rig->gain == target->gain) return {};
  return {Kind::setGain, target->gain, target->outputUID};
}

}  // namespace ombrelith::audio
