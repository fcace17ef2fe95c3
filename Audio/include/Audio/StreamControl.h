#pragma once

// Bringing one process's streams in line with its remembered setting. The
// target is the gain and output the setting asks for, or none when the app
// should play untouched; the action compares it with what was applied to the
// process before. The sound server does the mixing: a gain is the streams'
// volume as a linear factor (and mute at 0), an output is the sink they play
// on, and "remove" gives the streams back full volume, unmuted, on the
// default output.

#include <optional>
#include <set>
#include <string>

#include "Audio/AudioProcesses.h"
#include "Core/Records/AudioRecords.h"

namespace ombrelith::audio {

struct TapTarget {
  float gain = 1;
  std::string outputUID;

  friend bool operator==(const TapTarget&, const TapTarget&) = default;
};

// The output is the remembered one while it is connected, else the default;
// the gain is 0 when muted, else the volume (1 when not a number). Full gain
// on the default output needs nothing.
std::optional<TapTarget> tapTarget(const core::AudioAppSetting& setting, const OutputSnapshot& snapshot);

// What was applied to one process's streams.
struct StreamRig {
  float gain = 1;
  std::string outputUID;
  std::set<std::uint32_t> streams;  // the streams it was applied to
};

struct RigAction {
  enum class Kind { none, create, setGain, move, remove };
  Kind kind = Kind::none;
  float gain = 1;
  std::string outputUID;

  friend bool operator==(const RigAction&, const RigAction&) = default;
};

RigAction rigAction(const StreamRig* rig, const std::optional<TapTarget>& target);

}  // namespace ombrelith::audio
