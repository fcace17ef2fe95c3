/*
 * Checks the simulated process source against the fixed records it serves: single details by pid,
 * connection rows gathered over a list of pids, and host names by address. Both tests build their
 * own source through the same helper, so the expected figures rest on the helper's arguments and
 * neither test depends on the other.
 */
#include <gtest/gtest.h>

#include "Projects/SimulatedProcessDetails.h"

namespace ombrelith::projects {
namespace simulated_process_details_tests {

SimulatedProcessDetailsSource simulatedSource() {
  // 700 comes back as the terminal's pid in the parent chain of 4101 and 77 as a pid without
  // details, so a change here must be carried into those expectations.
  return SimulatedProcessDetailsSource(core::dateFromReference(800'000'000), {{500, 501, 502, 503}, 700}, {77});
}

TEST(SimulatedProcessDetails, RecordsByPid) {
  auto source = simulatedSource();
  EXPECT_FALSE(source.details(77));
  EXPECT_FALSE(source.details(0));
  EXPECT_FALSE(source.details(-1));
  EXPECT_EQ(source.details(999999)->name, "process-999999");
  auto init = source.details(1);
  ASSERT_TRUE(init);
  EXPECT_FALSE(init->isReadable);
  EXPECT_EQ(init->user, "root");
  auto server = source.details(4101);
  ASSERT_TRUE(server);
  EXPECT_EQ(server->parentChain[1], (ProcessDetails::Ancestor{700, "gnome-terminal-server"}));
  EXPECT_EQ(server->parentChain.back(), (ProcessDetails::Ancestor{1, "systemd"}));
  // 18'720 seconds are 5 hours and 12 minutes, counted back from the source's own date.
  EXPECT_EQ(server->startedAt, core::dateFromReference(800'000'000 - 18'720));
  EXPECT_EQ(source.details(501)->name, "Socket Process");
  EXPECT_EQ(source.details(502)->footprintBytes, 1020u * 1'048'576);
}

TEST(SimulatedProcessDetails, ConnectionsAndHostNames) {
  auto source = simulatedSource();
  std::vector<std::string> ids;
  for (const auto& connection : source.connections({4101})) ids.push_back(connection.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"tcp 192.0.2.44:443", "tcp 127.0.0.1:53144"}));
  ids.clear();
  // Naming a pid twice must not repeat its rows.
  for (const auto& connection : source.connections({501, 501})) ids.push_back(connection.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"tcp 192.0.2.10:443", "udp 192.0.2.10:443", "tcp 198.51.100.7:443",
                                           "tcp [2001:db8:5::10]:443", "tcp 203.0.113.25:5223", "tcp 198.51.100.90:80",
                                           "tcp 192.0.2.44:443"}));
  auto merged = source.connections({501, 4101});
  auto api = std::find_if(merged.begin(), merged.end(), [](const auto& c) { return c.id() == "tcp 192.0.2.44:443"; });
  ASSERT_NE(api, merged.end());
  EXPECT_EQ(api->socketCount, 2);
  EXPECT_EQ(api->pids, (std::vector<std::int32_t>{501, 4101}));
  EXPECT_EQ(api->state, TCPState::established);
  EXPECT_TRUE(source.hostName("192.0.2.10"));
  EXPECT_FALSE(source.hostName("198.51.100.90"));
  EXPECT_FALSE(source.hostName("192.0.2.10:443"));
}

}  // namespace simulated_process_details_tests
}  // namespace ombrelith::projects
