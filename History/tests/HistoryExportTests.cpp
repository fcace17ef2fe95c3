/*
 * Checks the CSV export of the hourly history: its layout, its number and name formatting, and how
 * the file reaches the disk. The tests insert hour and minute rows directly, call exportCSV, which
 * returns the number of data rows, and read the target back as text. Lines are expected by time,
 * with the whole machine before the apps within an hour. A successful export replaces the target
 * in one step, and a failed one leaves it as it was.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "HistoryTestSupport.h"
#include "Testing/SyncWatch.h"

namespace ombrelith::history {
namespace history_export_tests {

using testing::HistoryStoreTest;

// The newline that ends the text adds no empty last element, so the size is the header plus the
// data rows. A line break inside a quoted field would be split too; the names used here have none.
std::vector<std::string> exportLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST_F(HistoryStoreTest, TheExportWritesAHeaderAndOneLinePerHourAndApp) {
  const auto target = folder_ / "export.csv";
  // With no hours recorded the export still succeeds and writes the header alone, which is not
  // counted in the result.
  ASSERT_EQ(*store().exportCSV(target), 0);
  const auto header = folder_.read(target);
  ASSERT_EQ(exportLines(header).size(), 1u);
  EXPECT_TRUE(header.starts_with("Hour starting,App,App ID,CPU (%) average,CPU (%) peak,Memory (bytes) average,"));
  EXPECT_NE(header.find(",\"On battery (share of the hour, 0 to 1) average\",\"On battery (share of the hour, 0 to 1) "
                        "peak\",Power draw"),
            std::string::npos);
  EXPECT_TRUE(header.ends_with("Battery temperature while not charging (°C) peak\n"));

  const long long t = 1'772'452'800;
  insertApp("aaa", "Quote \"me\", please");
  insertTier("hour", t, "aaa", 1, {{"cpuAvg", 42}, {"cpuMax", 0.125}});
  // At this size even a whole number is written with three decimals, whereas 42 below is written
  // plain.
  insertTier("hour", t, "*", 1, {{"cpuAvg", 1e15}});
  insertTier("hour", t, "gone", 1, {});
  // Inserted last but an hour earlier, so it must come out as the first data line.
  insertTier("hour", t - 3600, "*", 1, {{"cpuAvg", -0.5}});
  ASSERT_EQ(*store().exportCSV(target), 4);
  const auto lines = exportLines(folder_.read(target));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(lines[1].starts_with("2026-03-02T11:00:00Z,All apps,,-0.500,,"));
  EXPECT_TRUE(lines[2].starts_with("2026-03-02T12:00:00Z,All apps,,1000000000000000.000,,"));
  EXPECT_TRUE(lines[3].starts_with("2026-03-02T12:00:00Z,gone,,,,"));  // no app row: its id, NULL name first
  EXPECT_TRUE(lines[4].starts_with("2026-03-02T12:00:00Z,\"Quote \"\"me\"\", please\",org.example.aaa,42,0.125,"));
  // 44 separators make 45 columns: hour, app and app id, then 42 figures in pairs of average and
  // peak. Columns without a value still get their comma.
  EXPECT_EQ(std::count(lines[4].begin(), lines[4].end(), ','), 44 + 1);  // one comma inside the quoted name
}

// Spreadsheets take a cell that begins with '=' for a formula, so such a name gets a leading
// apostrophe. The figure -2 also starts with a sign a formula may have, yet must stay unquoted.
TEST_F(HistoryStoreTest, NamesThatASpreadsheetWouldRunAreExportedAsText) {
  store();
  insertApp("calc", "=2+5");
  insertTier("hour", 1'772'452'800, "calc", 1, {{"cpuAvg", -2}});
  const auto target = folder_ / "export.csv";
  ASSERT_EQ(*store().exportCSV(target), 1);
  // The name is shown as text; the figure stays a number.
  EXPECT_TRUE(exportLines(folder_.read(target))[1].starts_with("2026-03-02T12:00:00Z,'=2+5,org.example.calc,-2,"));
}

TEST_F(HistoryStoreTest, TheExportIsOnTheDiskBeforeItReplacesTheOldFile) {
  store();
  insertTier("hour", 1'772'452'800, "*", 1, {{"cpuAvg", 1}});
  const auto target = folder_.write("export.csv", "old");
  // Each sync notes whether the old file was still in place.
  ombrelith::testing::SyncWatch watch([&] { return folder_.read(target) == "old"; });
  ASSERT_EQ(*store().exportCSV(target), 1);
  // The new contents were synced under their temporary name (the same
  // inode) before the rename, and the folder after it.
  const auto file = watch.of(target);
  // Exactly one sync of the new file, made while the target still read "old". Renaming before
  // syncing could leave an empty or partial file after a power cut.
  ASSERT_EQ(file.size(), 1u);
  EXPECT_TRUE(file[0].noted);
  const auto folder = watch.of(folder_.path());
  ASSERT_FALSE(folder.empty());
  // The last sync of the folder comes after the rename, which makes the new directory entry itself
  // durable.
  EXPECT_FALSE(folder.back().noted);
  // The four entries are the database, its -wal and -shm files, and the export.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 4);  // no temporary left
}

TEST_F(HistoryStoreTest, ALargeExportIsWrittenInPiecesWithTheSameContent) {
  store();
  insertApp("a", "Alpha");
  // One transaction around the 800 inserts avoids a separate commit for each row.
  raw().exec("BEGIN");
  for (long long hour = 0; hour < 400; ++hour) {
    insertTier("hour", 1'772'452'800 + hour * 3600, "*", 1, {{"cpuAvg", 1.5}, {"memoryAvg", 123456789}});
    insertTier("hour", 1'772'452'800 + hour * 3600, "a", 1, {{"cpuAvg", 0.25}});
  }
  raw().exec("COMMIT");
  const auto target = folder_ / "big.csv";
  ASSERT_EQ(*store().exportCSV(target), 800);
  const auto text = folder_.read(target);
  EXPECT_GT(text.size(), 65'536u);
  const auto lines = exportLines(text);
  ASSERT_EQ(lines.size(), 801u);
  // Hour 399 is 16 days and 15 hours after 12:00 on 2 March, so 03:00 on 19 March. The app follows
  // the machine's row, which makes it the last line.
  EXPECT_TRUE(lines[800].starts_with("2026-03-19T03:00:00Z,Alpha,org.example.a,0.250,"));
}

// An hour without an hour row yet is put together from its minutes. The hour from 12:00 has its
// rows and the one from 13:00 has only minutes, so two lines each give four.
TEST_F(HistoryStoreTest, TheRunningHourIsExportedFromItsMinutes) {
  store();
  insertApp("a", "Alpha");
  const long long rolled = 1'772'452'800, running = rolled + 3600;
  insertTier("hour", rolled, "*", 60, {{"diskWriteAvg", 100}});
  insertTier("hour", rolled, "a", 60, {{"cpuAvg", 5}});
  // A minute of the rolled-up hour, still kept: counted once, in its hour row.
  insertTier("minute", rolled + 600, "*", 1, {{"diskWriteAvg", 999}});
  insertTier("minute", running, "*", 1, {{"diskWriteAvg", 1e9}, {"diskWriteMax", 2e9}, {"memoryPressureAvg", 0.2}});
  insertTier("minute", running + 60, "*", 1,
             {{"diskWriteAvg", 2e9}, {"diskWriteMax", 3e9}, {"memoryPressureAvg", 0.4}});
  // The app has a minute row only here. Its average is taken over the minutes it has, so it stays
  // 7 and is not halved to 3.5.
  insertTier("minute", running + 60, "a", 1, {{"cpuAvg", 7}, {"cpuMax", 9}});

  const auto target = folder_ / "export.csv";
  ASSERT_EQ(*store().exportCSV(target), 4);
  const auto lines = exportLines(folder_.read(target));
  ASSERT_EQ(lines.size(), 5u);
  // Splits at every comma without regard to quotes, which is enough because no name in this test
  // contains one.
  auto fields = [](const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, ',');) out.push_back(field);
    return out;
  };
  // Three columns come first, then average and peak alternate, so averages sit at odd positions
  // and each peak right after its average.
  constexpr std::size_t cpuAverage = 3, cpuPeak = 4, diskWriteAverage = 11, diskWritePeak = 12,
                        memoryPressureAverage = 31;
  const auto rolledMachine = fields(lines[1]);
  EXPECT_EQ(rolledMachine[0], "2026-03-02T12:00:00Z");
  EXPECT_DOUBLE_EQ(std::stod(rolledMachine[diskWriteAverage]), 100);
  const auto machine = fields(lines[3]);
  ASSERT_GT(machine.size(), memoryPressureAverage);
  EXPECT_EQ(machine[0], "2026-03-02T13:00:00Z");
  EXPECT_EQ(machine[1], "All apps");
  // The average is the mean of 1e9 and 2e9, while the peak is the larger of the two maxima, 3e9.
  EXPECT_DOUBLE_EQ(std::stod(machine[diskWriteAverage]), 1.5e9);
  EXPECT_DOUBLE_EQ(std::stod(machine[diskWritePeak]), 3e9);
  EXPECT_DOUBLE_EQ(std::stod(machine[memoryPressureAverage]), 0.3);  // from the machine's own minutes
  const auto app = fields(lines[4]);
  EXPECT_EQ(app[0], "2026-03-02T13:00:00Z");
  EXPECT_EQ(app[1], "Alpha");
  EXPECT_DOUBLE_EQ(std::stod(app[cpuAverage]), 7);
  EXPECT_DOUBLE_EQ(std::stod(app[cpuPeak]), 9);
}

// The error kind tells a file problem from a database problem, and for a file the code is the
// system's errno.
TEST_F(HistoryStoreTest, AFailedExportNamesItsCauseAndLeavesTheOldFile) {
  const auto missing = store().exportCSV(folder_ / "no-such-folder" / "export.csv");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, core::StoreError::Kind::file);
  EXPECT_EQ(missing.error().code, ENOENT);

  const auto target = folder_.write("keep.csv", "old");
  std::filesystem::create_directories(folder_ / "sub");
  exec("DROP TABLE hour");  // the read fails part-way
  const auto failed = store().exportCSV(target);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, core::StoreError::Kind::database);
  EXPECT_EQ(folder_.read(target), "old");
  // The database with its two side files, keep.csv and the folder "sub" make five.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 5);  // no temporary left
}

}  // namespace history_export_tests
}  // namespace ombrelith::history
