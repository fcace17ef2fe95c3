#pragma once

// Built-in knowledge of the versions of the package manager and of the
// apps' self-update framework that have known vulnerabilities. No network
// lookup: the tables are constants of the program.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/Vulnerability.h"

namespace ombrelith::core::KnownIssues {

// One table row: the first version without the issue, and the advisory.
struct Issue {
  std::string fixedIn;
  Vulnerability vulnerability;

  friend bool operator==(const Issue&, const Issue&) = default;
};

const std::vector<Issue>& homebrewTable();
const std::vector<Issue>& updaterTable();

// The issues of the package manager at this version, most severe first.
std::vector<Vulnerability> homebrew(std::string_view version);
// The issues of the app-update framework at this version, most severe first.
std::vector<Vulnerability> updater(std::string_view version);

// Whether the first version is older than the second. Versions compare by
// their leading numbers ("2.10" after "2.9.2"; "2.7" equals "2.7.0"); a
// leading "v" is ignored; whatever follows the numbers is not compared, so a
// pre-release ("2.6.4-beta", "2.6.4rc1"), a package revision ("_1"), build
// metadata ("+x") and a development build past a release tag ("-47-gabc123")
// each count as the release they name.
bool isOlder(std::string_view version, std::string_view than);

// The vulnerabilities of every row whose fix the version is older than,
// most severe first, rows of equal severity in table order. A version
// without leading numbers has none.
std::vector<Vulnerability> affecting(std::string_view version, std::span<const Issue> table);

}  // namespace ombrelith::core::KnownIssues
