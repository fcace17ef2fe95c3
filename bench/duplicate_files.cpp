// The duplicate finder over a real folder tree, warm cache: the walk for
// candidates, the size groups, the leading-byte, sample and whole-file
// stages and the rows, as the clean-up sheet runs it. The tree is
// $OMBRELITH_DUPLICATES_ROOT; bench/duplicate_files_compare generates one and
// sets this beside `jdupes -r` and `rdfind -dryrun true` on it. When
// $OMBRELITH_DUPLICATES_OUT names a file, the sets found are written there
// (one line per set, its paths sorted and joined by tabs) for that script to
// compare with what the other tools found.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Storage/DuplicateFiles.h"

namespace {

void writeDuplicateSets(const std::vector<ombrelith::storage::DuplicateFile>& rows, const char* file) {
  std::map<std::string, std::set<std::string>> sets;
  for (const auto& row : rows) {
    sets[row.original].insert(row.original);
    sets[row.original].insert(row.path);
  }
  std::vector<std::string> lines;
  for (const auto& [original, members] : sets) {
    std::string line;
    for (const auto& path : members) line += (line.empty() ? "" : "\t") + path;
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::ofstream out(file);
  for (const auto& line : lines) out << line << '\n';
}

void FindDuplicates(benchmark::State& state) {
  const char* root = std::getenv("OMBRELITH_DUPLICATES_ROOT");
  if (!root || !*root) {
    state.SkipWithError("set OMBRELITH_DUPLICATES_ROOT to a folder tree");
    return;
  }
  std::size_t rows = 0;
  std::vector<ombrelith::storage::DuplicateFile> found;
  for (auto _ : state) {
    found = ombrelith::storage::DuplicateFiles::find(root, {});
    rows = found.size();
    benchmark::DoNotOptimize(found.data());
  }
  if (const char* out = std::getenv("OMBRELITH_DUPLICATES_OUT"); out && *out) writeDuplicateSets(found, out);
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(FindDuplicates)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
