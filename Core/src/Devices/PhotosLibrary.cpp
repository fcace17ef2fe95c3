/*
 * Sorts the bytes of a photo library into parts by the folder each file lies in, and derives the
 * library's display name from its path. A caller passes a path relative to the library to part,
 * then hands the result to add with the file's size. A new part has to appear in the folder table,
 * in add and in total.
 */
#include "Core/Devices/PhotosLibrary.h"

#include <utility>

namespace ombrelith::core {

namespace {

// The library's own folders, in the order they are tested; the first that
// holds the path decides.
constexpr std::pair<std::string_view, PhotosLibraryParts::Part> folders[] = {
    {"originals", PhotosLibraryParts::Part::originals},
    {"Masters", PhotosLibraryParts::Part::originals},  // libraries from before the move to "originals"
    {"resources/renders", PhotosLibraryParts::Part::edits},
    {"resources/derivatives", PhotosLibraryParts::Part::thumbnails},
    {"scopes/cloudsharing", PhotosLibraryParts::Part::sharedAlbums},
    {"database", PhotosLibraryParts::Part::database},
};

// The slash test keeps whole folder names apart: "database/x" is inside "database", "databases/x"
// is not.
bool isInside(std::string_view path, std::string_view folder) {
  if (path.substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

}  // namespace

PhotosLibraryParts::Part PhotosLibraryParts::part(std::string_view relativePath) {
  if (!relativePath.empty() && relativePath.front() == '/') relativePath.remove_prefix(1);
  for (const auto& [folder, part] : folders)
    if (isInside(relativePath, folder)) return part;
  return Part::other;
}

void PhotosLibraryParts::add(std::uint64_t bytes, Part to) {
  switch (to) {
    case Part::originals: originals += bytes; break;
    case Part::edits: edits += bytes; break;
    case Part::thumbnails: thumbnails += bytes; break;
    case Part::sharedAlbums: sharedAlbums += bytes; break;
    case Part::database: database += bytes; break;
    case Part::other: other += bytes; break;
  }
}

std::uint64_t PhotosLibraryParts::total() const {
  return originals + edits + thumbnails + sharedAlbums + database + other;
}

// "/Pictures/Trip.photoslibrary/" gives "Trip"; a path of only slashes gives "/".
std::string PhotosLibraryReport::name() const {
  std::string_view p = path;
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (auto slash = p.rfind('/'); slash != std::string_view::npos && p.size() > 1) p.remove_prefix(slash + 1);
  // A leading dot marks a hidden name, not an extension.
  if (auto dot = p.rfind('.'); dot != std::string_view::npos && dot > 0) p = p.substr(0, dot);
  return std::string(p);
}

}  // namespace ombrelith::core
