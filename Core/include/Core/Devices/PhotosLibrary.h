#pragma once

// What a Photos library takes: originals, edits, thumbnails, shared albums,
// its database and everything else, and the per-library report the storage
// page shows, with whether the library could be measured.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct PhotosLibraryParts {
  enum class Part { originals, edits, thumbnails, sharedAlbums, database, other };
  static constexpr std::array<Part, 6> allParts{Part::originals,    Part::edits,    Part::thumbnails,
                                                Part::sharedAlbums, Part::database, Part::other};

  std::uint64_t originals = 0;     // photos and videos as taken or imported
  std::uint64_t edits = 0;         // edited versions the library saved
  std::uint64_t thumbnails = 0;    // smaller copies and previews it made itself
  std::uint64_t sharedAlbums = 0;  // shared albums kept on this machine
  std::uint64_t database = 0;      // the library's database
  std::uint64_t other = 0;         // everything else in the library folder

  // The part a file belongs to, by its path relative to the library folder
  // (one leading "/" is allowed). Exact, case-sensitive folder matches.
  static Part part(std::string_view relativePath);

  void add(std::uint64_t bytes, Part to);
  std::uint64_t total() const;

  friend bool operator==(const PhotosLibraryParts&, const PhotosLibraryParts&) = default;
};
OMBRELITH_RECORD(PhotosLibraryParts, originals, edits, thumbnails, sharedAlbums, database, other);

// Identified by its path.
struct PhotosLibraryReport {
  struct Measured {
    PhotosLibraryParts parts;
    friend bool operator==(const Measured&, const Measured&) = default;
  };
  // The library's folder cannot be listed (the system keeps it private).
  struct NoAccess {
    friend bool operator==(const NoAccess&, const NoAccess&) = default;
  };
  // Found but not measured: outside the home folder, or gone.
  struct NotMeasured {
    friend bool operator==(const NotMeasured&, const NotMeasured&) = default;
  };
  using State = std::variant<Measured, NoAccess, NotMeasured>;

  std::string path;  // the library's folder
  State state = NotMeasured{};

  const std::string& id() const { return path; }
  // The folder's last component without its extension.
  std::string name() const;

  friend bool operator==(const PhotosLibraryReport&, const PhotosLibraryReport&) = default;
};
OMBRELITH_RECORD(PhotosLibraryReport::Measured, parts);
OMBRELITH_RECORD(PhotosLibraryReport::NoAccess);
OMBRELITH_RECORD(PhotosLibraryReport::NotMeasured);
OMBRELITH_RECORD(PhotosLibraryReport, path, state);

// Finds the Photos libraries and measures them.
class PhotosLibrarySource {
 public:
  virtual ~PhotosLibrarySource() = default;
  // One report per library found; those outside the home folder not measured.
  virtual std::vector<PhotosLibraryReport> report() = 0;
  // Measures one library on request: measured, no access, or not measured
  // when nothing is at the path.
  virtual PhotosLibraryReport measure(const std::string& path) = 0;
};

}  // namespace ombrelith::core
