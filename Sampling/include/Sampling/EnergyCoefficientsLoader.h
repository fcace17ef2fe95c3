#pragma once

// The weights of the energy-impact figure for this machine: the system's
// per-board power-management property list when there is one, else its
// default one, else the built-in weights. Linux ships no such files and names
// no board, so here the answer is the built-in weights unless someone places
// a "default.plist" in the folder.

#include <filesystem>
#include <optional>
#include <string>

#include "Core/Devices/EnergyCoefficients.h"

namespace ombrelith::sampling {

struct EnergyCoefficientsLoader {
  // Where the system keeps its per-board property lists.
  static constexpr const char* directory = "/usr/share/pmenergy";

  // This machine's weights, read on first use (once per process, safe from
  // any thread) and the same value ever after.
  static const core::EnergyCoefficients& current();

  // The board identifier the property lists are named after; Linux has none.
  static std::optional<std::string> boardID();

  // The weights of "<boardID>.plist" (only when a board is given), else of
  // "default.plist", from the first one that reads, parses as a property
  // list and holds "energy_constants"; the built-in weights when neither
  // does. Never fails.
  static core::EnergyCoefficients load(const std::filesystem::path& folder, const std::optional<std::string>& board);
};

}  // namespace ombrelith::sampling
