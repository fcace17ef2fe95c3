/*
 * Builds the argument list for a "brew upgrade" run, or for a dry run of it, and returns a refusal
 * instead when the request can't be honoured. Both public builders go through one shared helper,
 * so a plan and the upgrade it previews apply the same name check and differ only in their
 * options. Nothing is run here: the caller gets the program path first, then its arguments.
 */
#include "Core/Developer/HomebrewUpgrade.h"

#include <algorithm>

#include "Core/Foundation/Localized.h"

namespace ombrelith::core::HomebrewUpgrade {

namespace {

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The first character must be a letter or digit, which rules out parts such as "-f", "." and "..".
bool isPart(std::string_view part) {
  if (part.empty() || !isAlnum(part.front())) return false;
  return std::ranges::all_of(
      part, [](char c) { return isAlnum(c) || c == '@' || c == '.' || c == '_' || c == '+' || c == '-'; });
}

std::expected<std::vector<std::string>, Refusal> command(const std::string& brew, std::vector<std::string> options,
                                                         const std::vector<std::string>& formulae) {
  if (formulae.empty()) return std::unexpected(Refusal{Refusal::Reason::noFormulae, {}});
  // One bad name refuses the whole request, and the refusal carries the first such name for the
  // message.
  for (const auto& name : formulae)
    if (!isFormulaName(name)) return std::unexpected(Refusal{Refusal::Reason::invalidName, name});
  std::vector<std::string> argv{brew, "upgrade"};
  argv.insert(argv.end(), options.begin(), options.end());
  // Ends the options, so what follows is read as names only.
  argv.emplace_back("--");
  argv.insert(argv.end(), formulae.begin(), formulae.end());
  return argv;
}

}  // namespace

std::string Refusal::describe() const {
  if (reason == Reason::noFormulae)
    // An upgrade was asked for with no formulae chosen.
    return localized("No formulae were chosen, so nothing was upgraded.");
  // An upgrade was refused because a name is not a package name. The argument is that name.
  return localized("“%@” is not a package name, so nothing was upgraded.", name);
}

bool isFormulaName(std::string_view name) {
  if (name.empty() || name.size() > 200 || name.ends_with(".rb")) return false;
  std::size_t parts = 0;
  // The bound includes the size itself, so "wget/" yields an empty last part and is refused.
  for (std::size_t i = 0; i <= name.size();) {
    const auto end = std::min(name.find('/', i), name.size());
    if (!isPart(name.substr(i, end - i))) return false;
    ++parts;
    i = end + 1;
  }
  // Either a plain name such as "wget" or a full one such as "homebrew/core/wget"; "core/wget" has
  // two parts and is refused.
  return parts == 1 || parts == 3;
}

std::expected<std::vector<std::string>, Refusal> upgradeArguments(const std::string& brew,
                                                                  const std::vector<std::string>& formulae) {
  return command(brew, {}, formulae);
}

std::expected<std::vector<std::string>, Refusal> planArguments(const std::string& brew,
                                                               const std::vector<std::string>& formulae) {
  return command(brew, {"--dry-run"}, formulae);
}

}  // namespace ombrelith::core::HomebrewUpgrade
