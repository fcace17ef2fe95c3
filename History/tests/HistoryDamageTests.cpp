// A history file damaged on disk, or a disk that fills up, while the app
// runs or between runs: the damaged file is found, kept aside and replaced,
// recording goes on, and each event is reported once.

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>

#include "HistoryTestSupport.h"
#include "Testing/LogCapture.h"

namespace ombrelith::history::testing {
namespace {

using Kind = HistoryNotice::Kind;

std::string fileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void overwrite(const std::filesystem::path& path, std::int64_t offset, std::size_t length) {
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(offset);
  const std::string junk(length, '\x5a');
  out.write(junk.data(), static_cast<std::streamsize>(length));
}

class HistoryDamageTest : public HistoryStoreTest {
 public:
  // A few minutes of three apps, written by the store and closed.
  void writeRealHistory() {
    auto& written = openStore();
    recordMinutes(written, 0, 4);
    ASSERT_TRUE(written.flush());
    store_.reset();
    ASSERT_FALSE(std::filesystem::exists(file().string() + "-wal")) << "the log is folded in at close";
  }

  // The store over a new, empty file in a folder emptied first.
  auto freshFile() {
    store_.reset();
    std::filesystem::remove_all(folder_.path());
    std::filesystem::create_directories(folder_.path());
    return SQLiteHistoryStore::open(
        file(), 365, [this] { return clock_.now(); }, core::LocalCalendar("UTC"));
  }

  void recordMinutes(SQLiteHistoryStore& into, int first, int count, bool expectWritten = true) {
    for (int minute = first; minute < first + count; ++minute) {
      const double t = testNoon + minute * 60.0;
      setNow(t);
      auto recorded = into.record(
          testSnapshot(t, 10 + minute, {testAggregate(testApp("editor"), 5), testAggregate(testApp("browser"), 3)}));
      if (expectWritten) {
        ASSERT_TRUE(recorded) << "minute " << minute << ": " << recorded.error().message;
      }
    }
  }

  // Facts about the closed file, read before it is damaged.
  std::int64_t pageSize() {
    SQLite::Database db(file().string(), SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA page_size").getInt64();
  }
  std::int64_t minuteRootPage() {
    SQLite::Database db(file().string(), SQLite::OPEN_READONLY);
    return db.execAndGet("SELECT rootpage FROM sqlite_master WHERE name = 'minute'").getInt64();
  }

  std::vector<std::filesystem::path> damagedCopies() const {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path()))
      if (entry.path().filename().string().starts_with("history-damaged-") && entry.path().extension() == ".sqlite")
        found.push_back(entry.path());
    return found;
  }

  // The machine's minute rows in the file now at the app's path, from a
  // minute on.
  long long minuteRows(int fromMinute = 0) {
    SQLite::Database db(file().string(), SQLite::OPEN_READONLY);
    SQLite::Statement count(db, "SELECT COUNT(*) FROM minute WHERE app = 0 AND t >= ?");
    count.bind(1, static_cast<std::int64_t>(testNoon) + fromMinute * 60);
    count.executeStep();
    return count.getColumn(0).getInt64();
  }

  // Recording goes on in the file at the app's path, and only minutes
  // gathered since the damage was found are there.
  void expectFreshFileRecords(SQLiteHistoryStore& fresh, int firstMinute) {
    recordMinutes(fresh, firstMinute, 3);
    ASSERT_TRUE(fresh.flush());
    EXPECT_GE(minuteRows(), 3);
    EXPECT_EQ(minuteRows(), minuteRows(5));
    auto series = fresh.series(core::Metric::cpu, std::nullopt, unixDate(testNoon), unixDate(testNoon + 3600));
    ASSERT_TRUE(series) << series.error().message;
    EXPECT_FALSE(series->empty());
  }
};

// Damage found as the app starts: a header that is not a database's, a data
// page of the minute rows, the file's last page, and a file cut short by a
// page. The schema opens cleanly in all but the first, so only a check of
// the whole file finds them.
TEST_F(HistoryDamageTest, DamageFoundAtOpenIsMovedAsideReportedOnceAndRecordingGoesOn) {
  struct Case {
    const char* name;
    void (*damage)(HistoryDamageTest&);
  };
  const Case cases[] = {
      {"header", [](HistoryDamageTest& t) { overwrite(t.file(), 0, 100); }},
      {"minute page",
       [](HistoryDamageTest& t) {
         const auto size = t.pageSize();
         overwrite(t.file(), (t.minuteRootPage() - 1) * size, static_cast<std::size_t>(size));
       }},
      {"last page",
       [](HistoryDamageTest& t) {
         const auto size = t.pageSize();
         const auto length = static_cast<std::int64_t>(std::filesystem::file_size(t.file()));
         overwrite(t.file(), length - size, static_cast<std::size_t>(size));
       }},
      {"cut by a page",
       [](HistoryDamageTest& t) {
         const auto size = t.pageSize();
         std::filesystem::resize_file(t.file(),
                                      std::filesystem::file_size(t.file()) - static_cast<std::uintmax_t>(size));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_.path());
    std::filesystem::create_directories(folder_.path());
    writeRealHistory();
    c.damage(*this);
    const auto damagedBytes = fileBytes(file());

    ombrelith::testing::LogCapture log("history", "store");
    auto opened = SQLiteHistoryStore::open(
        file(), 365, [this] { return clock_.now(); }, core::LocalCalendar("UTC"));
    ASSERT_TRUE(opened) << opened.error().message;
    auto& fresh = **opened;
    EXPECT_EQ(log.count("History is damaged (11); moving it aside and starting fresh") +
                  log.count("History is damaged (26); moving it aside and starting fresh"),
              1u);

    const auto copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fileBytes(copies[0]), damagedBytes) << "the damaged copy is kept as it was";
    const auto notices = fresh.takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Kind::damaged);
    EXPECT_EQ(notices[0].keptCopy, copies[0]);
    EXPECT_TRUE(fresh.takeNotices().empty()) << "told once";

    expectFreshFileRecords(fresh, 10);
    EXPECT_TRUE(fresh.takeNotices().empty());
  }
}

// A sound file opens without a check's complaint and without a notice.
TEST_F(HistoryDamageTest, ASoundFileOpensAsItIs) {
  writeRealHistory();
  auto opened = SQLiteHistoryStore::open(
      file(), 365, [this] { return clock_.now(); }, core::LocalCalendar("UTC"));
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_TRUE((*opened)->takeNotices().empty());
  EXPECT_TRUE(damagedCopies().empty());
  EXPECT_EQ(minuteRows(), 4);
}

// Damage that appears while the app runs, met by the next minute's write or
// by a page's read on a reader's connection: the file and its log are moved
// aside, a fresh file takes their place and recording goes on, reported
// once.
TEST_F(HistoryDamageTest, DamageMetWhileRunningReplacesTheFileOnce) {
  for (const bool byRead : {false, true}) {
    SCOPED_TRACE(byRead ? "a read" : "a write");
    auto opened = freshFile();
    ASSERT_TRUE(opened);
    auto& running = **opened;
    recordMinutes(running, 0, 4);
    ASSERT_TRUE(running.flush());
    // Every page in the file itself, then one of the minute rows damaged.
    ASSERT_TRUE(running.compact());
    overwrite(file(), (minuteRootPage() - 1) * pageSize(), static_cast<std::size_t>(pageSize()));
    const auto damagedBytes = fileBytes(file());
    {
      // Another connection's write makes the store read its pages afresh.
      SQLite::Database other(file().string(), SQLite::OPEN_READWRITE);
      other.exec("PRAGMA user_version = 7");
    }

    if (byRead) {
      setNow(testNoon + 5 * 60);
      EXPECT_FALSE(running.series(core::Metric::cpu, std::nullopt, unixDate(testNoon), unixDate(testNoon + 600)));
    } else {
      // Minute 5 is written as minute 6 begins.
      recordMinutes(running, 5, 2, false);
    }
    const auto copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fileBytes(copies[0]), damagedBytes) << "moved aside untouched: no checkpoint into it";
    EXPECT_TRUE(std::filesystem::exists(copies[0].string() + "-wal")) << "its log goes with it";
    const auto notices = running.takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Kind::damaged);
    EXPECT_EQ(notices[0].keptCopy, copies[0]);

    expectFreshFileRecords(running, 7);
    EXPECT_TRUE(running.takeNotices().empty()) << "told once";
  }
}

// Damage written over the file while the app runs, with nothing else
// writing to it: the writer's connection holds the pages it uses in
// memory and would go on without seeing it, so the next minute's write
// (for a header that is no database's) or the next read (on a reader's
// connection opened then) finds it and the file is replaced at once.
TEST_F(HistoryDamageTest, DamageWrittenOverARunningFileIsFoundByTheNextWriteOrRead) {
  struct Case {
    const char* name;
    void (*damage)(HistoryDamageTest&);
    bool byRead;
  };
  const Case cases[] = {
      {"header, next write", [](HistoryDamageTest& t) { overwrite(t.file(), 0, 100); }, false},
      {"whole file, next write",
       [](HistoryDamageTest& t) { overwrite(t.file(), 0, std::filesystem::file_size(t.file())); }, false},
      {"header, next read", [](HistoryDamageTest& t) { overwrite(t.file(), 0, 100); }, true},
      {"cut in half, next read",
       [](HistoryDamageTest& t) { std::filesystem::resize_file(t.file(), std::filesystem::file_size(t.file()) / 2); },
       true},
      // Shorter than its header says: found by the minute's look at the
      // file, though every page the writer uses is in its memory.
      {"cut by a page, next write",
       [](HistoryDamageTest& t) {
         const auto size = static_cast<std::uintmax_t>(t.pageSize());
         std::filesystem::resize_file(t.file(), std::filesystem::file_size(t.file()) - size);
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto opened = freshFile();
    ASSERT_TRUE(opened);
    auto& running = **opened;
    recordMinutes(running, 0, 30);
    ASSERT_TRUE(running.flush());
    ASSERT_TRUE(running.compact());
    c.damage(*this);
    const auto damagedBytes = fileBytes(file());

    ombrelith::testing::LogCapture log("history", "store");
    if (c.byRead) {
      setNow(testNoon + 31 * 60);
      (void)running.series(core::Metric::cpu, std::nullopt, unixDate(testNoon), unixDate(testNoon + 3600));
    } else {
      // Minute 31 is written as minute 32 begins.
      recordMinutes(running, 31, 2);
    }
    EXPECT_EQ(log.count("History is damaged (11); moving it aside and starting fresh") +
                  log.count("History is damaged (26); moving it aside and starting fresh"),
              1u);
    const auto copies = damagedCopies();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(fileBytes(copies[0]), damagedBytes);
    const auto notices = running.takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, Kind::damaged);
    EXPECT_EQ(notices[0].keptCopy, copies[0]);
    // The minute the write found it with went into the fresh file.
    if (!c.byRead) {
      ASSERT_TRUE(running.flush());
      EXPECT_EQ(minuteRows(), 2);
    }
    expectFreshFileRecords(running, 40);
    EXPECT_TRUE(running.takeNotices().empty()) << "told once";
  }
}

// The disk's own file layer with a switch that refuses every write for want
// of space, as a full disk does. While one lives it is SQLite's default, so
// the store's connections use it. The layer itself stays for the program's
// life: a connection opened through it holds on to it.
class FullDisk {
 public:
  FullDisk() {
    auto& layer = shared();
    full = false;
    sqlite3_vfs_register(&layer.vfs, 1);
  }
  ~FullDisk() {
    full = false;
    sqlite3_vfs_register(shared().base, 1);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  static inline std::atomic<bool> full{false};

 private:
  struct Layer {
    sqlite3_vfs* base = nullptr;
    sqlite3_vfs vfs{};
    // The default layer's methods (one set for databases, one for their
    // logs) and the copies that refuse writes, which files use instead.
    std::mutex lock;
    std::vector<std::pair<const sqlite3_io_methods*, std::unique_ptr<sqlite3_io_methods>>> methods;
  };
  static Layer& shared() {
    static Layer* layer = [] {
      auto* made = new Layer;
      made->base = sqlite3_vfs_find("unix");
      made->vfs = *made->base;
      made->vfs.zName = "ombrelith-full-disk";
      made->vfs.xOpen = &FullDisk::open;
      return made;
    }();
    return *layer;
  }
  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto& layer = shared();
    const int rc = layer.base->xOpen(layer.base, name, file, flags, outFlags);
    if (rc != SQLITE_OK || !file->pMethods) return rc;
    std::lock_guard hold(layer.lock);
    for (auto& [real, refusing] : layer.methods)
      if (real == file->pMethods) {
        file->pMethods = refusing.get();
        return rc;
      }
    auto refusing = std::make_unique<sqlite3_io_methods>(*file->pMethods);
    refusing->xWrite = &FullDisk::write;
    layer.methods.emplace_back(file->pMethods, std::move(refusing));
    file->pMethods = layer.methods.back().second.get();
    return rc;
  }
  static int write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    if (full) return SQLITE_FULL;
    auto& layer = shared();
    const sqlite3_io_methods* real = nullptr;
    {
      std::lock_guard hold(layer.lock);
      for (auto& [original, refusing] : layer.methods)
        if (refusing.get() == file->pMethods) real = original;
    }
    return real->xWrite(file, data, amount, offset);
  }
};

// Minutes that end while the disk is full are lost; the user hears of it
// once however many minutes fail, and once more when a minute is written
// again.
TEST_F(HistoryDamageTest, AFullDiskIsReportedOnceAndSoIsTheResumption) {
  FullDisk disk;
  auto& running = openStore();
  recordMinutes(running, 0, 3);
  EXPECT_TRUE(running.takeNotices().empty());

  FullDisk::full = true;
  for (int minute = 3; minute < 6; ++minute) {
    setNow(testNoon + minute * 60.0);
    auto recorded = running.record(testSnapshot(testNoon + minute * 60.0, 10));
    ASSERT_FALSE(recorded);
    EXPECT_EQ(recorded.error().code & 0xff, SQLITE_FULL);
  }
  auto notices = running.takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, Kind::diskFull);
  EXPECT_EQ(notices[0].at, unixDate(testNoon + 3 * 60));
  EXPECT_TRUE(damagedCopies().empty()) << "a full disk is no damage";

  FullDisk::full = false;
  recordMinutes(running, 6, 2);
  notices = running.takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, Kind::resumed);
  EXPECT_EQ(notices[0].at, unixDate(testNoon + 6 * 60));
  ASSERT_TRUE(running.flush());
  // Minutes 0 and 1 before, 5 to 7 after; 2 to 4 were lost.
  EXPECT_EQ(minuteRows(), 5);
  EXPECT_TRUE(running.takeNotices().empty());
}

// Damage once more after the replacements a run allows: nothing more is
// written into the file (the next start moves it aside), the run goes on in
// memory, and the user hears of it once.
TEST_F(HistoryDamageTest, DamageAfterTheLastReplacementStopsRecordingIntoTheFile) {
  auto opened = freshFile();
  ASSERT_TRUE(opened);
  auto& running = **opened;
  int minute = 0;
  for (int round = 0; round <= SQLiteHistoryStore::mostReplacements; ++round) {
    SCOPED_TRACE(round);
    recordMinutes(running, minute, 3);
    ASSERT_TRUE(running.flush());
    overwrite(file(), 0, 100);
    // The next minute's write finds it.
    recordMinutes(running, minute + 3, 2, false);
    minute += 5;
  }
  EXPECT_EQ(damagedCopies().size(), static_cast<std::size_t>(SQLiteHistoryStore::mostReplacements));
  auto notices = running.takeNotices();
  ASSERT_EQ(notices.size(), static_cast<std::size_t>(SQLiteHistoryStore::mostReplacements) + 1);
  for (int i = 0; i < SQLiteHistoryStore::mostReplacements; ++i) EXPECT_EQ(notices[i].kind, Kind::damaged);
  EXPECT_EQ(notices.back().kind, Kind::keepsGettingDamaged);

  const auto left = fileBytes(file());
  recordMinutes(running, minute, 4);
  ASSERT_TRUE(running.flush());
  EXPECT_EQ(fileBytes(file()), left) << "nothing more goes into the damaged file";
  auto series = running.series(core::Metric::cpu, std::nullopt, unixDate(testNoon + minute * 60.0),
                               unixDate(testNoon + (minute + 4) * 60.0));
  ASSERT_TRUE(series) << series.error().message;
  EXPECT_EQ(series->size(), 4u) << "the run goes on in memory";
  EXPECT_TRUE(running.takeNotices().empty()) << "told once";
}

// A history that can't be opened as the app starts: the run records in
// memory, the user is told why, the file is tried again as each minute is
// written, and once a minute reaches it that is told too. Minutes from
// before are lost; nothing else is.
TEST_F(HistoryDamageTest, AHistoryThatCantBeOpenedIsTriedAgainEachMinute) {
  struct Case {
    const char* name;
    void (*block)(const std::filesystem::path& file);
    void (*unblock)(const std::filesystem::path& file);
    Kind told;
    Kind resumed;
  };
  const Case cases[] = {
      {"its folder is a file", [](const std::filesystem::path& f) { std::ofstream(f.parent_path()) << "not a folder"; },
       [](const std::filesystem::path& f) { std::filesystem::remove(f.parent_path()); }, Kind::unavailable,
       Kind::reopened},
      {"a folder in its place",
       [](const std::filesystem::path& f) { std::filesystem::create_directories(f / "inside"); },
       [](const std::filesystem::path& f) { std::filesystem::remove_all(f); }, Kind::unavailable, Kind::reopened},
      {"the disk is full", [](const std::filesystem::path&) { FullDisk::full = true; },
       [](const std::filesystem::path&) { FullDisk::full = false; }, Kind::diskFull, Kind::resumed},
  };
  FullDisk disk;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder_.path());
    std::filesystem::create_directories(folder_.path());
    const auto history = folder_ / "Ombrelith" / "history.sqlite";
    if (std::string_view(c.name) != "its folder is a file") std::filesystem::create_directories(history.parent_path());
    c.block(history);

    ombrelith::testing::LogCapture log("history", "store");
    auto opened = SQLiteHistoryStore::openOrWait(
        history, 365, [this] { return clock_.now(); }, core::LocalCalendar("UTC"));
    ASSERT_TRUE(opened) << opened.error().message;
    auto& waiting = **opened;
    EXPECT_EQ(waiting.fileURL(), history);
    auto notices = waiting.takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, c.told);
    if (c.told == Kind::unavailable) {
      EXPECT_FALSE(notices[0].reason.empty());
    }

    // In memory meanwhile, tried at each minute and still refused: told once.
    recordMinutes(waiting, 0, 3);
    auto early = waiting.series(core::Metric::cpu, std::nullopt, unixDate(testNoon), unixDate(testNoon + 600));
    ASSERT_TRUE(early) << early.error().message;
    EXPECT_EQ(early->size(), 2u);
    EXPECT_TRUE(waiting.takeNotices().empty());
    EXPECT_EQ(log.count("History can't be opened"), 1u) << "logged once";

    c.unblock(history);
    // Minute 2 is written as minute 3 begins: into the file, now it opens.
    recordMinutes(waiting, 3, 3);
    notices = waiting.takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].kind, c.resumed);
    ASSERT_TRUE(waiting.flush());
    SQLite::Database db(history.string(), SQLite::OPEN_READONLY);
    SQLite::Statement rows(db, "SELECT MIN(t), COUNT(*) FROM minute WHERE app = 0");
    ASSERT_TRUE(rows.executeStep());
    EXPECT_EQ(rows.getColumn(0).getInt64(), static_cast<std::int64_t>(testNoon) + 2 * 60);
    EXPECT_EQ(rows.getColumn(1).getInt64(), 4);
    auto later = waiting.series(core::Metric::cpu, std::nullopt, unixDate(testNoon), unixDate(testNoon + 600));
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_EQ(later->size(), 4u) << "reads come from the file";
    EXPECT_TRUE(waiting.takeNotices().empty());
  }
}

// Damage met while the disk is full: the damaged file is kept aside, no
// fresh one can be made, so the run records in memory and tries again each
// minute; both are told, and so is the resumption.
TEST_F(HistoryDamageTest, DamageWithNoRoomForAFreshFileIsTriedAgainEachMinute) {
  FullDisk disk;
  auto opened = freshFile();
  ASSERT_TRUE(opened);
  auto& running = **opened;
  recordMinutes(running, 0, 3);
  ASSERT_TRUE(running.flush());
  overwrite(file(), 0, 100);
  FullDisk::full = true;
  recordMinutes(running, 3, 3, false);
  auto notices = running.takeNotices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].kind, Kind::damaged);
  EXPECT_EQ(notices[1].kind, Kind::diskFull);
  EXPECT_EQ(damagedCopies().size(), 1u);

  FullDisk::full = false;
  recordMinutes(running, 6, 3);
  notices = running.takeNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, Kind::resumed);
  ASSERT_TRUE(running.flush());
  EXPECT_GE(minuteRows(6), 3) << "minutes go into a fresh file again";
  EXPECT_EQ(damagedCopies().size(), 1u);
}

// A newer version's file kept aside as the app starts, and no fresh one can
// be made: both are told.
TEST_F(HistoryDamageTest, ANewerVersionsFileKeptAsideAndNoFreshOneAreBothTold) {
  {
    auto& written = openStore();
    recordMinutes(written, 0, 2);
    store_.reset();
  }
  {
    SQLite::Database db(file().string(), SQLite::OPEN_READWRITE);
    db.exec("INSERT INTO schema_migrations (name) VALUES ('v90_a_later_change')");
  }
  FullDisk disk;
  FullDisk::full = true;
  auto opened = SQLiteHistoryStore::openOrWait(
      file(), 365, [this] { return clock_.now(); }, core::LocalCalendar("UTC"));
  ASSERT_TRUE(opened) << opened.error().message;
  const auto notices = (*opened)->takeNotices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].kind, Kind::newerVersion);
  EXPECT_TRUE(std::filesystem::exists(notices[0].keptCopy));
  EXPECT_EQ(notices[1].kind, Kind::diskFull);
}

}  // namespace
}  // namespace ombrelith::history::testing
