#include "History/SQLiteHistoryStore.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/HeldFiles.h"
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
    // SQLite opens a file it may not write read-only; nothing could be
    // recorded into it, so it is refused before it is read through.
    connection->db.exec("SELECT count(*) FROM sqlite_master");
    if (sqlite3_db_readonly(connection->db.getHandle(), "main") == 1)
      return std::unexpected(
          core::StoreError{core::StoreError::Kind::database, SQLITE_READONLY, "the history file can't be written"});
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

bool storeIsFull(const core::StoreError& error) {
  if (error.kind == core::StoreError::Kind::file) return error.code == ENOSPC || error.code == EDQUOT;
  return error.kind == core::StoreError::Kind::database && error.code >= 0 && (error.code & 0xff) == SQLITE_FULL;
}

std::uint32_t storeBigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
         std::uint32_t{bytes[3]};
}

constexpr char storeMagic[] = "SQLite format 3";  // with its NUL, the header's first 16 bytes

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
    if (isFile) {
      store->readers_ = std::make_unique<Readers>();
      store->held_ = core::HeldFiles::holdDatabase(*file);
      store->heldFile_ = core::fileIdentity(*file);
    }
    return store;
  } catch (const SQLite::Exception& e) {
    return std::unexpected(detail::databaseError(e));
  }
}

SQLiteHistoryStore::Result SQLiteHistoryStore::openNoting(const std::filesystem::path& file, std::int64_t retentionDays,
                                                          HistoryClock now, const core::LocalCalendar& calendar,
                                                          std::vector<HistoryNotice>& noted) {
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
  noted.push_back({newer ? HistoryNotice::Kind::newerVersion : HistoryNotice::Kind::damaged, at, *moved, {}});
  return make(file, retentionDays, std::move(now), calendar, false);
}

SQLiteHistoryStore::Result SQLiteHistoryStore::open(const std::filesystem::path& file, std::int64_t retentionDays,
                                                    HistoryClock now, core::LocalCalendar calendar) {
  std::vector<HistoryNotice> noted;
  auto opened = openNoting(file, retentionDays, std::move(now), calendar, noted);
  if (opened) {
    auto& store = **opened;
    std::lock_guard hold(store.noticesLock_);
    store.notices_ = std::move(noted);
  }
  return opened;
}

SQLiteHistoryStore::Result SQLiteHistoryStore::openOrWait(const std::filesystem::path& file, std::int64_t retentionDays,
                                                          HistoryClock now, core::LocalCalendar calendar) {
  std::vector<HistoryNotice> noted;
  auto opened = openNoting(file, retentionDays, now, calendar, noted);
  if (!opened) {
    const auto error = opened.error();
    storeLog()->error("History can't be opened ({}); recording in memory and trying again each minute",
                      error.describe());
    opened = make(std::nullopt, retentionDays, now, calendar, false);
    if (!opened) return opened;
    auto& store = **opened;
    store.file_ = file;
    // Reads are answered on the writer's connection, in memory, until the
    // file opens.
    store.readers_ = std::make_unique<Readers>();
    store.readers_->failed = true;
    store.waiting_ = true;
    const bool full = storeIsFull(error);
    store.outage_ = full ? Outage::diskFull : Outage::unavailable;
    noted.push_back(full ? HistoryNotice{HistoryNotice::Kind::diskFull, now(), {}, {}}
                         : HistoryNotice{HistoryNotice::Kind::unavailable, now(), {}, error.describe()});
  }
  auto& store = **opened;
  store.replacements_ = static_cast<int>(std::ranges::count(noted, HistoryNotice::Kind::damaged, &HistoryNotice::kind));
  std::lock_guard hold(store.noticesLock_);
  store.notices_ = std::move(noted);
  return opened;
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

void SQLiteHistoryStore::noteLocked(HistoryNotice::Kind kind, std::filesystem::path keptCopy, std::string reason) {
  std::lock_guard hold(noticesLock_);
  notices_.push_back({kind, now_(), std::move(keptCopy), std::move(reason)});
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
    if (outage_ != Outage::none) return;
    outage_ = Outage::diskFull;
    storeLog()->error("History can't be written: the disk is full; minutes are lost until there is space");
    noteLocked(HistoryNotice::Kind::diskFull);
    return;
  }
  if (storeIsDamage(extendedCode)) replaceDamagedLocked(extendedCode & 0xff);
}

void SQLiteHistoryStore::checkFileLocked() {
  if (!readers_ || !db_ || !db_->isFile || !file_) return;
  switch (lookAtFileLocked()) {
    case FileLook::sound:
      return;
    case FileLook::notADatabase:
      replaceDamagedLocked(SQLITE_NOTADB);
      return;
    case FileLook::cutShort:
      if (cutShortReadsDamaged()) replaceDamagedLocked(SQLITE_CORRUPT);
      return;
  }
}

// The writing connection keeps the pages it uses in memory, so damage
// written over the file (its header overwritten, the file cut short or
// replaced) would not reach its writes for as long as the app runs; this
// small look a minute finds it. The file SQLite holds is read through
// SQLite's own descriptor: opening and closing one of ours would drop every
// lock the process holds on it. A file that is gone or cannot be read
// tells nothing.
SQLiteHistoryStore::FileLook SQLiteHistoryStore::lookAtFileLocked() {
  const auto named = core::fileIdentity(*file_);
  if (!named) return FileLook::sound;
  if (heldFile_ && *named != *heldFile_) {
    // Another file took the path's place. It is none of SQLite's, so it is
    // read on a descriptor of its own.
    const auto fd = core::HeldFiles::open(*file_, O_RDONLY | O_NONBLOCK);
    if (!fd) return FileLook::sound;
    char header[sizeof storeMagic] = {};
    const bool whole = ::pread(fd.get(), header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    return whole && std::memcmp(header, storeMagic, sizeof header) == 0 ? FileLook::sound : FileLook::notADatabase;
  }
  // The -wal and -shm files appear with the first read of the log.
  for (const char* suffix : {"-wal", "-shm"})
    if (auto companion = core::fileIdentity(file_->string() + suffix)) held_.add(*companion);
  sqlite3_file* handle = nullptr;
  if (sqlite3_file_control(db_->db.getHandle(), "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK || !handle ||
      !handle->pMethods)
    return FileLook::sound;
  sqlite3_int64 size = 0;
  if (handle->pMethods->xFileSize(handle, &size) != SQLITE_OK) return FileLook::sound;
  unsigned char header[100] = {};
  if (size < static_cast<sqlite3_int64>(sizeof header)) return FileLook::notADatabase;
  if (handle->pMethods->xRead(handle, header, sizeof header, 0) != SQLITE_OK) return FileLook::sound;
  return judgeHeader(header, size);
}

SQLiteHistoryStore::FileLook SQLiteHistoryStore::judgeHeader(std::span<const unsigned char> header,
                                                             std::int64_t fileSize) {
  if (header.size() < 100 || fileSize < 100) return FileLook::notADatabase;
  if (std::memcmp(header.data(), storeMagic, sizeof storeMagic) != 0) return FileLook::notADatabase;
  const std::uint32_t storedPageSize = (std::uint32_t{header[16]} << 8) | header[17];
  const std::int64_t pageSize = storedPageSize == 1 ? 65536 : storedPageSize;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return FileLook::notADatabase;
  // The header's page count holds while the number of the version it is
  // valid for is the change counter. In log mode the file's header is as of
  // the last checkpoint, and a checkpoint grows the file to the pages it
  // writes: the file is never shorter than the header says, but for the
  // moment another program's checkpoint has written the first page and not
  // yet the last.
  if (storeBigEndian32(header.data() + 24) != storeBigEndian32(header.data() + 92)) return FileLook::sound;
  const std::int64_t pages = storeBigEndian32(header.data() + 28);
  if (pages > 0 && fileSize < pages * pageSize) return FileLook::cutShort;
  return FileLook::sound;
}

bool SQLiteHistoryStore::cutShortReadsDamaged() {
  try {
    // Its own connection reads the pages from the disk and the log, where
    // the writer's would answer from the pages it keeps in memory.
    Connection look(file_->string(), SQLite::OPEN_READONLY, true);
    sqlite3_extended_result_codes(look.db.getHandle(), 1);
    sqlite3_db_config(look.db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    SQLite::Statement quick(look.db, "PRAGMA quick_check(1)");
    const bool damaged = !quick.executeStep() || quick.getColumn(0).getString() != "ok";
    quick.reset();
    return damaged;
  } catch (const SQLite::Exception& e) {
    return storeIsDamage(e.getExtendedErrorCode());
  }
}

void SQLiteHistoryStore::wroteMinuteLocked() {
  if (outage_ == Outage::none || waiting_ || !db_->isFile) return;
  const bool full = outage_ == Outage::diskFull;
  outage_ = Outage::none;
  storeLog()->info("History is being written again");
  noteLocked(full ? HistoryNotice::Kind::resumed : HistoryNotice::Kind::reopened);
}

void SQLiteHistoryStore::forgetWrittenLocked() {
  // What was written to the old file is gone from the new one; the minute
  // being gathered and the figures not yet written go on into it.
  writtenApps_.clear();
  appKeys_.clear();
  lastDeviceReading_.clear();
  lastRetentionRun_.reset();
}

void SQLiteHistoryStore::recordInMemoryLocked() {
  auto memory = std::make_unique<Connection>(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, false);
  sqlite3_extended_result_codes(memory->db.getHandle(), 1);
  detail::runMigrations(memory->db, migrationNames().size(), storeTodayStart(now_, calendar_));
  {
    std::lock_guard hold(readers_->lock);
    ++generation_;
    readers_->idle.clear();
    readers_->opened = 0;
    readers_->failed = true;
  }
  db_ = std::move(memory);
  forgetWrittenLocked();
}

void SQLiteHistoryStore::retryFileLocked() {
  if (!waiting_ || !file_ || !readers_) return;
  if (replacements_ >= mostReplacements) {
    // Each try found the file damaged again: no more copies of it.
    waiting_ = false;
    storeLog()->error("History keeps getting damaged; recording it in memory for the rest of the run");
    noteLocked(HistoryNotice::Kind::keepsGettingDamaged);
    return;
  }
  std::vector<HistoryNotice> noted;
  auto opened = openNoting(*file_, retentionDays_, now_, calendar_, noted);
  {
    std::lock_guard hold(noticesLock_);
    for (auto& notice : noted) {
      if (notice.kind == HistoryNotice::Kind::damaged) ++replacements_;
      notices_.push_back(std::move(notice));
    }
  }
  if (!opened) return;  // still in memory; the user was told when it began
  auto& fresh = **opened;
  {
    std::lock_guard hold(readers_->lock);
    ++generation_;
    readers_->idle.clear();
    readers_->opened = 0;
    readers_->failed = false;
  }
  db_ = std::move(fresh.db_);
  held_ = std::move(fresh.held_);
  heldFile_ = fresh.heldFile_;
  waiting_ = false;
  forgetWrittenLocked();
  storeLog()->info("History can be opened again; recording into it");
}

void SQLiteHistoryStore::readerFailed(const core::StoreError& error, std::uint64_t generation) {
  if (error.kind != core::StoreError::Kind::database || !storeIsDamage(error.code)) return;
  std::lock_guard hold(lock_);
  // Another call found the same damage first and replaced the file already.
  if (generation != generation_) return;
  failedLocked(error.code);
}

void SQLiteHistoryStore::replaceDamagedLocked(int primaryCode) {
  if (replacements_ >= mostReplacements) {
    // A disk that keeps damaging the file would have every minute written
    // into damage: the file is left as it is (the next start moves it
    // aside) and the run goes on in memory.
    storeLog()->error("History keeps getting damaged ({}); recording it in memory for the rest of the run",
                      primaryCode);
    sqlite3_db_config(db_->db.getHandle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    db_.reset();
    recordInMemoryLocked();
    noteLocked(HistoryNotice::Kind::keepsGettingDamaged);
    return;
  }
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
  std::optional<core::StoreError> failure;
  if (!moved) failure = moved.error();
  if (moved) {
    if (auto error = storePrepareFile(*file_)) {
      failure = storeFileError(error);
      storeLog()->error("A fresh history couldn't be made: {}", error.message());
    } else {
      auto opened = fileConnection(*file_, storeTodayStart(now_, calendar_), false);
      if (opened) {
        fresh = std::move(*opened);
      } else {
        failure = opened.error();
        storeLog()->error("A fresh history couldn't be opened: {}", opened.error().describe());
      }
    }
  }
  if (moved) noteLocked(HistoryNotice::Kind::damaged, *moved);
  if (!fresh) {
    // Recording goes on in memory, and the file is tried again each minute.
    recordInMemoryLocked();
    waiting_ = true;
    if (outage_ == Outage::none && failure) {
      if (storeIsFull(*failure)) {
        outage_ = Outage::diskFull;
        noteLocked(HistoryNotice::Kind::diskFull);
      } else {
        outage_ = Outage::unavailable;
        noteLocked(HistoryNotice::Kind::unavailable, {}, failure->describe());
      }
    }
    return;
  }
  db_ = std::move(fresh);
  held_ = core::HeldFiles::holdDatabase(*file_);
  heldFile_ = core::fileIdentity(*file_);
  forgetWrittenLocked();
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
