/*
 * Follows external drives from the mount table to the file that remembers them. Mounted volumes
 * are filtered to candidates, a health report is matched to a drive by model, and the report or
 * the SMART status becomes a health reading. Connected drives are then merged with remembered
 * ones, and the merged list is saved and loaded again. The file tests keep three situations apart:
 * no file, a file with some damaged elements, and a file that cannot be read as a list, which is
 * moved aside instead of being overwritten.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Core/Devices/ExternalDrives.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace external_drives_tests {

using Health = ExternalDrive::Health;

// Only what the merge and file tests vary is a parameter. lastSeen is in seconds on the reference
// clock, and the two empty optionals before the space are the ones the coding test expects to be
// absent unless set.
ExternalDrive drive(std::string id, std::string name, double lastSeen, bool connected = false) {
  return ExternalDrive{std::move(id),
                       std::move(name),
                       "APFS",
                       std::nullopt,
                       std::nullopt,
                       DriveSpace{100, 40},
                       Health::notReported,
                       std::nullopt,
                       dateFromReference(lastSeen),
                       connected};
}

// Starts out healthy: the spare of 100 is well above its threshold of 10, so a case that expects
// another health has to cause it by its own change.
DriveHealth report(std::string model, bool internal) {
  DriveHealth h;
  h.model = std::move(model);
  h.isInternal = internal;
  h.availableSpare = 100;
  h.spareThreshold = 10;
  return h;
}

TEST(ExternalDrives, CandidatesAreLocalBrowsableDeviceVolumes) {
  // The one mount that passes every filter. The others are copies with a single field changed, so
  // each rejected entry is rejected for exactly one reason.
  const MountEntry volume{"/Volumes/T7", "exfat", "/dev/disk4s1", true, true, 1000, 400};
  auto changed = [&](auto change) {
    MountEntry m = volume;
    change(m);
    return m;
  };
  const std::vector<MountEntry> mounts = {
      changed([](MountEntry& m) { m.source = "map auto_home"; }),
      volume,
      changed([](MountEntry& m) { m.path = "/System/Volumes/Data"; }),
      changed([](MountEntry& m) { m.isLocal = false; }),
      changed([](MountEntry& m) { m.isBrowsable = false; }),
      changed([](MountEntry& m) { m.path = "/volumes/T7"; }),
      changed([](MountEntry& m) { m.path = "/Volumes/Second"; }),
  };
  // Entries 1 and 6 remain, in their original order. The lowercase "/volumes/T7" is dropped, so
  // the folder is matched with regard to case.
  EXPECT_EQ(ExternalDrives::candidates(mounts), (std::vector<MountEntry>{mounts[1], mounts[6]}));

  // Linux mounts plugged-in drives in the user's folders under /media or /run/media.
  const std::vector<std::string> linux = {"/media/ana/", "/run/media/ana/"};
  // The user's folder itself is not a drive, and "/media/anabel/T7" lies outside "/media/ana/"
  // although the names begin alike; the closing slash of the prefix tells them apart.
  const std::vector<MountEntry> linuxMounts = {
      changed([](MountEntry& m) { m.path = "/media/ana/T7"; }),
      changed([](MountEntry& m) { m.path = "/run/media/ana/Backup"; }),
      changed([](MountEntry& m) { m.path = "/media/ana/"; }),
      changed([](MountEntry& m) { m.path = "/media/anabel/T7"; }),
      changed([](MountEntry& m) { m.path = "/mnt/T7"; }),
  };
  EXPECT_EQ(ExternalDrives::candidates(linuxMounts, linux), (std::vector<MountEntry>{linuxMounts[0], linuxMounts[1]}));
  // With no folders to look in, nothing qualifies; an empty list does not mean "anywhere".
  EXPECT_TRUE(ExternalDrives::candidates(linuxMounts, {}).empty());
}

// A report is tied to a drive by model name alone, so it is used only when that name is
// unambiguous on both sides: one external report and one mounted drive. Otherwise a drive could
// show the health of its twin.
TEST(ExternalDrives, AReportBelongsOnlyToTheOneDriveOfItsModel) {
  const std::string t7 = "Samsung PSSD T7";
  struct Case {
    const char* what;
    std::optional<std::string> model;
    std::vector<DriveHealth> reports;
    std::vector<std::optional<std::string>> mounted;
    bool found;
  };
  // In the first case neither the internal report nor the mounted drive without a model gets in
  // the way of the match.
  const Case cases[] = {
      {"one report, one mounted drive", t7, {report("APPLE SSD", true), report(t7, false)}, {t7, std::nullopt}, true},
      {"model absent", std::nullopt, {report(t7, false)}, {std::nullopt}, false},
      {"two external reports of the model", t7, {report(t7, false), report(t7, false)}, {t7}, false},
      {"the model mounted twice", t7, {report(t7, false)}, {t7, t7}, false},
      {"only an internal report of the model", t7, {report(t7, true)}, {t7}, false},
      {"no mounted drive of the model", t7, {report(t7, false)}, {std::string("Other")}, false},
  };
  for (const auto& c : cases) {
    auto found = ExternalDrives::report(c.model, c.reports, c.mounted);
    EXPECT_EQ(found.has_value(), c.found) << c.what;
    // The cases that expect no report leave nothing to look into.
    if (found) {
      EXPECT_EQ(found->model, t7) << c.what;
    }
  }
}

// Each case applies its change to an otherwise healthy report, or passes no report so that the
// status text decides. The percentage comes from the report alone, so readings based on the status
// have none.
TEST(ExternalDrives, HealthFromTheReportFirstThenTheSMARTStatus) {
  auto with = [](auto change) {
    DriveHealth h = report("X", false);
    change(h);
    return std::optional<DriveHealth>(h);
  };
  struct Case {
    const char* what;
    std::optional<std::string> smart;
    std::optional<DriveHealth> report;
    Health health;
    std::optional<std::int64_t> percentUsed;
  };
  // Wear starts at exactly 80 percent. In criticalWarning, 32 is bit 5, which is ignored, and 16
  // is bit 4, which means failing. Status texts are compared without regard to case, and an
  // unfamiliar one counts as not reported.
  const Case cases[] = {
      {"79 percent used", std::nullopt, with([](DriveHealth& h) { h.percentUsed = 79; }), Health::good, 79},
      {"80 percent used", std::nullopt, with([](DriveHealth& h) { h.percentUsed = 80; }), Health::wearing, 80},
      {"bit 5 alone is no failure", std::nullopt, with([](DriveHealth& h) { h.criticalWarning = 32; }), Health::good,
       0},
      {"bit 4", std::nullopt, with([](DriveHealth& h) { h.criticalWarning = 16; }), Health::failing, 0},
      {"spare below its threshold", std::nullopt, with([](DriveHealth& h) {
         h.availableSpare = 5;
         h.spareThreshold = 10;
       }),
       Health::failing, 0},
      {"no threshold", std::nullopt, with([](DriveHealth& h) {
         // A spare of 0 is not below a threshold of 0, so an empty reading does not count as a
         // failure.
         h.availableSpare = 0;
         h.spareThreshold = 0;
       }),
       Health::good, 0},
      {"media errors beat wear", std::nullopt, with([](DriveHealth& h) {
         // 95 percent alone would read as wearing. The media error decides the health, but the
         // percentage is still passed on unchanged.
         h.mediaErrors = 1;
         h.percentUsed = 95;
       }),
       Health::failing, 95},
      {"the report wins over the status", "Failing", with([](DriveHealth& h) { h.percentUsed = 3; }), Health::good, 3},
      {"verified in any case", "VeRiFied", std::nullopt, Health::good, std::nullopt},
      {"failing", "failing", std::nullopt, Health::failing, std::nullopt},
      {"about to fail in capitals", "ABOUT TO FAIL", std::nullopt, Health::failing, std::nullopt},
      {"not supported", "Not Supported", std::nullopt, Health::notReported, std::nullopt},
      {"no status", std::nullopt, std::nullopt, Health::notReported, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExternalDrives::health(c.smart, c.report), (ExternalDrives::HealthReading{c.health, c.percentUsed}))
        << c.what;
}

TEST(ExternalDrives, MergeKeepsConnectedDrivesAndTheMostRecentRemembered) {
  // 45 remembered, none connected: the 40 seen last, all disconnected.
  std::vector<ExternalDrive> remembered;
  // Marked as connected on purpose: the merge has to clear the flag for drives that are not
  // plugged in now. lastSeen runs from 1000 to 1044, so the newest 40 are r44 down to r5, and r0
  // to r4 fall out.
  for (int i = 0; i < 45; ++i) remembered.push_back(drive("r" + std::to_string(i), "R", 1000.0 + i, true));
  auto merged = ExternalDrives::merged(remembered, {}, ExternalDrives::rememberedLimit);
  ASSERT_EQ(merged.size(), 40u);
  EXPECT_EQ(merged.front().id, "r44");
  EXPECT_EQ(merged.back().id, "r5");
  EXPECT_TRUE(std::none_of(merged.begin(), merged.end(), [](const ExternalDrive& d) { return d.isConnected; }));

  // 50 connected: all of them by name, and no remembered one.
  std::vector<ExternalDrive> connected;
  // Added from last to first, so the order checked below has to come from the merge. Two digits
  // with a leading zero make name order the same as number order.
  for (int i = 49; i >= 0; --i) {
    char name[8];
    std::snprintf(name, sizeof name, "c%02d", i);
    connected.push_back(drive(name, name, 5000, true));
  }
  // The limit of 40 applies to the whole list but cuts only remembered drives: 50 connected ones
  // all stay and leave no room for others.
  merged = ExternalDrives::merged(remembered, connected, 40);
  ASSERT_EQ(merged.size(), 50u);
  EXPECT_EQ(merged.front().name, "c00");
  EXPECT_EQ(merged.back().name, "c49");
}

TEST(ExternalDrives, MergeListsAReconnectedDriveOnceAndOrdersTies) {
  const std::vector<ExternalDrive> remembered = {drive("t7", "T7", 100), drive("a", "a", 200), drive("b", "B", 200),
                                                 drive("old", "Old", 50, true)};
  // Shares its id with a remembered drive but has a newer date and less free space, which shows
  // that the connected record replaces the remembered one instead of being blended with it.
  auto t7Now = drive("t7", "T7", 900, true);
  t7Now.space = DriveSpace{100, 10};
  auto merged = ExternalDrives::merged(remembered, {t7Now}, 40);
  ASSERT_EQ(merged.size(), 4u);
  // Connected drives come first, then the remembered ones from the latest lastSeen to the
  // earliest.
  EXPECT_EQ(merged[0], t7Now);
  // Same lastSeen: by name, code-point order, so "B" comes before "a".
  EXPECT_EQ(merged[1].name, "B");
  EXPECT_EQ(merged[2].name, "a");
  EXPECT_EQ(merged[3].id, "old");
  EXPECT_FALSE(merged[3].isConnected);

  // A limit below the connected count, even a negative one, cuts only remembered drives.
  EXPECT_EQ(ExternalDrives::merged(remembered, {t7Now}, -1).size(), 1u);
  // One place goes to the connected drive, which leaves one for a remembered drive.
  EXPECT_EQ(ExternalDrives::merged(remembered, {t7Now}, 2).size(), 2u);
}

TEST(ExternalDrive, CodingMatchesTheFile) {
  auto d = drive("5F4E", "T7", 795000000.5, true);
  d.model = "Samsung PSSD T7";
  d.percentUsed = 12;
  d.health = Health::wearing;
  // The connection is not set, so its key is missing from the text. The health is written as a
  // word and lastSeen as plain seconds, where the .5 must survive.
  const std::string text = json::encodeText(d);
  EXPECT_EQ(text, R"({"id":"5F4E","name":"T7","format":"APFS","model":"Samsung PSSD T7",)"
                  R"("space":{"totalBytes":100,"availableBytes":40},"health":"wearing","percentUsed":12,)"
                  R"("lastSeen":795000000.5,"isConnected":true})");
  EXPECT_EQ(json::decodeText<ExternalDrive>(text), d);

  // The optional fields may be left out, as connection and percentUsed are here, or be null like
  // the model; both read as absent.
  auto minimal = json::decodeText<ExternalDrive>(
      R"({"id":"x","name":"X","format":"APFS","space":{"totalBytes":1,"availableBytes":0},"health":"good",)"
      R"("lastSeen":0,"isConnected":false,"model":null})");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(minimal->model, std::nullopt);
  EXPECT_EQ(minimal->connection, std::nullopt);
  EXPECT_EQ(minimal->percentUsed, std::nullopt);

  // The record itself is strict: an unknown health fails it.
  auto unknown = json::encode(d);
  unknown["health"] = "unknown";
  EXPECT_FALSE(json::decode<ExternalDrive>(unknown));
  auto noSpace = json::encode(d);
  noSpace.erase("space");
  EXPECT_FALSE(json::decode<ExternalDrive>(noSpace));

  auto other = d;
  other.model.reset();
  EXPECT_NE(std::hash<ExternalDrive>{}(d), std::hash<ExternalDrive>{}(other));
}

// Captures what the external drives logger writes while the object lives. It adds a sink of its
// own to the shared logger and takes just that sink out again in the destructor, so later tests do
// not log into it. It must be created before the call whose messages are to be checked.
class RememberedLog {
 public:
  RememberedLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16)) {
    logger("sensors", "external-drives")->sinks().push_back(sink_);
  }
  ~RememberedLog() {
    auto& sinks = logger("sensors", "external-drives")->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  // Returns at most the last 16 messages, already formatted, so tests search within a line instead
  // of comparing it whole.
  std::vector<std::string> lines() const { return sink_->last_formatted(); }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST(ExternalDrives, OneDamagedRememberedDriveCostsOnlyItself) {
  RememberedLog log;
  const auto file = std::filesystem::path(OMBRELITH_FIXTURES_DIR) / "drives" / "external-drives-one-damaged.json";
  auto drives = ExternalDrives::loadRemembered(file);
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].name, "T7");
  EXPECT_EQ(drives[0].lastSeen, dateFromReference(795000000.5));
  EXPECT_EQ(drives[1].name, "Backup");
  EXPECT_EQ(drives[1].percentUsed, 12);
  // Exactly one message is expected, and it has to name both the element and the field at fault.
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Skipping remembered external drive 1"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("health"), std::string::npos) << lines[0];
}

TEST(ExternalDrives, RememberedFileSurvivesAMergeAndIsReplacedWhole) {
  testing::TestFolder folder;
  const auto damaged = testing::TestFolder::read(std::filesystem::path(OMBRELITH_FIXTURES_DIR) / "drives" /
                                                 "external-drives-one-damaged.json");
  // Works on a copy in a temporary folder, because the save below replaces the file.
  const auto file = folder.write("Ombrelith/external-drives.json", damaged);

  // The reader's round: load, merge with what is plugged in now, save.
  auto stick = drive("stick", "Stick", 796000000, true);
  auto merged = ExternalDrives::merged(ExternalDrives::loadRemembered(file), {stick}, ExternalDrives::rememberedLimit);
  ASSERT_TRUE(ExternalDrives::saveRemembered(file, merged));

  auto reread = ExternalDrives::loadRemembered(file);
  // The two readable drives plus the stick. The damaged element is gone for good, since the file
  // is rewritten from what could be loaded.
  ASSERT_EQ(reread.size(), 3u);
  EXPECT_EQ(reread[0].id, "stick");
  EXPECT_EQ(reread[1].name, "T7");
  EXPECT_FALSE(reread[1].isConnected);
  EXPECT_EQ(reread[2].name, "Backup");
  // Equality with the merged list shows that saving and loading lose neither fields nor order.
  EXPECT_EQ(reread, merged);
  // Nothing but the file is left in its folder: no temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);

  // A save into a folder that does not exist yet creates it.
  const auto fresh = folder / "new" / "external-drives.json";
  ASSERT_TRUE(ExternalDrives::saveRemembered(fresh, {stick}));
  EXPECT_EQ(ExternalDrives::loadRemembered(fresh), std::vector<ExternalDrive>{stick});
  // What the user plugged in is private, whatever the umask.
  struct stat st{};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  // The mask strips the file type bits; 0600 lets only the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The states decide what may happen to the file. One that is missing or was read can be written
// anew, but an unreadable one may hold data in a form this code does not know, so it is kept whole
// under another name.
TEST(ExternalDrives, AnUnreadableFileIsToldApartAndMovedAsideWhole) {
  using State = ExternalDrives::RememberedRead::State;
  testing::TestFolder folder;
  EXPECT_EQ(ExternalDrives::readRemembered(folder / "missing.json").state, State::missing);
  const auto partly = ExternalDrives::readRemembered(std::filesystem::path(OMBRELITH_FIXTURES_DIR) / "drives" /
                                                     "external-drives-one-damaged.json");
  EXPECT_EQ(partly.state, State::read) << "a damaged element leaves the others readable";
  EXPECT_EQ(partly.drives.size(), 2u);
  // An empty list is a valid answer and must not be taken for damage.
  EXPECT_EQ(ExternalDrives::readRemembered(folder.write("empty.json", "[]")).state, State::read);

  const auto file = folder.write("external-drives.json", "{\"drives\": [\"from a newer version\"]}");
  const auto read = ExternalDrives::readRemembered(file);
  EXPECT_EQ(read.state, State::unreadable);
  EXPECT_TRUE(read.drives.empty());
  // A folder under the file's name exists but yields no text, so it is unreadable, not missing.
  std::filesystem::create_directory(folder / "folder.json");
  EXPECT_EQ(ExternalDrives::readRemembered(folder / "folder.json").state, State::unreadable);

  // The fraction shows that the name uses whole seconds, cut off and not rounded: .7 still gives
  // 1700000000.
  const auto now = ReferenceClock::fromUnixSeconds(1'700'000'000.7);
  auto aside = ExternalDrives::moveAside(file, now);
  ASSERT_TRUE(aside);
  EXPECT_EQ(aside->filename(), "external-drives.json.unreadable-1700000000");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(testing::TestFolder::read(*aside), "{\"drives\": [\"from a newer version\"]}");
  // A second damaged file in the same second does not replace the first one aside.
  folder.write("external-drives.json", "junk");
  // The same moment gives the same name, which is taken, so the move is refused and the junk stays
  // where it is. The call with a NaN date below depends on that: it moves this same file, with 0
  // in place of the unusable time.
  EXPECT_FALSE(ExternalDrives::moveAside(file, now));
  EXPECT_EQ(testing::TestFolder::read(*aside), "{\"drives\": [\"from a newer version\"]}");
  EXPECT_EQ(ExternalDrives::moveAside(file, dateFromReference(std::nan("")))->filename(),
            "external-drives.json.unreadable-0");
}

TEST(ExternalDrives, UnreadableRememberedFilesGiveNoDrives) {
  testing::TestFolder folder;
  EXPECT_TRUE(ExternalDrives::loadRemembered(folder / "missing.json").empty());
  // In turn: no text, an object where a list belongs, a list cut short, null, a list with nothing
  // in it, and a list whose elements are not drives.
  for (const char* text : {"", "{\"id\":\"x\"}", "[{\"id\":", "null", "[]", "[1, \"two\"]"})
    EXPECT_TRUE(ExternalDrives::decodeRemembered(text).empty()) << text;
  EXPECT_EQ(ExternalDrives::encodeRemembered({}), "[]");
}

}  // namespace external_drives_tests
}  // namespace ombrelith::core
