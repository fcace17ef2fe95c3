/*
 * Checks the finders that list cleanup candidates in a home folder, from leftover downloads to
 * message attachments, and the helpers that measure folders. Most tests write a tree under a
 * TestFolder, pass the folder to a finder and compare the returned list, which comes largest first
 * where sizes differ. Ages are subtracted from a fixed date instead of the system clock, so a
 * threshold can be hit to the second. For downloads, captures and backups a missing folder gives
 * an empty list, while a plain file in its place gives noAccess. Message attachments answer
 * notFound for a missing folder.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "Storage/CategoryRules.h"
#include "Storage/FolderFinders.h"
#include "Testing/RecordChecks.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace folder_finders_tests {

namespace fs = std::filesystem;
using testing::TestFolder;

// In seconds, the unit findersAt takes, so an age of eight days is written 1e9 - 8 * findersDay.
constexpr double findersDay = 86'400;

core::Date findersAt(double seconds) { return core::dateFromReference(seconds); }

// A small type table of weight:type:pattern lines, so that the kinds found don't depend on the
// MIME database installed on the machine. An extension that isn't listed here, such as webm or
// xyz, has no type unless a test adds it.
MimeDatabase findersTypes() {
  MimeDatabase types;
  types.addGlobs(
      "50:image/png:*.png\n50:image/jpeg:*.jpg\n50:video/quicktime:*.mov\n50:video/mp4:*.mp4\n"
      "50:audio/mpeg:*.mp3\n50:application/pdf:*.pdf\n50:application/zip:*.zip\n50:text/plain:*.txt\n"
      "50:application/x-shellscript:*.sh\n");
  // A shell script has an application type of its own. This line ties it to text/plain, which
  // matters where a kind is decided by what a type derives from.
  types.addSubclasses("application/x-shellscript text/plain\n");
  return types;
}

// The body goes in unescaped, so it has to be well-formed key and value elements. An empty body
// gives a valid list with no keys.
std::string xmlPlist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

TEST(DownloadsLeftovers, ClassifiesByTheLastExtension) {
  using K = DownloadLeftover::Kind;
  struct Case {
    const char* name;
    std::optional<K> kind;
  };
  // In film.mp4.part the last extension decides, so the file is unfinished and not a video, and
  // src.tar.gz goes by gz. Case is ignored, as Setup.PKG shows. A name that merely starts with a
  // dot, like .dmg, has no extension and therefore no kind.
  for (const Case& c : {Case{"Setup.PKG", K::installer}, Case{"src.tar.gz", K::archive},
                        Case{"film.mp4.part", K::unfinished}, Case{"os.iso", K::diskImage},
                        Case{"Tool.app", std::nullopt}, Case{"README", std::nullopt}, Case{".dmg", std::nullopt}})
    EXPECT_EQ(DownloadsLeftovers::kind(c.name), c.kind) << c.name;
}

TEST(DownloadsLeftovers, ListsTheTopLevelLargestFirstThenByPath) {
  TestFolder home;
  const auto folder = DownloadsLeftovers::folder(home.path().string());
  // Written before a.zip and with the same size, so that neither the order of creation nor the
  // size can explain why a.zip is listed first.
  home.write("Downloads/b.zip", std::string(8192, 'b'));
  home.write("Downloads/a.zip", std::string(8192, 'a'));
  home.write("Downloads/big.dmg", std::string(40000, 'd'));
  // As large as big.dmg, so it would be near the top if hidden entries were listed. The same goes
  // for inner.dmg, which lies one level too deep.
  home.write("Downloads/.hidden.dmg", std::string(40000, 'h'));
  home.write("Downloads/sub/inner.dmg", std::string(40000, 'i'));
  home.write("Downloads/notes.txt", "x");
  // A folder that stands for one unfinished download. It is listed as a single entry, and its
  // 20,000 bytes of content place it between big.dmg and the two zips.
  home.write("Downloads/movie.download/part1", std::string(20000, 'p'));
  auto found = DownloadsLeftovers::find(folder);
  ASSERT_TRUE(found);
  std::vector<std::string> names;
  for (const auto& l : *found) names.push_back(fs::path(l.path).filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"big.dmg", "movie.download", "a.zip", "b.zip"}));
  EXPECT_GE(found->at(1).size, 20000u);  // a partial-download folder measures its files
  // A missing folder is no error: the result holds an empty list. A caller can tell it from the
  // plain file below, which gives noAccess.
  EXPECT_EQ(DownloadsLeftovers::find(home / "none")->size(), 0u);
  home.write("Plain", "a file where a folder should be");
  EXPECT_EQ(DownloadsLeftovers::find(home / "Plain").error(), ProtectedFolderError::noAccess);
}

TEST(DownloadsLeftovers, PreselectsByAgeStrictly) {
  const core::Date now = findersAt(1e9);
  struct Case {
    DownloadLeftover::Kind kind;
    double age;
    bool ticked;
  };
  using K = DownloadLeftover::Kind;
  // A disk image aged exactly 30 days stays unticked and one second more ticks it, so the
  // comparison must be "older than" and not "at least". Unfinished downloads have a much shorter
  // limit, which lies between 23 and 25 hours.
  for (const Case& c : {Case{K::unfinished, 25 * 3600, true}, Case{K::unfinished, 23 * 3600, false},
                        Case{K::diskImage, 30 * findersDay, false}, Case{K::diskImage, 30 * findersDay + 1, true}}) {
    // Whole seconds near 1e9 are exact in a double, so the boundary is not blurred by rounding: 30
    // days before now is 997,408,000 and the ticked case is 997,407,999.
    DownloadLeftover leftover{"/d/x", c.kind, 1, findersAt(1e9 - c.age)};
    EXPECT_EQ(leftover.isPreselected(now), c.ticked) << c.age;
  }
  testing::expectEveryFieldCounts(DownloadLeftover{"/d/x", K::archive, 3, findersAt(5)});
}

TEST(UnopenedDownloads, DecidesFromTheIndexAndTheAge) {
  const core::Date now = findersAt(1e9);
  const core::Date eightDays = findersAt(1e9 - 8 * findersDay);
  // With the file in the index, no date in the third argument and an age of eight days, all
  // conditions hold. The calls below change one of them at a time.
  EXPECT_TRUE(UnopenedDownloads::isUnopened("report.pdf", true, std::nullopt, eightDays, now));
  // Exactly seven days is enough here and six are not, so this limit is inclusive, unlike the
  // strict one for ticking download leftovers.
  EXPECT_TRUE(UnopenedDownloads::isUnopened("report.pdf", true, std::nullopt, findersAt(1e9 - 7 * findersDay), now));
  EXPECT_FALSE(UnopenedDownloads::isUnopened("report.pdf", true, now, eightDays, now));
  EXPECT_FALSE(UnopenedDownloads::isUnopened("report.pdf", true, std::nullopt, findersAt(1e9 - 6 * findersDay), now));
  // A file the index doesn't know may well have been opened, so a missing date proves nothing and
  // the answer is no.
  EXPECT_FALSE(UnopenedDownloads::isUnopened("report.pdf", false, std::nullopt, eightDays, now));
  // Kinds that DownloadsLeftovers already handles, and app bundles, are refused however old they
  // are. Otherwise one disk image could turn up in both lists. Tool.APP shows that case is
  // ignored.
  for (const char* name : {"a.dmg", "b.pkg", "c.zip", "d.part", "Tool.APP"})
    EXPECT_FALSE(UnopenedDownloads::isUnopened(name, true, std::nullopt, eightDays, now)) << name;
  // At exactly 90 days the entry is already ticked, so this limit is inclusive too.
  EXPECT_TRUE((UnopenedDownload{"/x", 1, findersAt(1e9 - 90 * findersDay)}.isPreselected(now)));
}

TEST(UnopenedDownloads, ListsOnlyIndexedRegularFiles) {
  TestFolder home;
  home.write("Downloads/old.pdf", std::string(5000, 'o'));
  home.write("Downloads/other.pdf", std::string(5000, 'p'));
  home.write("Downloads/unknown.pdf", "u");
  home.write("Downloads/folder/x.pdf", "f");
  const core::Date now = findersAt(1e9);
  // Takes the place of the desktop's metadata index. It gives the entry named folder an old date
  // as well, so that entry's absence from the result comes from its not being a regular file. For
  // unknown.pdf the record keeps its defaults, which count as not indexed.
  auto index = [&](const std::string& path) {
    UnopenedDownloads::IndexRecord r;
    if (path.ends_with("unknown.pdf")) return r;
    r.indexed = true;
    r.added = findersAt(1e9 - 10 * findersDay);
    return r;
  };
  auto found = UnopenedDownloads::find(home / "Downloads", now, index);
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 2u);
  EXPECT_TRUE(found->at(0).path.ends_with("old.pdf"));  // equal sizes by path
  // Without a metadata index nothing can be proved unopened.
  EXPECT_TRUE(UnopenedDownloads::find(home / "Downloads", now)->empty());
}

// The folders the desktop's screenshot tools save to, named by the user's
// user-dirs.dirs where it names them.
TEST(ScreenCaptures, FoldersComeFromTheUsersPicturesVideosAndDesktop) {
  // With no user-dirs text the usual English names under the home folder apply. The order is part
  // of the result, and Screenshots comes before the Pictures folder that holds it.
  EXPECT_EQ(ScreenCaptures::folders("/h", ""),
            (std::vector<fs::path>{"/h/Pictures/Screenshots", "/h/Pictures", "/h/Videos/Screencasts", "/h/Desktop"}));
  // $HOME is replaced by the home folder passed in, an absolute path such as /srv/videos stands as
  // it is, and the comment line is passed over. The Screenshots and Screencasts subfolders are
  // then added to the folders the user named.
  EXPECT_EQ(
      ScreenCaptures::folders("/h",
                              "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                              "XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"/srv/videos\"\n"),
      (std::vector<fs::path>{"/h/Bilder/Screenshots", "/h/Bilder", "/srv/videos/Screencasts", "/h/Schreibtisch"}));
  // The home folder turns a folder off, so its usual place stands; one
  // folder named twice is searched once.
  EXPECT_EQ(ScreenCaptures::folders("/h", "XDG_PICTURES_DIR=\"$HOME/\"\nXDG_DESKTOP_DIR=\"$HOME/Pictures\"\n"),
            (std::vector<fs::path>{"/h/Pictures/Screenshots", "/h/Pictures", "/h/Videos/Screencasts"}));
}

TEST(ScreenCaptures, TheToolsNamesMarkTheCaptures) {
  TestFolder home;
  home.write("Pictures/Screenshots/Screenshot from 2026-01-05 10-11-12.png", std::string(20000, 's'));
  home.write("Pictures/Screenshot_20260105_101112.png", std::string(5000, 'k'));
  home.write("Videos/Screencasts/Screencast from 2026-01-05 10-11-12.webm", std::string(40000, 'c'));
  home.write("Pictures/holiday.png", std::string(5000, 'h'));
  // Holds the word but doesn't begin with it, so it must not pass as a capture. A looser match
  // would offer the user's own pictures for removal.
  home.write("Desktop/My Screenshot.png", "m");
  auto types = findersTypes();
  // findersTypes has no entry for webm. The screencast needs a video type here to count as a
  // recording.
  types.addGlobs("50:video/webm:*.webm\n");
  auto found =
      ScreenCaptures::find(ScreenCaptures::folders(home.path().string(), ""), ScreenCaptures::hasCaptureName, types);
  ASSERT_TRUE(found);
  std::vector<std::string> names;
  for (const auto& capture : *found) names.push_back(fs::path(capture.path).filename().string());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Screencast from 2026-01-05 10-11-12.webm",
                                      "Screenshot from 2026-01-05 10-11-12.png", "Screenshot_20260105_101112.png"}));
  EXPECT_TRUE(found->at(0).isRecording);
  EXPECT_FALSE(found->at(1).isRecording);
}

TEST(ScreenCaptures, ListsMarkedFilesOnceWithTheirKind) {
  TestFolder home;
  home.write("Desktop/shot.png", std::string(3000, 's'));
  home.write("Desktop/clip.mov", std::string(9000, 'c'));
  home.write("Desktop/plain.png", "p");
  home.write("Desktop/odd.xyz", std::string(3000, 'o'));
  home.write("Desktop/marked-folder/inner.png", "i");
  home.write("Desktop/.hidden.png", "h");
  // Names the folder, the file inside it and the hidden file too. If one of them were listed, the
  // fault would lie in the search, since the mark lets them through.
  const std::set<std::string> marked{"shot.png", "clip.mov", "odd.xyz", "marked-folder", "inner.png", ".hidden.png"};
  auto isMarked = [&](const std::string& path) { return marked.contains(fs::path(path).filename().string()); };
  const auto types = findersTypes();
  // Desktop appears twice to check that a file is listed once, and a folder that doesn't exist
  // must add nothing without failing the whole search.
  const std::vector<fs::path> folders{home / "Desktop", home / "Desktop", home / "gone"};
  auto found = ScreenCaptures::find(folders, isMarked, types);
  ASSERT_TRUE(found);
  // Leaves clip.mov with 9,000 bytes, then odd.xyz and shot.png with 3,000 apiece. A marked file
  // of unknown type is still listed, as a capture that isn't a recording.
  ASSERT_EQ(found->size(), 3u);
  EXPECT_TRUE(found->at(0).path.ends_with("clip.mov"));
  EXPECT_TRUE(found->at(0).isRecording);
  EXPECT_TRUE(found->at(1).path.ends_with("odd.xyz"));  // equal sizes by path
  EXPECT_FALSE(found->at(1).isRecording);
  EXPECT_FALSE(found->at(2).isRecording);
  // None of these is named as a capture.
  EXPECT_TRUE(ScreenCaptures::find({home / "Desktop"})->empty());
  home.write("NotAFolder", "x");
  // Unlike the missing folder above, a path that exists but can't be listed makes the search fail.
  EXPECT_EQ(ScreenCaptures::find({home / "NotAFolder"}, isMarked, types).error(), ProtectedFolderError::noAccess);
}

TEST(DeviceBackups, ReadsEachFieldFromItsFirstSource) {
  TestFolder home;
  const auto backups = DeviceBackups::backupsFolder(home.path().string());
  const std::string date1 = "<key>Last Backup Date</key><date>2024-05-01T10:00:00Z</date>";
  // The display name is a number on purpose, so reading must go on to Device Name. IsEncrypted is
  // set in this list as well, where it has to be ignored.
  home.write("Library/Application Support/MobileSync/Backup/A/Info.plist",
             xmlPlist("<key>Display Name</key><integer>3</integer><key>Device Name</key><string>Ann's Phone</string>"
                      "<key>Product Name</key><string>Phone 15</string><key>IsEncrypted</key><true/>" +
                      date1));
  // Has no Info.plist, so name, version and date must come from the manifest, the first two from
  // its nested Lockdown dictionary.
  home.write("Library/Application Support/MobileSync/Backup/B/Manifest.plist",
             xmlPlist("<key>Lockdown</key><dict><key>DeviceName</key><string>Bob's Pad</string>"
                      "<key>ProductVersion</key><string>17.4</string></dict><key>IsEncrypted</key><true/>"
                      "<key>Date</key><date>2024-06-01T10:00:00Z</date>"));
  // An empty manifest is enough to make a folder a backup. With no name in it, the folder's own
  // name C is shown, and the date stays empty.
  home.write("Library/Application Support/MobileSync/Backup/C/Manifest.plist", xmlPlist(""));
  // Neither this folder, which has no property list, nor the hidden .E below may be counted, which
  // leaves A, B and C.
  home.write("Library/Application Support/MobileSync/Backup/D/other.txt", "no lists");
  home.write("Library/Application Support/MobileSync/Backup/.E/Info.plist", xmlPlist(""));
  // The upper-case extension must match as well. Next to it, notes.txt has the wrong extension and
  // deep.ipsw lies in a subfolder, so neither is listed.
  home.write("Library/iTunes/iPad Software Updates/Pad_17.IPSW", std::string(500, 'i'));
  home.write("Library/iTunes/iPad Software Updates/notes.txt", "n");
  home.write("Library/iTunes/iPad Software Updates/sub/deep.ipsw", "d");
  home.write("Library/iTunes/iPhone Software Updates/Phone.ipsw", std::string(500, 'p'));

  auto scan = DeviceBackups::scan(home.path().string());
  ASSERT_TRUE(scan);
  ASSERT_EQ(scan->backups.size(), 3u);
  const DeviceBackup& bob = scan->backups[0];  // newest first, undated last
  EXPECT_EQ(bob.deviceName, "Bob's Pad");
  EXPECT_EQ(bob.systemVersion, "17.4");
  EXPECT_EQ(bob.productName, std::nullopt);
  EXPECT_TRUE(bob.isEncrypted);
  const DeviceBackup& ann = scan->backups[1];
  EXPECT_EQ(ann.deviceName, "Ann's Phone");  // a name that is no text falls back
  EXPECT_EQ(ann.productName, "Phone 15");
  EXPECT_FALSE(ann.isEncrypted);  // only the manifest says so
  EXPECT_EQ(scan->backups[2].deviceName, "C");
  EXPECT_EQ(scan->backups[2].date, std::nullopt);
  ASSERT_EQ(scan->updates.size(), 2u);  // equal sizes keep the folders' order
  // By path the iPad folder would come first, so this order shows that the sort keeps equal
  // entries in the order the folders were searched.
  EXPECT_EQ(scan->updates[0].name(), "Phone.ipsw");
  EXPECT_EQ(scan->updates[1].name(), "Pad_17.IPSW");
  EXPECT_EQ(scan->updates[1].size, 500u);

  // The folder has to go before a plain file can take its path. In between, its absence is checked
  // to give an empty list and no error.
  fs::remove_all(backups);
  EXPECT_TRUE(DeviceBackups::scan(home.path().string())->backups.empty());
  home.write("Library/Application Support/MobileSync/Backup", "a file in its place");
  EXPECT_EQ(DeviceBackups::scan(home.path().string()).error(), ProtectedFolderError::noAccess);
}

TEST(FolderSizes, CountAllocatedBytesOfRegularFiles) {
  TestFolder t;
  // Here a missing path measures zero, whereas TrashFolder::size below returns no value for it, so
  // that a missing trash can be told from an empty one.
  EXPECT_EQ(allocatedSize(t / "none"), 0u);
  t.write("f/.hidden", std::string(10000, 'h'));
  t.write("f/Tool.app/Contents/bin", std::string(10000, 'b'));
  fs::create_symlink("/usr", t / "f/link");
  // Allocated space is counted in disk blocks, so the test gives bounds and not an exact figure.
  // With blocks of 4,096 bytes a 10,000-byte file takes 12,288, and the two together 24,576. The
  // upper bound would be broken if the link to /usr were followed.
  EXPECT_GE(allocatedSize(t / "f"), 20000u);
  EXPECT_LT(allocatedSize(t / "f"), 40000u);
  EXPECT_EQ(TrashFolder::size(t / "missing"), std::nullopt);
  fs::create_directories(t / "emptyTrash");
  EXPECT_EQ(TrashFolder::size(t / "emptyTrash"), 0u);
}

TEST(MailDownloads, ListsPackagesWholeAndSkipsHiddenEntries) {
  TestFolder home;
  const auto folder = MailDownloads::folder(home.path().string());
  // MailDownloads::folder gives an absolute path but TestFolder::write is used with relative ones.
  // Deriving the relative part keeps the folder's real location out of the test.
  const fs::path relative = fs::relative(folder, home.path());
  home.write((relative / "One/invoice.pdf").string(), std::string(6000, 'i'));
  // The file lies three levels inside an app bundle. The bundle is listed as one entry with the
  // size of its content, because removing single files from it would break it.
  home.write((relative / "Two/Tool.app/Contents/MacOS/tool").string(), std::string(20000, 't'));
  home.write((relative / ".secret/x.pdf").string(), "s");
  home.write((relative / "Two/.DS_Store").string(), "s");
  auto found = MailDownloads::find(folder);
  ASSERT_TRUE(found);
  // Leaves Tool.app and invoice.pdf: the hidden folder with its PDF and the hidden file in Two are
  // both passed over.
  ASSERT_EQ(found->size(), 2u);
  EXPECT_TRUE(found->at(0).path.ends_with("Tool.app"));
  EXPECT_GE(found->at(0).size, 20000u);
  EXPECT_TRUE(MailDownloads::find(home / "nothing")->empty());
}

TEST(MessagesAttachments, KindsFilterAndTotals) {
  const auto types = findersTypes();
  using K = MessageAttachment::Kind;
  // Extensions come without a dot and in either case. The sh entry is a document although its type
  // is an application type, and both an empty and an unknown extension end up as other.
  for (const auto& [ext, kind] : std::vector<std::pair<std::string, K>>{{"PNG", K::photo},
                                                                        {"mp4", K::video},
                                                                        {"mp3", K::audio},
                                                                        {"pdf", K::document},
                                                                        {"zip", K::document},
                                                                        {"sh", K::document},
                                                                        {"", K::other},
                                                                        {"weird", K::other}})
    EXPECT_EQ(MessageAttachment::kindOf(ext, types), kind) << ext;

  const core::Date now = findersAt(1e9);
  // The first entry is dated in the distant past, so it passes an age limit of days. The last is
  // dated now and has an age of exactly zero.
  const std::vector<MessageAttachment> all{{"/a/big.png", 900, cleanupDistantPast, K::photo},
                                           {"/a/clip.mp4", 500, findersAt(1e9 - 2 * findersDay), K::video},
                                           {"/a/now.pdf", 100, now, K::document}};
  auto paths = [](const std::vector<MessageAttachment>& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a.path);
    return out;
  };
  // The fields are the age in days, the kind and the least size. Even a limit of zero days drops
  // the file dated now, so age is compared strictly, while no value at all switches the age test
  // off.
  EXPECT_EQ(paths(MessageAttachmentFilter{0, std::nullopt, 0}.apply(all, now)),
            (std::vector<std::string>{"/a/big.png", "/a/clip.mp4"}));
  // The size limit is inclusive: the clip has exactly 500 bytes and stays.
  EXPECT_EQ(paths(MessageAttachmentFilter{std::nullopt, std::nullopt, 500}.apply(all, now)),
            (std::vector<std::string>{"/a/big.png", "/a/clip.mp4"}));
  EXPECT_EQ(paths(MessageAttachmentFilter{std::nullopt, K::document, 0}.apply(all, now)),
            (std::vector<std::string>{"/a/now.pdf"}));
  // The clip is two days old and falls out at three days.
  EXPECT_EQ(paths(MessageAttachmentFilter{3, std::nullopt, 0}.apply(all, now)),
            (std::vector<std::string>{"/a/big.png"}));
  const auto totals = MessagesAttachments::totalsByKind(all);
  // Kinds that don't occur have no entry at all, so at() throws for audio here instead of giving
  // zero.
  EXPECT_EQ(totals.size(), 3u);
  EXPECT_EQ(totals.at(K::photo).bytes, 900u);
  EXPECT_TRUE(MessagesAttachments::totalsByKind({}).empty());
}

TEST(MessagesAttachments, FindsFilesBelowTheFolder) {
  TestFolder home;
  const auto folder = MessagesAttachments::folder(home.path().string());
  // Has to run before the first write, which creates the folder. MailDownloads::find gives an
  // empty list in the same situation.
  EXPECT_EQ(MessagesAttachments::find(folder).error(), MessagesAttachmentsError::notFound);
  const fs::path relative = fs::relative(folder, home.path());
  home.write((relative / "ab/01/IMG_1.JPG").string(), std::string(7000, 'j'));
  home.write((relative / "ab/02/.hidden.jpg").string(), "h");
  // Neither the rtfd folder nor the text inside it appears in the result, which holds just the
  // picture two levels down.
  home.write((relative / "ab/03/Doc.rtfd/TXT.rtf").string(), "r");
  auto found = MessagesAttachments::find(folder, findersTypes());
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->at(0).kind, MessageAttachment::Kind::photo);
  EXPECT_EQ(found->at(0).name(), "IMG_1.JPG");
}

}  // namespace folder_finders_tests
}  // namespace ombrelith::storage
