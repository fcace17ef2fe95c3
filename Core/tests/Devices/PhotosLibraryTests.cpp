#include <gtest/gtest.h>

#include <unordered_set>

#include "Core/Devices/PhotosLibrary.h"

namespace ombrelith::core {
namespace photos_library_tests {

using Part = PhotosLibraryParts::Part;

TEST(PhotosLibrary, FilesBelongToThePartOfTheirFolder) {
  struct Case {
    const char* path;
    Part part;
  };
  const Case cases[] = {
      {"originals/A/IMG_0001.HEIC", Part::originals},
      {"/originals/A/IMG_0001.HEIC", Part::originals},
      {"originals", Part::originals},
      {"originalsBackup/IMG_0001.HEIC", Part::other},
      {"Originals/IMG_0001.HEIC", Part::other},
      {"Masters", Part::originals},
      {"Masters/2019/IMG_0002.JPG", Part::originals},
      {"resources/renders", Part::edits},
      {"resources/renders/1/IMG_0001_1_201_a.jpeg", Part::edits},
      {"resources/rendersOld/x.jpeg", Part::other},
      {"resources/derivatives/masters/0/IMG_0001_4_5005_c.jpeg", Part::thumbnails},
      {"scopes/cloudsharing/data/1/album.jpeg", Part::sharedAlbums},
      {"database/Photos.sqlite", Part::database},
      {"database.sqlite", Part::other},
      {"//database/Photos.sqlite", Part::other},
      {"private/com.apple.photoanalysisd/caches", Part::other},
      {"", Part::other},
  };
  for (const auto& c : cases) EXPECT_EQ(PhotosLibraryParts::part(c.path), c.part) << c.path;
}

TEST(PhotosLibrary, TallyAddsToOnePartAtATime) {
  PhotosLibraryParts parts;
  EXPECT_EQ(parts.total(), 0u);
  parts.add(10, Part::edits);
  parts.add(5, Part::other);
  EXPECT_EQ(parts.total(), 15u);
  EXPECT_EQ(parts, (PhotosLibraryParts{0, 10, 0, 0, 0, 5}));
  for (Part p : PhotosLibraryParts::allParts) parts.add(1, p);
  EXPECT_EQ(parts, (PhotosLibraryParts{1, 11, 1, 1, 1, 6}));
}

TEST(PhotosLibrary, ReportNameAndState) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/Users/ada/Pictures/Photos Library.photoslibrary", "Photos Library"},
      {"/Volumes/Archive/Old Photos.photoslibrary/", "Old Photos"},
      {"/Volumes/Archive/Family", "Family"},
      {"/Volumes/Archive/2019.backup.photoslibrary", "2019.backup"},
  };
  for (const auto& c : cases) EXPECT_EQ((PhotosLibraryReport{c.path, PhotosLibraryReport::NoAccess{}}).name(), c.name);

  const std::string path = "/Users/ada/Pictures/Photos Library.photoslibrary";
  const PhotosLibraryReport measured{path, PhotosLibraryReport::Measured{}};
  const PhotosLibraryReport noAccess{path, PhotosLibraryReport::NoAccess{}};
  const PhotosLibraryReport notMeasured{path, PhotosLibraryReport::NotMeasured{}};
  EXPECT_NE(measured, noAccess);
  EXPECT_NE(measured, notMeasured);
  EXPECT_NE(noAccess, notMeasured);
  std::unordered_set<PhotosLibraryReport> set{measured, noAccess, notMeasured, noAccess};
  EXPECT_EQ(set.size(), 3u);
  EXPECT_EQ(measured.id(), path);
}

}  // namespace photos_library_tests
}  // namespace ombrelith::core
