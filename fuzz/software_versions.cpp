// Version texts and names from the package manager's and the runtimes'
// output, and the installed-software inventory as JSON. The first line is a
// formula name, the second a version; the whole input is also tried as an
// inventory, which must read the same after being written back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Core/Developer/HomebrewUpgrade.h"
#include "Core/Developer/InstalledSoftware.h"
#include "Core/Developer/KnownIssues.h"
#include "Core/Developer/Runtime.h"
#include "Core/Foundation/JsonCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ombrelith::core;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto newline = text.find('\n');
  const auto name = text.substr(0, newline);
  const auto version = newline == std::string_view::npos ? text : text.substr(newline + 1);

  const auto updater = KnownIssues::updater(version);
  const auto homebrew = KnownIssues::homebrew(version);
  if (updater.size() > KnownIssues::updaterTable().size() || homebrew.size() > KnownIssues::homebrewTable().size())
    std::abort();
  // Older-than is a strict order: never both ways.
  if (KnownIssues::isOlder(name, version) && KnownIssues::isOlder(version, name)) std::abort();
  if (KnownIssues::isOlder(version, version)) std::abort();

  for (auto kind : allCases<Runtime::Kind>()) (void)Runtime::cycleOf(version, kind);
  (void)Runtime::homebrew(name, version);

  const std::vector<std::string> names{std::string(name)};
  if (auto argv = HomebrewUpgrade::upgradeArguments("brew", names)) {
    if (argv->size() != 4 || (*argv)[2] != "--" || (*argv)[3].starts_with('-')) std::abort();
  }

  if (auto inventory = json::decodeText<SoftwareInventory>(text)) {
    auto again = json::decodeText<SoftwareInventory>(json::encodeText(*inventory));
    if (!again || *again != *inventory) std::abort();
  }
  return 0;
}
