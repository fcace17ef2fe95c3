#pragma once

// The package manager's outputs and the version managers' folders turned into
// installed-software items: Homebrew's installed-package document, its
// vulnerability report, an upgrade dry run's lines, a version folder's name;
// and the command a user may copy to update an item.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Developer/InstalledSoftware.h"
#include "Core/Developer/Runtime.h"
#include "Core/Developer/Vulnerability.h"

namespace ombrelith::projects::InstalledSoftwareParsing {

// One folder, below the home folder, where a version manager keeps runtimes.
struct Place {
  core::InstalledSoftware::Origin origin = core::InstalledSoftware::Origin::pyenv;
  std::string_view path;
  // Every subfolder's runtime; absent where each subfolder is one tool
  // holding version folders.
  std::optional<core::Runtime::Kind> kind;
};
const std::vector<Place>& places();

// `brew info --json=v2 --installed`: the formulae, then the casks; nothing
// for a document that is not JSON or not an object.
std::vector<core::InstalledSoftware> installed(std::string_view document);
// `brew vulns --json`; absent without a list of findings.
std::optional<core::VulnerabilityScan> vulnerabilityScan(std::string_view document);
// "foo 1.2 -> 1.3" lines of `brew upgrade --dry-run` as "foo 1.2 → 1.3".
std::vector<std::string> upgradeLines(std::string_view output);
std::optional<std::string> upgradeLine(std::string_view line);
// The runtime a version manager's tool folder holds ("nodejs" is node).
std::optional<core::Runtime::Kind> kind(std::string_view plugin);
// "v20.11.1" is "20.11.1"; "system", "latest", "3" are no version.
std::optional<std::string> cleanVersion(std::string_view folder);
std::optional<core::InstalledSoftware> runtime(std::string_view folder, core::Runtime::Kind kind,
                                               core::InstalledSoftware::Origin origin);
// A command for copying, never run by the app; names read from outside are
// quoted for a shell.
std::optional<std::string> updateCommand(const core::InstalledSoftware& item);

}  // namespace ombrelith::projects::InstalledSoftwareParsing
