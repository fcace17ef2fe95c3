// One refresh of the process details window for a process holding 10,000
// descriptors (files and TCP sockets) in a fixture /proc: the read the
// window repeats every 2 seconds.

#include <benchmark/benchmark.h>

#include <cstdio>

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

}  // namespace
