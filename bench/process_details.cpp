// One refresh of the process details window for a process holding 10,000
// descriptors (8,000 files and 2,000 TCP sockets): the read the window
// repeats every 2 seconds. Target: under 50 ms. Measured twice: in a
// fixture /proc, where each link and each fdinfo is a file of the disk's
// file system, and over this machine's own /proc for this very process,
// where the kernel answers each descriptor from memory and the links'
// permission bits spare the fdinfo reads.
//
// The descriptors are read on as many cores as the benchmark may run on, up
// to four: pinned to one core (taskset -c N) it measures one thread's cost,
// pinned to four the refresh as a machine with cores to spare runs it.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "Core/Foundation/UniqueFd.h"
#include "Testing/TestFolder.h"

#include "FakeProcessTree.h"
#include "Projects/ProcessDetailsSource.h"

namespace {

using ombrelith::testing::FakeDescriptor;
using ombrelith::testing::FakeProcess;
using ombrelith::testing::FakeProcessTree;

constexpr int benchDescriptorCount = 10'000;
constexpr int benchSocketCount = 2'000;

void BM_ProcessDetailsRefresh(benchmark::State& state) {
  FakeProcessTree tree;
  FakeProcess init;
  init.pid = 1;
  init.comm = "systemd";
  init.parentPID = 0;
  tree.add(init);
  FakeProcess server;
  server.pid = 4242;
  server.comm = "node";
  server.parentPID = 1;
  server.exe = "/usr/bin/node";
  server.arguments = {"/usr/bin/node", "server.js"};
  server.cwd = "/srv/site";
  std::vector<FakeDescriptor> descriptors;
  std::string tcp;
  for (int fd = 0; fd < benchDescriptorCount; ++fd) {
    if (fd < benchSocketCount) {
      const int inode = 500'000 + fd;
      char local[32];
      std::snprintf(local, sizeof local, "0100007F:%04X", 20'000 + fd);
      tcp += FakeProcessTree::inetRow(local, "0100007F:1F90", "01", inode);
      descriptors.push_back({fd, "socket:[" + std::to_string(inode) + "]", 02});
    } else {
      descriptors.push_back({fd, "/srv/site/cache/file" + std::to_string(fd), 0100000});
    }
  }
  server.descriptors = std::move(descriptors);
  server.tcp = tcp;
  tree.add(server);

  ombrelith::projects::LiveProcessDetailsSource source([] { return ombrelith::core::ReferenceClock::now(); },
                                                       ombrelith::projects::ProcessInspector(tree.roots()),
                                                       [] { return false; });
  for (auto _ : state) {
    auto details = source.details(4242);
    if (!details || details->openFiles.size() + details->sockets.size() < benchDescriptorCount)
      state.SkipWithError("the fixture's descriptors were not all read");
    benchmark::DoNotOptimize(details);
  }
}
BENCHMARK(BM_ProcessDetailsRefresh)->Unit(benchmark::kMillisecond);

// This process holds the same mix: 8,000 descriptors on 100 files opened
// for reading, writing or both, and 2,000 TCP sockets listening on the
// loopback address.
void BM_ProcessDetailsRefreshThisProcess(benchmark::State& state) {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  const rlim_t wanted = benchDescriptorCount + 1'000;
  if (limit.rlim_cur < wanted) {
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
      state.SkipWithError("this process may not hold 10,000 descriptors");
      return;
    }
    limit.rlim_cur = wanted;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  ombrelith::testing::TestFolder folder;
  std::vector<ombrelith::core::UniqueFd> held;
  held.reserve(benchDescriptorCount);
  for (int i = 0; i < benchDescriptorCount - benchSocketCount; ++i) {
    const auto path = folder.path() / ("file" + std::to_string(i % 100));
    static constexpr int modes[] = {O_RDONLY, O_WRONLY, O_RDWR};
    held.emplace_back(::open(path.c_str(), modes[i % 3] | O_CREAT | O_CLOEXEC, 0600));
    if (!held.back()) {
      state.SkipWithError("a file could not be opened");
      return;
    }
  }
  for (int i = 0; i < benchSocketCount; ++i) {
    ombrelith::core::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!socket || ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket.get(), 1) != 0) {
      state.SkipWithError("a loopback socket could not listen");
      return;
    }
    held.push_back(std::move(socket));
  }

  ombrelith::projects::LiveProcessDetailsSource source([] { return ombrelith::core::ReferenceClock::now(); },
                                                       ombrelith::projects::ProcessInspector(), [] { return false; });
  const auto self = static_cast<std::int32_t>(::getpid());
  std::size_t read = 0;
  for (auto _ : state) {
    auto details = source.details(self);
    if (!details || details->openFiles.size() < benchDescriptorCount - benchSocketCount ||
        details->sockets.size() < benchSocketCount)
      state.SkipWithError("this process's descriptors were not all read");
    else
      read = details->openFiles.size() + details->sockets.size();
    benchmark::DoNotOptimize(details);
  }
  state.counters["descriptors"] = static_cast<double>(read);
}
BENCHMARK(BM_ProcessDetailsRefreshThisProcess)->Unit(benchmark::kMillisecond);

}  // namespace
