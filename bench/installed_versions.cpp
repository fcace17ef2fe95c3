// The crash filter's installed-version index over a desktop's full package
// database: 2,500 packages in dpkg's status, each with a file list of 120
// paths (150 of them owning a desktop entry), asked for 20 desktop ids, as
// one day story's crashes would ask. Target: under 100 ms per index.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "Platform/InstalledVersions.h"
#include "Testing/TestFolder.h"

namespace {

using ombrelith::platform::InstalledVersionIndex;
using ombrelith::platform::InstalledVersionPlaces;

constexpr int packages = 2'500;
constexpr int pathsPerPackage = 120;
constexpr int apps = 150;

struct Database {
  ombrelith::testing::TestFolder root;
  InstalledVersionPlaces places;

  Database() {
    std::string status;
    for (int p = 0; p < packages; ++p) {
      const auto name = fmt::format("package{}", p);
      status += fmt::format(
          "Package: {}\nStatus: install ok installed\nPriority: optional\nSection: misc\nInstalled-Size: 1234\n"
          "Maintainer: Someone <someone@example.org>\nArchitecture: amd64\nVersion: {}.{}-1\n"
          "Depends: libc6 (>= 2.34)\nDescription: a package\n a longer description\n\n",
          name, p / 100, p % 100);
      std::string list = "/.\n/usr\n/usr/share\n";
      for (int i = 0; i < pathsPerPackage; ++i) list += fmt::format("/usr/lib/{}/file{}.so\n", name, i);
      if (p < apps)
        list += (root / fmt::format("usr/share/applications/org.example.App{}.desktop", p)).string() + "\n";
      root.write(fmt::format("var/lib/dpkg/info/{}:amd64.list", name), list);
      if (p < apps)
        root.write(fmt::format("usr/share/applications/org.example.App{}.desktop", p),
                   "[Desktop Entry]\nName=App\nExec=app\n");
    }
    root.write("var/lib/dpkg/status", status);
    places.dataFolders = {root / "home/.local/share", root / "usr/share"};
    places.dpkgStatus = root / "var/lib/dpkg/status";
    places.dpkgInfo = root / "var/lib/dpkg/info";
    places.snapRoot = root / "snap";
    places.snapDesktop = root / "var/lib/snapd/desktop/applications";
  }
};

void BM_InstalledVersionIndex(benchmark::State& state) {
  static Database database;
  for (auto _ : state) {
    InstalledVersionIndex index(database.places);
    for (int i = 0; i < 20; ++i) benchmark::DoNotOptimize(index.version(fmt::format("org.example.App{}", i * 7)));
  }
}
BENCHMARK(BM_InstalledVersionIndex)->Unit(benchmark::kMillisecond);

}  // namespace
