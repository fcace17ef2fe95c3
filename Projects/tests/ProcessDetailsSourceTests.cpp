/*
 * Checks the details shown for a single process, the wording used when they cannot be read, and
 * the reverse lookup of host names. Fake tables cover the readable case, and a forked child
 * without root rights covers the unreadable one on the real system. Clock, permission and resolver
 * are passed in as callbacks, so the results do not depend on the time or the network.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "FakeProcessTree.h"
#include "Projects/ProcessDetailsSource.h"
#include "Testing/SystemNameOverride.h"

namespace ombrelith::projects {
namespace process_details_source_tests {

using testing::FakeDescriptor;
using testing::FakeProcess;
using testing::FakeProcessTree;

// A fixed time returned by the injected clock, so sampledAt can be compared exactly.
const core::Date detailsStamp = core::dateFromReference(5000);

TEST(LiveProcessDetailsSource, AReadableProcessInFull) {
  FakeProcessTree tree;
  FakeProcess init;
  init.pid = 1;
  init.comm = "systemd";
  init.parentPID = 0;
  tree.add(init);
  FakeProcess node;
  node.pid = 42;
  node.comm = "node";
  node.uid = 0;
  node.exe = "/usr/bin/node";
  node.cwd = "/srv/site";
  node.arguments = {"node", "server.js"};
  node.threads = 11;
  // One socket and one ordinary file, which must end up in separate lists. Inode 7 joins the
  // socket to its row in the table below.
  node.descriptors = std::vector<FakeDescriptor>{{9, "socket:[7]", 02}, {1, "/tmp/log", 0102001}};
  node.tcp = FakeProcessTree::inetRow("0100007F:D431", "0A0200C0:01BB", "01", 7);
  tree.add(node);

  LiveProcessDetailsSource source([] { return detailsStamp; }, ProcessInspector(tree.roots()));
  auto details = source.details(42);
  ASSERT_TRUE(details);
  EXPECT_TRUE(details->isReadable);
  EXPECT_FALSE(details->unreadableReason);
  EXPECT_EQ(details->user, "root");
  EXPECT_EQ(details->arguments, (std::vector<std::string>{"node", "server.js"}));
  EXPECT_EQ(details->workingDirectory, "/srv/site");
  EXPECT_EQ(details->threadCount, 11);
  // The chain holds ancestors only, so node itself is absent and init is its single entry.
  EXPECT_EQ(details->parentChain, (std::vector<ProcessDetails::Ancestor>{{1, "systemd"}}));
  ASSERT_EQ(details->openFiles.size(), 1u);
  ASSERT_EQ(details->sockets.size(), 1u);
  EXPECT_EQ(details->sockets[0].remoteEndpoint(), "192.0.2.10:443");
  EXPECT_EQ(details->sampledAt, detailsStamp);
  EXPECT_FALSE(source.details(-1));
  EXPECT_FALSE(source.details(4242));

  // The repeated pid must not double the connection or its owner, and the pid that does not exist
  // is skipped without failing the call.
  auto connections = source.connections({42, 42, 4242});
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].pids, std::vector<std::int32_t>{42});
}

// Permission errors point to the helper and name the owner, or the bare uid when no user name is
// known. Other errors name the system and the error number instead, since more rights would not
// explain them.
TEST(LiveProcessDetailsSource, UnreadableReasons) {
  testing::SystemNameOverride system("Debian GNU/Linux");
  EXPECT_EQ(LiveProcessDetailsSource::unreadableReason("sshd", 0, "root", EACCES),
            "“sshd” runs as root. Its open files, sockets, and command line need the privileged helper.");
  EXPECT_EQ(LiveProcessDetailsSource::unreadableReason("sshd", 4321, std::nullopt, EPERM),
            "“sshd” runs as uid 4321. Its open files, sockets, and command line need the privileged helper.");
  EXPECT_EQ(LiveProcessDetailsSource::unreadableReason("sshd", 0, "root", EIO),
            "Debian GNU/Linux didn't return “sshd”'s files and sockets (error 5).");
}

TEST(ProcessInspectorLive, AnotherUsersProcessIsShownAsUnreadable) {
  // As root every process is readable: a child that gives up root reads its
  // root-owned parent as another user would.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to read a process as another user";
  const pid_t parent = ::getpid();
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Failed expectations in the child would be recorded only in its own copy of the test's memory,
  // so it reports through its exit code. Codes 10 and 20 mean it could not drop its rights or got
  // no details; below that each bit is one failed check, so 5 means the first and the third.
  if (child == 0) {
    // The group has to go first: after setuid the process is no longer root and may not change its
    // group. Leaving through _exit keeps the child from running the test program's exit handlers
    // and flushing output copied from the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    LiveProcessDetailsSource source([] { return detailsStamp; });
    auto details = source.details(parent);
    int code = 0;
    if (!details) ::_exit(20);
    if (details->isReadable || !details->arguments.empty() || details->workingDirectory) code |= 1;
    if (!details->unreadableReason || details->unreadableReason->find("runs as root") == std::string::npos) code |= 2;
    if (details->parentChain.empty()) code |= 4;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code to read, so this comes before the code is
  // compared.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LiveProcessDetailsSource, HostNamesOnlyWhenAllowedAndAskedAfresh) {
  // The callbacks capture these by reference, so changing allowed later affects the source already
  // built.
  bool allowed = false;
  int lookups = 0;
  LiveProcessDetailsSource source([] { return detailsStamp; }, ProcessInspector::live(), [&] { return allowed; },
                                  [&](const std::string&) {
                                    ++lookups;
                                    return std::optional<std::string>("host.example");
                                  });
  EXPECT_FALSE(source.hostName("192.0.2.1"));
  // The refusal has to come before the lookup: a resolver that ran and had its answer thrown away
  // would already have sent the address out.
  EXPECT_EQ(lookups, 0);
  allowed = true;
  EXPECT_EQ(source.hostName("192.0.2.1"), "host.example");
  EXPECT_FALSE(ReverseDNS::name("not an address"));
  // An address with an interface suffix is turned down just like text that is no address.
  EXPECT_FALSE(ReverseDNS::name("fe80::1%eth0"));
}

}  // namespace process_details_source_tests
}  // namespace ombrelith::projects
