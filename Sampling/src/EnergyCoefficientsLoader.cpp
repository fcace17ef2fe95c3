/*
 * Chooses the energy coefficients: a board's property list first, then default.plist, then the
 * built-in set, so a value comes back even if no file can be used.
 */
#include "Sampling/EnergyCoefficientsLoader.h"

#include <vector>

#include "Core/Foundation/Files.h"

namespace ombrelith::sampling {

const core::EnergyCoefficients& EnergyCoefficientsLoader::current() {
  // Loaded on the first call and kept until the process ends; later changes to the files are not
  // noticed.
  static const core::EnergyCoefficients coefficients = load(directory, boardID());
  return coefficients;
}

// With no board named, current() looks only at default.plist.
std::optional<std::string> EnergyCoefficientsLoader::boardID() { return std::nullopt; }

core::EnergyCoefficients EnergyCoefficientsLoader::load(const std::filesystem::path& folder,
                                                        const std::optional<std::string>& board) {
  std::vector<std::string> candidates;
  // A board name is a plain file name; anything that would leave the folder is ignored.
  if (board && !board->empty() && board->find('/') == std::string::npos && *board != "." && *board != "..")
    candidates.push_back(*board + ".plist");
  candidates.emplace_back("default.plist");
  for (const auto& candidate : candidates) {
    auto bytes = core::readFile(folder / candidate, 16u << 20);
    if (!bytes) continue;
    // A file that reads but does not parse is passed over like a missing one.
    if (auto coefficients = core::EnergyCoefficients::fromPropertyList(*bytes)) return *coefficients;
  }
  return core::EnergyCoefficients::builtIn;
}

}  // namespace ombrelith::sampling
