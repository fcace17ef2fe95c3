/*
 * Builds a small process table with database servers and checks how they are grouped and
 * described. Workers are folded into their parent server, whose memory, ports and clients are then
 * reported as one entry. A server whose descriptors cannot be read is still listed, with the
 * unknown parts left empty.
 */
#include <gtest/gtest.h>

#include "FakeProcessTree.h"
#include "Projects/LiveLocalDatabases.h"

namespace ombrelith::projects {
namespace live_local_databases_tests {

using testing::FakeDescriptor;
using testing::FakeProcess;
using testing::FakeProcessTree;

// Starts with an empty descriptor list, which means readable but nothing open. That differs from
// resetting it, which marks the descriptors as unreadable.
FakeProcess databaseProcess(int pid, std::string comm, int parent, std::uint64_t rssKB) {
  FakeProcess process;
  process.pid = pid;
  process.comm = std::move(comm);
  process.parentPID = parent;
  process.rssAnonKB = rssKB;
  process.cwd = "/srv/pg";
  process.arguments = {"/usr/lib/postgresql/15/bin/postgres", "-D", "/srv/pg"};
  process.descriptors = std::vector<FakeDescriptor>{};
  return process;
}

TEST(LiveLocalDatabases, ServersGroupWithTheirWorkersPortsAndConnections) {
  FakeProcessTree tree;
  auto main = databaseProcess(700, "postgres", 1, 1000);
  // The row is in the form of Linux's /proc/net/tcp: hex 1538 is port 5432 and state 0A is
  // listening. The last argument is the socket's inode, which ties the row to the descriptor
  // socket:[1] below.
  main.tcp = FakeProcessTree::inetRow("00000000:1538", "00000000:0000", "0A", 1);
  main.descriptors->push_back({5, "socket:[1]", 02});
  tree.add(main);
  auto worker = databaseProcess(701, "postgres", 700, 200);
  // The first row is a client on local port 5432. The second leaves from another local port
  // towards 8080, so it is the server's own outgoing connection and must not count as a client.
  worker.tcp = FakeProcessTree::inetRow("0100007F:1538", "0100007F:D431", "01", 2) +
               FakeProcessTree::inetRow("0100007F:D000", "0100007F:1F90", "01", 3);
  worker.unixTable = "0000000026ac9b97: 00000003 00000000 00000000 0001 03  4 /run/postgresql/.s.PGSQL.5432\n";
  worker.descriptors = std::vector<FakeDescriptor>{{7, "socket:[2]", 02}, {8, "socket:[3]", 02}, {9, "socket:[4]", 02}};
  tree.add(worker);
  tree.add(databaseProcess(702, "postgres", 700, 300));
  auto foreign = databaseProcess(800, "redis-server", 1, 4000);
  foreign.descriptors.reset();  // another user's: descriptors unreadable
  foreign.arguments = {"redis-server", "*:6379"};
  foreign.cwd.reset();
  tree.add(foreign);
  // Its 9000 KB would put it first in the list if a name merely close to an engine's were
  // accepted.
  auto other = databaseProcess(900, "postmaster2", 1, 9000);  // a name no engine has
  tree.add(other);

  LiveLocalDatabases source(ProcessInspector(tree.roots()), "/home/demo", {},
                            [](const std::string& path) { return path == "/srv/pg/PG_VERSION"; });
  auto databases = source.databases();
  ASSERT_EQ(databases.size(), 2u);
  const auto& redis = databases[0];  // the larger memory first
  EXPECT_EQ(redis.pid, 800);
  EXPECT_FALSE(redis.isReadable);
  // Empty instead of zero: without descriptors the number of clients is unknown, not none.
  EXPECT_FALSE(redis.connections);
  EXPECT_FALSE(redis.dataDirectory);
  const auto& pg = databases[1];
  EXPECT_EQ(pg.pid, 700);
  EXPECT_EQ(pg.pids, (std::vector<std::int32_t>{700, 701, 702}));
  // The server and its two workers add up to 1000 + 200 + 300 = 1500 KB.
  EXPECT_EQ(pg.memoryBytes, 1500u * 1024);
  EXPECT_EQ(pg.ports, std::vector<std::uint16_t>{5432});
  EXPECT_EQ(pg.connections, 2);  // one TCP client on 5432, one Unix-domain client
  EXPECT_EQ(pg.dataDirectory, "/srv/pg");
  // The working directory is /srv/pg as well, so the path alone would not show where it came from;
  // this checks that the -D argument was used.
  EXPECT_EQ(pg.dataSource, core::LocalDatabase::DataSource::arguments);
  EXPECT_TRUE(pg.isReadable);

  core::LocalDatabase invalid = pg;
  invalid.pid = 0;
  // A database without a valid pid gets no disk figure, even though its data directory is still
  // filled in.
  EXPECT_FALSE(source.diskUse(invalid));
}

}  // namespace live_local_databases_tests
}  // namespace ombrelith::projects
