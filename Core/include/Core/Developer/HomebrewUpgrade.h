#pragma once

// The package manager's upgrade commands, built from formula names that came
// out of its own output and the user's pick. They are argument vectors for a
// spawned process, never a shell line; "--" ends the options so that no name
// can be read as one, and names outside the formula-name set are refused.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::core::HomebrewUpgrade {

struct Refusal {
  enum class Reason {
    noFormulae,   // an empty list: there is nothing to upgrade (never "everything")
    invalidName,  // a name outside the formula-name set
  };
  Reason reason = Reason::noFormulae;
  std::string name;  // the refused name, for invalidName

  // The text for the user.
  std::string describe() const;

  friend bool operator==(const Refusal&, const Refusal&) = default;
};

// A formula or cask name ("python@3.12", "libxml++3", "gtk+3") or a tap's
// qualified one ("user/tap/name"): ASCII letters, digits and "@._+-", up to
// 200 characters, beginning with a letter or digit; "/" only between the
// three parts of a qualified name; never a path to a formula file (".rb").
bool isFormulaName(std::string_view name);

// {brew, "upgrade", "--", names...}.
std::expected<std::vector<std::string>, Refusal> upgradeArguments(const std::string& brew,
                                                                  const std::vector<std::string>& formulae);
// {brew, "upgrade", "--dry-run", "--", names...}: what upgrading would do.
std::expected<std::vector<std::string>, Refusal> planArguments(const std::string& brew,
                                                               const std::vector<std::string>& formulae);

}  // namespace ombrelith::core::HomebrewUpgrade
