#pragma once

// The user's developer projects at a glance, read from the disk: the projects
// the project space discovery finds, each with the languages and runtime
// version its marker files name, the room its folder takes and when it was
// last worked on. The list comes out in two stages: first without sizes, then
// with the sizes filled in as each folder is measured.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Core/Developer/ProjectGlance.h"
#include "Core/Developer/ProjectMarkers.h"

namespace ombrelith::storage {

class LiveProjectGlance final : public core::ProjectGlanceSource {
 public:
  // The bytes a project folder occupies; nothing when it cannot be measured.
  using Measure = std::function<std::optional<std::uint64_t>(const std::string& folder)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  // Interim lists are sent at most this often while the folders are measured.
  static constexpr std::chrono::milliseconds reportInterval{500};

  // `measure` and `clock` default to the storage scanner's path measurement
  // and the steady clock; tests replace them.
  explicit LiveProjectGlance(std::string home, Measure measure = {}, Clock clock = {});

  const std::string& home() const { return home_; }

  // Blocking, never fails. Calls `update` with the list before any folder is
  // measured, at most every half second while measuring, and once more at
  // the end (also when stopped); returns that last list. Once `stop` is
  // requested no further folder is read or measured; folders not yet
  // measured keep no size.
  std::vector<core::ProjectGlance> glances(const Progress& update, std::stop_token stop = {}) override;

  // The root, its folders and theirs, by the project folder reader's rules,
  // less bundles and Xcode project folders. A root that cannot be listed is
  // one folder without entries.
  static std::vector<core::MarkerFolder> markerFolders(const std::string& root);

  // The text of a regular file (never through a link at its own name): at
  // most its first MiB, and nothing when that is empty or not valid UTF-8.
  static std::optional<std::string> readText(const std::string& path);

 private:
  std::string home_;
  Measure measure_;
  Clock clock_;
};

}  // namespace ombrelith::storage
