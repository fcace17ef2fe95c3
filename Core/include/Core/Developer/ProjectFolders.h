#pragma once

// The file-system side of recognising a project: listing its folders and
// reading its marker files, so that ProjectMarkers can judge them. Both stay
// inside the project: no symbolic link is followed, no other file system is
// entered, only regular files are read and each read is bounded.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/ProjectMarkers.h"

namespace ombrelith::core::ProjectFolders {

struct Limits {
  int depth = 2;                        // folder levels listed below the root
  std::size_t folders = 300;            // folders listed below the root, at most
  std::size_t namesPerFolder = 10'000;  // entries kept of one folder, at most
  std::size_t fileBytes = 1u << 20;     // bytes read of one file, at most
};

// The root first, then the folders below it (breadth first, by name),
// skipping ProjectMarkers::skippedFolders, hidden folders, links, folders on
// another file system and folders that cannot be opened (their names still
// count in their parent's listing). Nothing when the root cannot be listed.
std::optional<std::vector<MarkerFolder>> collect(const std::filesystem::path& root, const Limits& limits = {});

// The first `limit` bytes of a regular file below the root, by its path
// relative to the root. Nothing for a link anywhere on the way, a path that
// leaves the root ("..", absolute), or anything that is not a regular file.
std::optional<std::string> readFile(const std::filesystem::path& root, std::string_view relativePath,
                                    std::size_t limit = 1u << 20);

// collect, then ProjectMarkers::inspect with readFile; nothing when the root
// cannot be listed.
std::optional<ProjectInspection> inspect(const std::filesystem::path& root, const Limits& limits = {});

}  // namespace ombrelith::core::ProjectFolders
