#include "History/SQLiteHistoryStore.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "HistoryDatabase.h"

namespace ombrelith::history {

namespace {

const std::shared_ptr<spdlog::logger>& storeLog() {
  static const auto log = core::logger("history", "store");
  return log;
}

core::StoreError storeFileError(const std::error_code& code) {
  return core::StoreError{core::StoreError::Kind::file, code.value(), code.message()};
}

// The tables erase empties, every table of the schema.
// The daily sums go before their tier, so deleting its rows finds nothing
// to keep up to date.
constexpr std::array<std::string_view, 26> storeTables{"minute_block_sum",
                                                       "minute",
                                                       "quarter_day",
                                                       "quarter",
                                                       "app_day",
                                                       "hour",
                                                       "minute_machine",
                                                       "quarter_machine",
                                                       "hour_machine",
                                                       "device_battery",
                                                       "power_event",
                                                       "focus",
                                                       "app",
                                                       "alert_state",
                                                       "alert_log",
                                                       "battery_day",
                                                       "agent_usage",
                                                       "build_run",
                                                       "app_launch",
                                                       "network_change",
                                                       "wifi_minute",
                                                       "desk_sample",
                                                       "note",
                                                       "sensor_change",
                                                       "charger_use",
                                                       "notification_event"};

std::int64_t storeClampedRetention(std::int64_t days) { return days < 1 ? 1 : days; }

// The start of today in the calendar, for the one migration that treats
// past days and today differently.
std::int64_t storeTodayStart(const HistoryClock& now, const core::LocalCalendar& calendar) {
  return detail::truncatedSeconds(calendar.startOfDay(now()));
}

// Years of app use, Wi-Fi names and notes are the user's alone: the folder
// is made 0700 and the file 0600 before SQLite opens it, and a file or
// folder an earlier version left readable to others is narrowed. SQLite
// gives its "-wal" and "-shm" files the database's mode when it makes them;
// ones already there are narrowed as well.
std::error_code storePrepareFile(const std::filesystem::path& file) {
  if (auto folder = file.parent_path(); !folder.empty())
    if (auto error = core::createPrivateDirectories(folder)) return error;
  if (auto error = core::createPrivateFile(file)) return error;
  for (std::string_view suffix : {"-wal", "-shm"})
    if (auto error = core::narrowToOwner(file.string() + std::string(suffix))) return error;
  return {};
}

}  // namespace

// With `check`, the whole file is read for damage first: a damaged page the
// schema does not touch (a minute page, the file's last page) would
// otherwise open cleanly and fail every write after.

std::expected<std::unique_ptr<SQLiteHistoryStore::Connection>, core::StoreError> SQLiteHistoryStore::fileConnection(
    const std::filesystem::path& file, std::int64_t todayStart, bool check, bool* newer) {
  try {
    auto connection = std::make_unique<SQLiteHistoryStore::Connection>(
        file.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, true);
    sqlite3_extended_result_codes(connection->db.getHandle(), 1);
    if (check) {
      SQLite::Statement quick(connection->db, "PRAGMA quick_check(1)");
      const std::string verdict = quick.executeStep() ? quick.getColumn(0).getString() : std::string("no answer");
      quick.reset();
      if (verdict != "ok")
        return std::unexpected(core::StoreError{core::StoreError::Kind::database, SQLITE_CORRUPT, verdict});
    }
    // A newer version's tables may have columns this one lacks or lack ones
    // it writes: recording into it would fail every minute or mix two
    // layouts, so it is refused before anything (even the log mode) is
    // written to it.
    if (const auto unknown = detail::unknownMigrations(connection->db); !unknown.empty()) {
      if (newer) *newer = true;
      return std::unexpected(detail::newerVersionError(unknown));
    }
    connection->db.exec("PRAGMA journal_mode = WAL");
    connection->db.exec("PRAGMA synchronous = NORMAL");
    // A 16 MiB cache keeps the pages each minute and roll-up writes in
    // memory instead of reading them back, and a 4,000-page log copies
    // each of them into the file once every few minutes instead of every
    // minute or two.
    connection->db.exec("PRAGMA cache_size = -16384");
    connection->db.exec("PRAGMA wal_autocheckpoint = 4000");
    detail::runMigrations(connection->db, migrationNames().size(), todayStart);
    return connection;
  } catch (const SQLite::Exception& e) {
    return std::unexpected(detail::databaseError(e));
  }
}

namespace {

bool storeIsDamage(int extendedCode) {
  const int primary = extendedCode & 0xff;
  return extendedCode >= 0 && (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB);
}

// Whether the file at the app's path still begins as a database does. The
// writing connection keeps the pages it uses in memory, so damage written
// over the file (its header overwritten, the file replaced) would not reach
// its writes for as long as the app runs; this one small read a minute
// finds it. A file that is gone or cannot be read tells nothing.
bool storeHeaderIsSound(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return true;
  char header[16] = {};
  in.read(header, sizeof header);
  return in.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", sizeof header) == 0;
}

}  // namespace

namespace detail {

core::AppIdentity::Kind kindFromText(std::string_view text) {
  return core::fromString<core::AppIdentity::Kind>(text).value_or(core::AppIdentity::Kind::other);
}

std::string_view kindText(core::AppIdentity::Kind kind) { return core::toString(kind); }

core::AppIdentity identityFromColumns(SQLite::Statement& s, int first) {
  core::AppIdentity app;
  app.id = s.getColumn(first).getString();
  app.name = s.getColumn(first + 1).getString();
  app.bundleID = optionalText(s.getColumn(first + 2));
  app.iconKey = s.getColumn(first + 3).getString();
  app.kind = kindFromText(s.getColumn(first + 4).getString());
  return app;
}

}  // namespace detail

SQLiteHistoryStore::SQLiteHistoryStore(std::unique_ptr<Connection> database, std::optional<std::filesystem::path> file,
                                       std::int64_t retentionDays, HistoryClock now, core::LocalCalendar calendar)
    : db_(std::move(database)),
      file_(std::move(file)),
      now_(std::move(now)),
      calendar_(std::move(calendar)),
      retentionDays_(storeClampedRetention(retentionDays)) {
  sharedRetention_ = retentionDays_;
}

SQLiteHistoryStore::~SQLiteHistoryStore() = default;

std::unique_ptr<SQLiteHistoryStore> SQLiteHistoryStore::borrowReader() {
  if (!readers_) return nullptr;
  std::uint64_t generation = 0;
  {
    std::lock_guard hold(readers_->lock);
    generation = generation_;
    if (!readers_->idle.empty()) {
      auto reader = std::move(readers_->idle.back());
      readers_->idle.pop_back();
      reader->setRetentionDays(sharedRetention_);
      return reader;
    }
    if (readers_->failed || readers_->opened >= Readers::most) return nullptr;
    ++readers_->opened;
  }
  // Opened outside the pool's lock: other reads go on meanwhile.
  try {
    auto connection = std::make_unique<Connection>(file_->string(), SQLite::OPEN_READONLY, true);
    sqlite3_extended_result_codes(connection->db.getHandle(), 1);
    // SQLite opens lazily: reading the schema now makes a file that cannot
    // be read fail here, where the writer's connection can still answer.
    connection->db.exec("SELECT count(*) FROM sqlite_master");
    // A reader never checkpoints as it closes, so one closed after its
    // file was moved aside cannot touch the fresh file's log.
    sqlite3_db_config(connection->db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    auto reader = std::unique_ptr<SQLiteHistoryStore>(
        new SQLiteHistoryStore(std::move(connection), file_, sharedRetention_, now_, calendar_));
    reader->readerGeneration_ = generation;
    return reader;
  } catch (const SQLite::Exception& e) {
    const auto error = detail::databaseError(e);
    // A file found damaged as a reader opens it is replaced as a failed
    // read's is: left to the writer's connection, whose pages in memory
    // hide the damage, reads and minutes would go on in it unseen.
    if (storeIsDamage(error.code))
      readerFailed(error, generation);
    else
      storeLog()->error("History can't be read on a connection of its own ({}); reading on the writer's", e.what());
    std::lock_guard hold(readers_->lock);
    // A file replaced meanwhile has a pool of its own.
    if (generation != generation_) return nullptr;
    --readers_->opened;
    readers_->failed = true;
    return nullptr;
  }
}

void SQLiteHistoryStore::giveBack(std::unique_ptr<SQLiteHistoryStore> reader) {
  std::lock_guard hold(readers_->lock);
  if (reader->readerGeneration_ != generation_) return;  // of a file since moved aside: closed here
  readers_->idle.push_back(std::move(reader));
}

std::expected<std::filesystem::path, core::StoreError> SQLiteHistoryStore::defaultFileURL(
    const core::EnvironmentLookup& env) {
  return core::dataDirectory(env) / "history.sqlite";
}

SQLiteHistoryStore::Result SQLiteHistoryStore::create(const std::optional<std::filesystem::path>& file,
                                                      std::int64_t retentionDays, HistoryClock now,
                                                      core::LocalCalendar calendar) {
  return make(file, retentionDays, std::move(now), std::move(calendar), false);
}

SQLiteHistoryStore::Result SQLiteHistoryStore::make(const std::optional<std::filesystem::path>& file,
                                                    std::int64_t retentionDays, HistoryClock now,
                                                    core::LocalCalendar calendar, bool check, bool* newer) {
  if (file) {
    if (auto error = storePrepareFile(*file)) return std::unexpected(storeFileError(error));
  }
  try {
    std::unique_ptr<Connection> connection;
    if (file) {
      auto opened = fileConnection(*file, storeTodayStart(now, calendar), check, newer);
      if (!opened) return std::unexpected(opened.error());
      connection = std::move(*opened);
    } else {
      connection = std::make_unique<Connection>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, false);
      sqlite3_extended_result_codes(connection->db.getHandle(), 1);
      detail::runMigrations(connection->db, migrationNames().size(), storeTodayStart(now, calendar));
    }
    const bool isFile = connection->isFile;
    auto store = std::unique_ptr<SQLiteHistoryStore>(
        new SQLiteHistoryStore(std::move(connection), file, retentionDays, std::move(now), std::move(calendar)));
    if (isFile) store->readers_ = std::make_unique<Readers>();
    return store;
  } catch (const SQLite::Exception& e) {
    return std::unexpected(detail::databaseError(e));
  }
}

SQLiteHistoryStore::Result SQLiteHistoryStore::open(const std::filesystem::path& file, std::int64_t retentionDays,
                                                    HistoryClock now, core::LocalCalendar calendar) {
  bool newer = false;
  auto first = make(file, retentionDays, now, calendar, true, &newer);
  if (first) return first;
  const bool damaged = first.error().kind == core::StoreError::Kind::database && storeIsDamage(first.error().code);
  if (!damaged && !newer) return first;
  if (newer)
    storeLog()->error("{}; keeping it as it is and starting fresh", first.error().message);
  else
    storeLog()->error("History is damaged ({}); moving it aside and starting fresh", first.error().code & 0xff);
  const auto at = now();
  auto moved = moveAside(file, at, calendar, newer ? "newer" : "damaged");
  if (!moved) return std::unexpected(moved.error());
  auto second = make(file, retentionDays, std::move(now), std::move(calendar), false);
  if (second) {
    auto& store = **second;
    std::lock_guard hold(store.noticesLock_);
    store.notices_.push_back({newer ? HistoryNotice::Kind::newerVersion : HistoryNotice::Kind::damaged, at, *moved});
  }
  return second;
}

std::expected<std::filesystem::path, core::StoreError> SQLiteHistoryStore::moveAside(
    const std::filesystem::path& file, core::Date now, const core::LocalCalendar& calendar, std::string_view label) {
  const auto p = calendar.parts(now);
  const auto stamp =
      fmt::format("{:04}-{:02}-{:02}T{:02}{:02}{:02}", p.year, p.month, p.day, p.hour, p.minute, p.second);
  const auto stem = file.stem().string();
  const auto extension = file.extension().string();  // with its dot, empty when none
  constexpr std::array<std::string_view, 3> suffixes{"", "-wal", "-shm"};
  // Copies made within one second (or by a clock that stands still) share
  // a stamp: the first free number after it keeps each one.
  constexpr int mostTries = 1000;
  for (int attempt = 1; attempt <= mostTries; ++attempt) {
    const auto number = attempt == 1 ? std::string() : fmt::format("-{}", attempt);
    const auto aside = [&](std::string_view suffix) {
      return file.parent_path() /
             fmt::format("{}-{}-{}{}{}{}", stem, label, stamp, number, extension, std::string(suffix));
    };
    const bool taken = std::ranges::any_of(suffixes, [&](std::string_view suffix) {
      std::error_code error;
      return std::filesystem::exists(std::filesystem::symlink_status(aside(suffix), error));
    });
    if (taken) continue;
    bool raced = false;
    for (std::string_view suffix : suffixes) {
      const std::filesystem::path from = file.string() + std::string(suffix);
      std::error_code error;
      if (!std::filesystem::exists(std::filesystem::symlink_status(from, error))) continue;
      // Never over a name that appeared since it was found free.
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, aside(suffix).c_str(), RENAME_NOREPLACE) == 0) continue;
      if (errno == EEXIST && suffix.empty()) {
        raced = true;
        break;
      }
      return std::unexpected(storeFileError(std::error_code(errno, std::generic_category())));
    }
    if (!raced) return aside("");
  }
  return std::unexpected(storeFileError(std::make_error_code(std::errc::file_exists)));
}

std::vector<HistoryNotice> SQLiteHistoryStore::takeNotices() {
  std::lock_guard hold(noticesLock_);
  return std::exchange(notices_, {});
}

void SQLiteHistoryStore::noteLocked(HistoryNotice::Kind kind, std::filesystem::path keptCopy) {
  std::lock_guard hold(noticesLock_);
  notices_.push_back({kind, now_(), std::move(keptCopy)});
}

void SQLiteHistoryStore::failedLocked(int extendedCode) {
  // Readers and the in-memory store leave the file to its writer.
  if (!readers_ || !db_ || !db_->isFile) return;
  // SQLite says SQLITE_FULL for a write the disk refused; a sync or a
  // log's growth refused for want of space comes as an I/O error.
  const bool full = extendedCode >= 0 &&
                    ((extendedCode & 0xff) == SQLITE_FULL ||
                     ((extendedCode & 0xff) == SQLITE_IOERR && sqlite3_system_errno(db_->db.getHandle()) == ENOSPC));
  if (full) {
    if (diskFull_) return;
    diskFull_ = true;
    storeLog()->error("History can't be written: the disk is full; minutes are lost until there is space");
    noteLocked(HistoryNotice::Kind::diskFull);
    return;
  }
  if (storeIsDamage(extendedCode)) replaceDamagedLocked(extendedCode & 0xff);
}

void SQLiteHistoryStore::checkFileLocked() {
  if (readers_ && db_ && db_->isFile && file_ && !storeHeaderIsSound(*file_)) replaceDamagedLocked(SQLITE_NOTADB);
}

void SQLiteHistoryStore::wroteMinuteLocked() {
  if (!diskFull_) return;
  diskFull_ = false;
  storeLog()->info("History is being written again");
  noteLocked(HistoryNotice::Kind::resumed);
}

void SQLiteHistoryStore::readerFailed(const core::StoreError& error, std::uint64_t generation) {
  if (error.kind != core::StoreError::Kind::database || !storeIsDamage(error.code)) return;
  std::lock_guard hold(lock_);
  // Another call found the same damage first and replaced the file already.
  if (generation != generation_) return;
  failedLocked(error.code);
}

void SQLiteHistoryStore::replaceDamagedLocked(int primaryCode) {
  if (replacements_ >= mostReplacements) return;
  ++replacements_;
  storeLog()->error("History is damaged ({}); moving it aside and starting fresh", primaryCode);
  {
    // Readers of the old file are closed as they come back.
    std::lock_guard hold(readers_->lock);
    ++generation_;
    readers_->idle.clear();
    readers_->opened = 0;
    readers_->failed = false;
  }
  // Closed as it is: no checkpoint into the damaged file, and its log is
  // kept beside it rather than deleted by name (the name is the fresh
  // file's log once it is moved).
  sqlite3_db_config(db_->db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  db_.reset();
  const auto at = now_();
  auto moved = moveAside(*file_, at, calendar_);
  if (!moved) storeLog()->error("The damaged history couldn't be moved aside: {}", moved.error().describe());
  std::unique_ptr<Connection> fresh;
  if (moved) {
    if (auto error = storePrepareFile(*file_)) {
      storeLog()->error("A fresh history couldn't be made: {}", error.message());
    } else {
      auto opened = fileConnection(*file_, storeTodayStart(now_, calendar_), false);
      if (opened)
        fresh = std::move(*opened);
      else
        storeLog()->error("A fresh history couldn't be opened: {}", opened.error().describe());
    }
  }
  if (!fresh) {
    // Recording goes on in memory for the rest of the run.
    fresh = std::make_unique<Connection>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, false);
    sqlite3_extended_result_codes(fresh->db.getHandle(), 1);
    detail::runMigrations(fresh->db, migrationNames().size(), storeTodayStart(now_, calendar_));
    std::lock_guard hold(readers_->lock);
    readers_->failed = true;
  }
  db_ = std::move(fresh);
  // What was written to the old file is gone from the fresh one; the
  // minute being gathered and the figures not yet written go on into it.
  writtenApps_.clear();
  appKeys_.clear();
  lastDeviceReading_.clear();
  lastRetentionRun_.reset();
  if (moved) noteLocked(HistoryNotice::Kind::damaged, *moved);
}

std::int64_t SQLiteHistoryStore::retentionDays() const {
  std::lock_guard hold(lock_);
  return retentionDays_;
}

void SQLiteHistoryStore::setRetentionDays(std::int64_t days) {
  std::lock_guard hold(lock_);
  retentionDays_ = storeClampedRetention(days);
  sharedRetention_ = retentionDays_;
  lastRetentionRun_.reset();
}

std::uint64_t SQLiteHistoryStore::fileSize() {
  if (!file_) return 0;
  std::uint64_t total = 0;
  for (std::string_view suffix : {"", "-wal", "-shm"}) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file_->string() + std::string(suffix), error);
    if (!error) total += static_cast<std::uint64_t>(size);
  }
  return total;
}

std::expected<void, core::StoreError> SQLiteHistoryStore::eraseAll() {
  return guarded<void>([&] {
    current_.reset();
    lastRetentionRun_.reset();
    batteryToday_.reset();
    writtenApps_.clear();
    appKeys_.clear();
    lastDeviceReading_.clear();
    // Charger use tallied before the erase belongs to the erased history;
    // kept, it would be written back with the next minute.
    chargerTally_ = core::ChargerTally{};
    {
      SQLite::Transaction transaction(db_->db, SQLite::TransactionBehavior::IMMEDIATE);
      for (auto table : storeTables) db_->db.exec("DELETE FROM " + std::string(table));
      transaction.commit();
    }
    db_->db.exec("VACUUM");
    checkpoint();
  });
}

void SQLiteHistoryStore::checkpoint() {
  if (!db_->isFile) return;
  const int rc = sqlite3_wal_checkpoint_v2(db_->db.getHandle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  // A read still under way on a reader's connection keeps the log's end: it
  // is copied and truncated at a later checkpoint, nothing is lost.
  if (rc == SQLITE_BUSY) return;
  if (rc != SQLITE_OK) throw SQLite::Exception(db_->db.getHandle(), rc);
}

}  // namespace ombrelith::history
