#pragma once

// One finished build or test run, timed from the compiler and test-runner
// processes seen in the snapshots.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Developer/TestOutcome.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct BuildRun {
  enum class Kind { build, test };

  Kind kind = Kind::build;
  Date start;
  Date end;                            // never before start for builds
  std::string project;                 // empty when no project was found
  std::string tool;                    // the tool family of a build, the test command's tool of a test run
  double averageCPU = 0;               // builds: mean summed CPU percent (100 is one core); 0 for tests
  std::uint64_t peakMemory = 0;        // builds: highest summed footprint; 0 for tests
  std::optional<TestOutcome> outcome;  // test runs only
  bool isPartial = false;              // a test run of only part of the tests

  // The start as seconds since 1970 (always with a fraction), U+001F, the project.
  std::string id() const;
  // What a store keys the run on: the kind, U+001F, the id. A build and a test
  // run of one project that start at the same instant are two runs.
  std::string storeKey() const;
  // end minus start, in seconds.
  double duration() const;
  // Not partial, and neither failed nor cancelled: only these count in
  // duration statistics.
  bool isTimed() const;

  friend bool operator==(const BuildRun&, const BuildRun&) = default;
};
OMBRELITH_RECORD(BuildRun, kind, start, end, project, tool, averageCPU, peakMemory, outcome, isPartial);

OMBRELITH_JSON_CODING(BuildRun);

}  // namespace ombrelith::core

template <>
struct ombrelith::core::EnumCases<ombrelith::core::BuildRun::Kind> {
  using K = ombrelith::core::BuildRun::Kind;
  static constexpr std::array<std::pair<K, std::string_view>, 2> values{{{K::build, "build"}, {K::test, "test"}}};
};
