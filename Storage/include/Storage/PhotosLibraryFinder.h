#pragma once

// Finds the Photos libraries (the metadata index's answer and the Pictures
// folder) and measures each by walking it file by file into its parts. A
// Photos library is a macOS layout and the index tool is absent here, so live
// this finds only libraries copied into ~/Pictures; it reads only.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/PhotosLibrary.h"

namespace ombrelith::storage {

class LivePhotosLibrary final : public core::PhotosLibrarySource {
 public:
  using Spotlight = std::function<std::vector<std::string>()>;

  explicit LivePhotosLibrary(std::string home, Spotlight spotlight = {});

  std::vector<core::PhotosLibraryReport> report() override;
  core::PhotosLibraryReport measure(const std::string& path) override;

  // The index tool's library paths, one per line; it runs at most 10
  // seconds, and what it printed by then is kept.
  static std::vector<std::string> spotlightSearch();
  // Library paths from the Pictures folder (listed when `pictures` is none)
  // and the index, without copies in Trash folders, backups or below any
  // Library folder, each once, in ascending order.
  static std::vector<std::string> candidates(const std::string& home, const std::vector<std::string>& spotlight,
                                             const std::optional<std::vector<std::string>>& pictures = std::nullopt);
  static core::PhotosLibraryReport::State state(const std::string& library);

  const std::string& home() const { return home_; }

 private:
  std::string home_;
  Spotlight spotlight_;
};

}  // namespace ombrelith::storage
