/*
 * Runs the cloud, snapshot and photo library finders against home folders built by TestFolder and
 * against literal text. Where a test needs a file's cloud state, it passes in a function that
 * answers a CloudItemState for a path. The finder combines that state with the file's size and
 * place to decide whether it is offered as a download, and whether its removal is refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Storage/CloudFinders.h"
#include "Storage/PhotosLibraryFinder.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace cloud_finders_tests {

namespace fs = std::filesystem;
using testing::TestFolder;

// A sync client that reports every file as downloaded and stored in the cloud.
std::optional<CloudItemState> everyFileInTheCloud(const std::string&) { return CloudItemState{true, true, false}; }

TEST(CloudFolders, DisplayNamesAndListingOrder) {
  struct Case {
    const char* folder;
    const char* shown;
  };
  // The name splits at its first hyphen, so A-B-C gives A (B-C). Equal halves collapse into one,
  // an empty first half leaves only the rest, and a lone hyphen stays as it is.
  for (const Case& c :
       {Case{"Dropbox", "Dropbox"}, Case{"OneDrive-Personal", "OneDrive (Personal)"}, Case{"Box-Box", "Box"},
        Case{"GoogleDrive-account", "Google Drive (account)"}, Case{"Some-Service-Name", "Some (Service-Name)"},
        Case{"-Archive", "Archive"}, Case{"A-B-C", "A (B-C)"}, Case{"GoogleDrive", "Google Drive"}, Case{"-", "-"}})
    EXPECT_EQ(CloudFolders::displayName(c.folder), c.shown) << c.folder;

  TestFolder home;
  const std::string h = home.path().string();
  for (const char* name : {".DS_Store", "OneDrive-Personal", "Dropbox", "Box-Box"})
    fs::create_directories(CloudFolders::storageFolder(h) / name);
  fs::create_directories(home / "Library/Mobile Documents");
  fs::create_directories(home / "Nextcloud");
  home.write("Dropbox", "a file, not a sync folder");
  std::vector<std::string> names;
  for (const auto& f : CloudFolders::folders(h, "iCloud Drive")) names.push_back(f.name);
  // The caller's label for iCloud comes first, then the storage folder's entries in name order
  // without the hidden one, then Nextcloud from the home folder. Dropbox appears once, since the
  // plain file of that name adds nothing.
  EXPECT_EQ(names, (std::vector<std::string>{"iCloud Drive", "Box", "Dropbox", "OneDrive (Personal)", "Nextcloud"}));
}

TEST(CloudFolders, MeasuresLocallyButEvictsNothingHere) {
  TestFolder home;
  const std::string h = home.path().string();
  // The least size offered is 1,000,000 bytes: big.bin just qualifies and small.bin misses by one
  // byte.
  home.write("Nextcloud/big.bin", std::string(1'000'000, 'b'));
  home.write("Nextcloud/small.bin", std::string(999'999, 's'));
  home.write("Nextcloud/.hidden.bin", std::string(1'000'000, 'h'));
  home.write("Nextcloud/Tool.app/inner.bin", std::string(1'000'000, 'i'));
  const CloudFolder nextcloud{"Nextcloud", (home / "Nextcloud").string(), false};
  auto usage = CloudFolders::usage(nextcloud, h, "iCloud Drive", everyFileInTheCloud);
  ASSERT_TRUE(usage);
  ASSERT_EQ(usage->downloads.size(), 1u);  // hidden files and package contents are not offered...
  EXPECT_EQ(usage->downloads[0].place, "Nextcloud");
  EXPECT_GE(usage->localBytes, 3'999'999u);  // ...but count where they lie
  // Without a client that reports cloud state, nothing is offered at all.
  EXPECT_TRUE(CloudFolders::usage(nextcloud, h, "iCloud Drive")->downloads.empty());
  // Place and state are acceptable here, so the call gets as far as the eviction itself, which
  // this environment does not provide.
  EXPECT_EQ(CloudFolders::removeDownload((home / "Nextcloud/big.bin").string(), h, everyFileInTheCloud).error(),
            CloudRemovalError::unavailable);
  // No such file was written: a path outside the sync folders is refused for its place, whatever
  // the state says.
  EXPECT_EQ(CloudFolders::removeDownload((home / "Downloads/x.bin").string(), h, everyFileInTheCloud).error(),
            CloudRemovalError::notPermitted);
  EXPECT_EQ(CloudFolders::removeDownload(CloudFolders::storageFolder(h).string(), h, everyFileInTheCloud).error(),
            CloudRemovalError::notPermitted);
  // Differs from everyFileInTheCloud in the third flag alone, which turns unavailable into
  // notPermitted for the same file.
  auto uploading = [](const std::string&) { return std::optional<CloudItemState>(CloudItemState{true, true, true}); };
  EXPECT_EQ(CloudFolders::removeDownload((home / "Nextcloud/big.bin").string(), h, uploading).error(),
            CloudRemovalError::notPermitted);
  fs::remove_all(home / "Nextcloud");
  EXPECT_EQ(CloudFolders::usage(nextcloud, h, "iCloud Drive").error(), ProtectedFolderError::noAccess);
}

TEST(ICloudDownloads, PlacesAndContainers) {
  // CloudDocs takes the caller's label, the other container its last part between tildes, and an
  // id with no such part comes back unchanged.
  EXPECT_EQ(ICloudDownloads::place("com~apple~CloudDocs", "Drive"), "Drive");
  EXPECT_EQ(ICloudDownloads::place("iCloud~com~apple~Pages", "Drive"), "Pages");
  EXPECT_EQ(ICloudDownloads::place("~~", "Drive"), "~~");
  TestFolder home;
  const std::string h = home.path().string();
  EXPECT_TRUE(ICloudDownloads::find(h, "Drive")->empty());
  home.write("Library/Mobile Documents/com~apple~CloudDocs/a.bin", std::string(2'000'000, 'a'));
  home.write("Library/Mobile Documents/iCloud~com~apple~Pages/Documents/b.bin", std::string(2'000'000, 'b'));
  home.write("Library/Mobile Documents/com~apple~Preview/c.bin", std::string(3'000'000, 'c'));
  auto found = ICloudDownloads::find(h, "Drive", everyFileInTheCloud);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ(found->at(0).place, "Drive");  // equal sizes by path
  EXPECT_EQ(found->at(1).place, "Pages");
  EXPECT_EQ(ICloudDownloads::removeDownload((home / "Library/CloudStorage/x").string(), h, everyFileInTheCloud).error(),
            CloudRemovalError::notPermitted);
}

TEST(LocalSnapshots, ParsesTheFirstDateOfEachLine) {
  const core::LocalCalendar berlin("Europe/Berlin");
  const auto dates = LocalSnapshots::parse(
      "Snapshots for disk /:\ncom.apple.TimeMachine.2024-05-02-080000.local\n"
      "com.apple.TimeMachine.2024-05-01-093015.local\ncom.apple.TimeMachine.2024-13-01-000000.local\n"
      "x.2024-02-30-000000 and 2024-03-01-000000\n",
      berlin);
  EXPECT_EQ(dates, (std::vector<core::Date>{berlin.date(2024, 5, 1, 9, 30, 15), berlin.date(2024, 5, 2, 8, 0, 0)}));
  EXPECT_TRUE(LocalSnapshots::dates(berlin).empty());  // no such tool here
}

TEST(LivePhotosLibrary, CandidatesAndParts) {
  const std::vector<std::string> spotlight{"/h/Pictures/Photos Library.photoslibrary",
                                           "/h/.Trash/Old.photoslibrary",
                                           "/Volumes/B/Backups.backupdb/x/P.photoslibrary",
                                           "/h/Library/Containers/P.photoslibrary",
                                           "/h/Other.PhotosLibrary",
                                           "/Volumes/Ext/Big.photoslibrary",
                                           "not a path"};
  // Trash, backup, Library and relative paths drop out, as does the extension in other capitals.
  // The library in Pictures is known from both lists but appears once. Capitals sort first, so
  // /Volumes precedes /h.
  EXPECT_EQ(LivePhotosLibrary::candidates("/h", spotlight, std::vector<std::string>{"Photos Library.photoslibrary"}),
            (std::vector<std::string>{"/Volumes/Ext/Big.photoslibrary", "/h/Pictures/Photos Library.photoslibrary"}));

  TestFolder home;
  const std::string h = home.path().string();
  const std::string lib = "Pictures/Photos Library.photoslibrary/";
  home.write(lib + "originals/A/1.heic", std::string(5000, 'o'));
  home.write(lib + "Masters/2.jpg", std::string(5000, 'm'));
  home.write(lib + "resources/renders/3.jpg", std::string(5000, 'e'));
  home.write(lib + "resources/derivatives/4.jpg", std::string(5000, 't'));
  home.write(lib + "database/Photos.sqlite", std::string(5000, 'd'));
  home.write(lib + "originalsX/5.jpg", std::string(5000, 'x'));
  // The search result names a library that the test never creates, so it is listed as not measured
  // instead of being dropped.
  LivePhotosLibrary finder(h, [] { return std::vector<std::string>{"/Volumes/Ext/Big.photoslibrary"}; });
  const auto reports = finder.report();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<core::PhotosLibraryReport::NotMeasured>(reports[0].state));
  const auto* measured = std::get_if<core::PhotosLibraryReport::Measured>(&reports[1].state);
  ASSERT_NE(measured, nullptr);
  // The six files are equally large, so the one under renders serves as the unit and block size
  // does not matter. originals and Masters make two units; originalsX only shares a prefix and
  // falls under other.
  EXPECT_EQ(measured->parts.originals, 2 * measured->parts.edits);
  EXPECT_EQ(measured->parts.thumbnails, measured->parts.edits);
  EXPECT_EQ(measured->parts.database, measured->parts.edits);
  EXPECT_EQ(measured->parts.other, measured->parts.edits);
  EXPECT_TRUE(std::holds_alternative<core::PhotosLibraryReport::NotMeasured>(finder.measure(h + "/gone").state));
  EXPECT_TRUE(LivePhotosLibrary(h, [] { return std::vector<std::string>{}; }).report().size() == 1u);
}

}  // namespace cloud_finders_tests
}  // namespace ombrelith::storage
