/*
 * Checks how a running database process is tied to its engine, its data folder, its latest use and
 * its size on disk. The rule tests run over Disk, an in-memory file system that hands the rules
 * its own path test and file reader, so they touch no real files. The last test builds a real
 * temporary folder instead and measures it with DatabaseDiskWalk, which brings the engine's file
 * rules together with actual sizes, times and links. Within a test, later cases often build on
 * paths added earlier, so the order of statements matters.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "Core/Developer/DatabaseDiskWalk.h"
#include "Core/Developer/LocalDatabaseRules.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace local_database_tests {

namespace R = LocalDatabaseRules;
using E = DatabaseEngine;
using Source = LocalDatabase::DataSource;

TEST(DatabaseEngine, ByProcessName) {
  EXPECT_EQ(databaseEngine("postmaster"), E::postgres);
  EXPECT_EQ(databaseEngine("postgres"), E::postgres);
  EXPECT_EQ(databaseEngine("mysqld"), E::mysql);
  // Names match whole and by case, and the mysql client is not taken for the server mysqld.
  EXPECT_EQ(databaseEngine("Postgres"), std::nullopt);
  EXPECT_EQ(databaseEngine("mysql"), std::nullopt);
  EXPECT_EQ(fromString<E>("mongodb"), E::mongodb);
  EXPECT_EQ(title(E::mariadb), "MariaDB");
}

// A file system of existing paths and file texts.
struct Disk {
  std::set<std::string> paths;
  std::map<std::string, std::string> files;
  // A path listed in files exists without being repeated in paths. The returned function holds a
  // pointer to this Disk, so it must not outlive it.
  R::PathTest exists() const {
    return [this](const std::string& p) { return paths.contains(p) || files.contains(p); };
  }
  R::FileReader reader() const {
    return [this](const std::string& p) -> std::optional<std::string> {
      auto found = files.find(p);
      if (found == files.end()) return std::nullopt;
      return found->second;
    };
  }
  // Runs the rule with a fixed home folder and two install prefixes, so the usual places do not
  // depend on the machine running the test.
  std::optional<R::DataDirectory> find(E engine, std::vector<std::string> arguments,
                                       std::optional<std::string> workingDirectory = std::nullopt) const {
    return R::dataDirectory(engine, arguments, workingDirectory, "/Users/me", {"/opt/homebrew", "/usr/local"}, reader(),
                            exists());
  }
};

R::DataDirectory at(std::string path, Source source) { return {std::move(path), source}; }

TEST(LocalDatabaseRules, DataDirectoryFromArgumentsWorkingFolderOrUsualPlace) {
  Disk disk;
  // The PG_VERSION entries directly in the home folder and in / are bait. Below, /x/../.. resolves
  // to /, which has that file and must still be refused.
  disk.paths = {"/opt/homebrew/var/postgresql@16", "/opt/homebrew/var/postgresql@16/PG_VERSION",
                "/Users/me/db/data/PG_VERSION", "/Users/me/PG_VERSION", "/PG_VERSION"};
  const auto pg16 = at("/opt/homebrew/var/postgresql@16", Source::arguments);
  // The flag may stand apart from its value, touch it or use the long form with an equals sign.
  // The last row also needs the path tidied: ./, x/../ and the final slash drop out, leaving the
  // same folder.
  for (auto args :
       std::vector<std::vector<std::string>>{{"postgres", "-D", "/opt/homebrew/var/postgresql@16"},
                                             {"postgres", "-D/opt/homebrew/var/postgresql@16"},
                                             {"postgres", "--data-directory=/opt/homebrew/var/postgresql@16"},
                                             {"postgres", "-D", "/opt/homebrew/var/./x/../postgresql@16/"}})
    EXPECT_EQ(disk.find(E::postgres, args), pg16) << args[1];
  // A relative value is joined to the working folder: data under /Users/me/db gives
  // /Users/me/db/data.
  EXPECT_EQ(disk.find(E::postgres, {"postgres", "-D", "data"}, "/Users/me/db"),
            at("/Users/me/db/data", Source::arguments));
  // A named folder is never swapped for a guess.
  EXPECT_EQ(disk.find(E::postgres, {"postgres", "-D", "/srv/elsewhere"}), std::nullopt);
  EXPECT_EQ(disk.find(E::mysql, {"mysqld", "--datadir", "/Users/me/"}, "/opt/homebrew/var/mysql"), std::nullopt);
  EXPECT_EQ(disk.find(E::postgres, {"postgres", "-D", "~"}), std::nullopt);
  EXPECT_EQ(disk.find(E::postgres, {"postgres", "-D", "/x/../.."}), std::nullopt);
  // The program's own name is not searched for flags.
  EXPECT_EQ(disk.find(E::postgres, {"-D", "/nowhere"}), at("/opt/homebrew/var/postgresql@16", Source::usualPlace));

  // The second candidate has another name and sits under the other prefix, yet both count as usual
  // places, so neither can be chosen.
  disk.paths.insert({"/usr/local/var/postgres", "/usr/local/var/postgres/PG_VERSION"});
  EXPECT_EQ(disk.find(E::postgres, {"postgres"}), std::nullopt);  // two usual places: ambiguous

  disk.paths.insert("/opt/homebrew/var/db/redis");
  // The folder is the same in both Redis cases, only the reported source differs. A working folder
  // that is the data folder is reported as such, while / falls through to the usual place.
  EXPECT_EQ(disk.find(E::redis, {"redis-server"}, "/opt/homebrew/var/db/redis"),
            at("/opt/homebrew/var/db/redis", Source::workingDirectory));
  EXPECT_EQ(disk.find(E::redis, {"redis-server"}, "/"), at("/opt/homebrew/var/db/redis", Source::usualPlace));

  // The path comes from the text of the config file, but the source is still arguments, because
  // the command line named that file.
  disk.files["/opt/homebrew/etc/mongod.conf"] =
      "systemLog:\n  path: x\nstorage:\n  dbPath: /opt/homebrew/var/mongodb\n";
  disk.paths.insert("/opt/homebrew/var/mongodb/WiredTiger");
  // Gives /srv/mongo the same WiredTiger file as the accepted folder, so the refusals below cannot
  // be blamed on a missing file.
  disk.paths.insert("/srv/mongo/WiredTiger");
  EXPECT_EQ(disk.find(E::mongodb, {"mongod", "--config", "/opt/homebrew/etc/mongod.conf"}),
            at("/opt/homebrew/var/mongodb", Source::arguments));
  // MongoDB's working folder never counts.
  EXPECT_EQ(disk.find(E::mongodb, {"mongod"}, "/srv/mongo"), std::nullopt);
  EXPECT_EQ(disk.find(E::mongodb, {"mongod", "-f", "missing.conf"}, "/srv/mongo"), std::nullopt);
}

TEST(LocalDatabaseRules, MongoPathDataFilesAndHousekeeping) {
  // Both the older key = value form and YAML are read. The commented line is passed over, and
  // spaces and quotes around the value are dropped.
  EXPECT_EQ(R::mongoPath("# dbpath=/x\ndbpath = '/data/db'\n"), "/data/db");
  EXPECT_EQ(R::mongoPath("storage:\n  dbPath: \"/var/lib/mongodb\"\r\n"), "/var/lib/mongodb");
  // The first key found decides, even when it has no value, so /later is not used.
  EXPECT_EQ(R::mongoPath("storage:\n  dbPath:\n  dbpath: /later\n"), std::nullopt);
  EXPECT_EQ(R::mongoPath(""), std::nullopt);

  using Files = std::vector<std::string>;
  // Only the last part of a configured name is kept, so ../x/backup.rdb becomes backup.rdb and
  // cannot point outside the data folder. Names not given on the command line keep their defaults.
  EXPECT_EQ(R::dataFiles(E::redis, {"redis-server", "--dbfilename", "../x/backup.rdb"}),
            (Files{"backup.rdb", "appendonly.aof", "appendonlydir"}));
  // A value of .. names no file, so the default folder name stands in for it, as a default also
  // does for the empty value below.
  EXPECT_EQ(R::dataFiles(E::redis, {"redis-server", "--appenddirname", "..", "--appendfilename=a.aof"}),
            (Files{"dump.rdb", "a.aof", "appendonlydir"}));
  EXPECT_EQ(R::dataFiles(E::redis, {"redis-server", "--dbfilename", ""}),
            (Files{"dump.rdb", "appendonly.aof", "appendonlydir"}));
  // No list is different from an empty one: PostgreSQL has no fixed set of file names to restrict
  // the count to.
  EXPECT_EQ(R::dataFiles(E::postgres, {"postgres"}), std::nullopt);

  // Temporary, log, socket, pid and journal files are true, while files holding tables,
  // collections or a Redis dump are false.
  const std::tuple<E, const char*, bool> cases[] = {
      {E::postgres, "base/pgsql_tmp/pgsql_tmp123.0", true},
      {E::postgres, "log/postgresql.log", true},
      {E::postgres, "postmaster.pid", true},
      {E::postgres, "base/16384/1259", false},
      {E::mysql, "mysql.sock", true},
      {E::mariadb, "#innodb_temp/temp_1.ibt", true},
      {E::mysql, "shop/orders.ibd", false},
      {E::mongodb, "journal/WiredTigerLog.0000000001", true},
      {E::mongodb, "collection-0-123.wt", false},
      {E::redis, "dump.rdb", false},
      {E::redis, "x.log", false},
  };
  for (const auto& [engine, path, background] : cases) EXPECT_EQ(R::isBackgroundFile(engine, path), background) << path;
}

TEST(LocalDatabaseRules, Activity) {
  // A fixed present keeps every case independent of the real clock.
  const Date now = dateFromReference(800'000'000);
  auto daysAgo = [&](double d) { return now - std::chrono::duration<double>(d * 86'400); };
  using A = R::Activity;
  // A count above zero settles the matter, however old the dates are.
  EXPECT_EQ(R::activity(3, true, daysAgo(100), true, std::nullopt, daysAgo(100), now), A{A::InUseNow{}});
  // Of two known dates the later one is reported, here 2 days ago rather than 20.
  EXPECT_EQ(R::activity(0, true, daysAgo(2), true, daysAgo(20), daysAgo(60), now), A{A::LastUsed{daysAgo(2)}});
  EXPECT_EQ(R::activity(0, true, daysAgo(30), true, std::nullopt, daysAgo(60), now), A{A::Quiet{daysAgo(30)}});
  // Differs from the case above only in the last date, 5 days ago instead of 60. That is too short
  // a span to call the database quiet, so the plain date is given.
  EXPECT_EQ(R::activity(0, true, daysAgo(30), true, std::nullopt, daysAgo(5), now), A{A::LastUsed{daysAgo(30)}});
  EXPECT_EQ(R::activity(0, true, std::nullopt, true, std::nullopt, daysAgo(20), now), A{A::Quiet{std::nullopt}});
  EXPECT_EQ(R::activity(std::nullopt, false, std::nullopt, false, std::nullopt, std::nullopt, now), A{A::Unknown{}});
  // Without a count, quiet is not claimed even with dates that gave it above.
  EXPECT_EQ(R::activity(std::nullopt, false, daysAgo(30), true, std::nullopt, daysAgo(60), now),
            A{A::LastUsed{daysAgo(30)}});
  // Exactly the window's length ago is outside it.
  EXPECT_EQ(R::activity(0, true, daysAgo(14), true, std::nullopt, daysAgo(10), now), A{A::LastUsed{daysAgo(14)}});
  EXPECT_EQ(R::activity(0, true, daysAgo(14), true, std::nullopt, daysAgo(14), now), A{A::Quiet{daysAgo(14)}});
  // Neither value holds a date, so the hash has to take in which case it is.
  EXPECT_NE(std::hash<A>{}(A{A::Quiet{std::nullopt}}), std::hash<A>{}(A{A::Unknown{}}));

  auto point = [](double at, double average) { return SeriesPoint{dateFromReference(at), average, average}; };
  // The latest point with an average of at least 1 is chosen: the 5 at time 1 here, and the exact
  // 1 at time 2 in the next case.
  EXPECT_EQ(R::lastBusy({point(1, 5), point(2, 0.5), point(3, 0.2)}), dateFromReference(1));
  EXPECT_EQ(R::lastBusy({point(1, 5), point(2, 1)}), dateFromReference(2));
  EXPECT_EQ(R::lastBusy({point(1, 0.9)}), std::nullopt);
  EXPECT_EQ(R::lastBusy({}), std::nullopt);
}

TEST(LocalDatabaseRules, GroupingAndOrder) {
  using Groups = std::vector<R::ProcessGroup>;
  // Each process climbs to its topmost listed ancestor of the same engine. Process 1 is not in the
  // list, so 100 and 200 head their groups.
  EXPECT_EQ(
      R::mainProcesses({{100, 1, E::postgres}, {101, 100, E::postgres}, {102, 100, E::postgres}, {200, 1, E::redis}}),
      (Groups{{100, {100, 101, 102}}, {200, {200}}}));
  // A parent running another engine ends the climb, so 11 heads its own group.
  EXPECT_EQ(R::mainProcesses({{10, 1, E::mysql}, {11, 10, E::postgres}}), (Groups{{10, {10}}, {11, {11}}}));
  std::vector<R::DatabaseProcess> chain;
  // Builds 101 to 110, each the child of the one before. From 109 eight steps reach 101, but from
  // 110 they reach only 102, which therefore splits off.
  for (std::int32_t pid = 1; pid <= 10; ++pid) chain.push_back({pid + 100, pid + 99, E::postgres});
  EXPECT_EQ(R::mainProcesses(chain), (Groups{{101, {101, 102, 103, 104, 105, 106, 107, 108, 109}}, {102, {110}}}));
  // A cycle ends after eight steps instead of looping.
  EXPECT_EQ(R::mainProcesses({{5, 6, E::redis}, {6, 5, E::redis}}).size(), 2u);

  LocalDatabase a, b, c;
  a.pid = 30, a.memoryBytes = 10;
  b.pid = 20, b.memoryBytes = 10;
  c.pid = 40, c.memoryBytes = 99;
  // Largest memory comes first, and the tie at 10 goes to the lower pid, 20 before 30.
  auto order = R::sorted({a, b, c});
  EXPECT_EQ(order[0].pid, 40);
  EXPECT_EQ(order[1].pid, 20);
  EXPECT_EQ(order[2].pid, 30);
}

TEST(DatabaseDiskWalk, CountsDataFilesOnlyAndFollowsNoLinks) {
  testing::TestFolder folder;
  const auto data = folder / "pg";
  folder.write("pg/PG_VERSION", "16\n");
  folder.write("pg/base/1/1259", std::string(10'000, 'x'));
  folder.write("pg/log/postgresql.log", std::string(20'000, 'y'));
  folder.write("elsewhere/huge", std::string(50'000, 'z'));
  std::filesystem::create_symlink(folder / "elsewhere", data / "linked");
  std::filesystem::create_symlink(folder / "elsewhere/huge", data / "base/1/linkedfile");
  // The log is newer than the data; it must not count as a write.
  const timespec dataTime[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
  const timespec logTime[2] = {{1'800'000'000, 0}, {1'800'000'000, 0}};
  // Times are set only after all files are written, since a later write would replace them.
  ASSERT_EQ(::utimensat(AT_FDCWD, (data / "base/1/1259").c_str(), dataTime, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (data / "PG_VERSION").c_str(), dataTime, 0), 0);
  ASSERT_EQ(::utimensat(AT_FDCWD, (data / "log/postgresql.log").c_str(), logTime, 0), 0);

  auto use = DatabaseDiskWalk::measure(data.string(), E::postgres, {"postgres"});
  ASSERT_TRUE(use);
  EXPECT_EQ(use->lastWrite, ReferenceClock::fromUnixSeconds(1'700'000'000));
  // The lower bound needs both the 10,000 and the 20,000 byte file, so a log adds to the size
  // although its time is ignored. Bounds rather than an exact sum leave room for sizes counted in
  // disk blocks.
  EXPECT_GE(use->bytes, 30'000u);
  EXPECT_LT(use->bytes, 80'000u);  // the linked 50 kB file is not counted

  folder.write("redis/dump.rdb", "x");
  // Not one of the Redis data file names, and large enough to break the limit below if it were
  // counted.
  folder.write("redis/other.bin", std::string(40'000, 'o'));
  auto redis = DatabaseDiskWalk::measure((folder / "redis").string(), E::redis, {"redis-server"});
  ASSERT_TRUE(redis);
  EXPECT_LT(redis->bytes, 40'000u);

  // A folder that cannot be found gives no result, not a size of zero.
  EXPECT_EQ(DatabaseDiskWalk::measure((folder / "missing").string(), E::redis, {}), std::nullopt);
  EXPECT_EQ(DatabaseDiskWalk::readConfig((data / "PG_VERSION").string()), "16\n");
  // A link is refused even though its target is an ordinary readable file.
  EXPECT_EQ(DatabaseDiskWalk::readConfig((data / "base/1/linkedfile").string()), std::nullopt);
  // A limit cuts the text short; a longer file is not an error.
  EXPECT_EQ(DatabaseDiskWalk::readConfig((data / "log/postgresql.log").string(), 5), "yyyyy");
  EXPECT_EQ(DatabaseDiskWalk::readConfig(data.string()), std::nullopt);
}

}  // namespace local_database_tests
}  // namespace ombrelith::core
