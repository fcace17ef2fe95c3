#pragma once

// Notices items that newly start with the computer: the keys of the items
// that counted at the last check are remembered under "startup.knownItems",
// and an item whose key is not among them is new. The first check only seeds
// the list, so what was there before is never reported.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Core/Records/StartupAddition.h"
#include "Startup/StartupItem.h"

namespace ombrelith::startup {

struct StartupWatch {
  static constexpr std::string_view knownItemsKey = "startup.knownItems";

  // "<kind>:<label>".
  static std::string key(const StartupItem& item);
  // The new items, in the source's order, and the keys of every item that
  // counts now (switched on and not parked). Ombrelith's own entries count
  // but are never new: the user put them there through Ombrelith.
  static std::pair<std::vector<StartupItem>, std::set<std::string>> check(
      const std::vector<StartupItem>& items, const std::optional<std::set<std::string>>& known);
  static core::StartupAddition addition(const StartupItem& item);
  // One of Ombrelith's own entries: its login entry, the widgets' entry or
  // the helper's service, under its own name and starting its own program
  // (an entry that only borrows the name starts something else).
  static bool isOmbrelithsOwn(const StartupItem& item);
  // One addition per owner name; several items of one owner become one.
  static std::vector<core::StartupAddition> additions(const std::vector<StartupItem>& items);

  // The stored list; nothing when absent or not a list of texts.
  static std::optional<std::set<std::string>> known(const core::Preferences& preferences);
  static void store(core::Preferences& preferences, const std::set<std::string>& keys);
  // Adds one item's key, when a list is stored already.
  static void remember(const StartupItem& item, core::Preferences& preferences);
};

}  // namespace ombrelith::startup
