/*
 * Detects startup items that weren't known before and words them as additions to report. check()
 * compares the current items with a set of known keys and returns the new items along with the
 * full current key set; additions() merges new items that share a name into one entry. known(),
 * store() and remember() keep the key set as a JSON list in the preferences. A missing set and an
 * empty one mean different things throughout: the first reports nothing, the second reports
 * everything that counts.
 */
#include "Startup/StartupWatch.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "Core/Foundation/JsonCoding.h"
#include "StartupTexts.h"

namespace ombrelith::startup {

namespace {

// Items that are off get no key in check(), so one that is switched on later looks new unless its
// key is already in the known set.
bool watchCounts(const StartupItem& item) {
  return item.state == StartupState::on && item.location != StartupLocation::disabledByOmbrelith;
}

// Without a present, identified owner, the item's own name is the better one to show.
std::string watchName(const StartupItem& item) {
  const auto evidence = item.owner.evidence;
  if (evidence == StartupOwner::Evidence::missingApp || evidence == StartupOwner::Evidence::unknown) return item.name;
  return item.owner.name;
}

}  // namespace

// These keys are stored between runs, so changing their format would make every stored key miss
// and every counted item look new.
std::string StartupWatch::key(const StartupItem& item) {
  return std::string(core::toString(item.kind)) + ":" + item.label;
}

std::pair<std::vector<StartupItem>, std::set<std::string>> StartupWatch::check(
    const std::vector<StartupItem>& items, const std::optional<std::set<std::string>>& known) {
  std::set<std::string> keys;
  std::vector<StartupItem> added;
  for (const auto& item : items) {
    if (!watchCounts(item)) continue;
    const auto k = key(item);
    // Two items can share a key; only the first of them may be reported.
    const bool first = keys.insert(k).second;
    // Ombrelith's own entries are left out of the report, yet their keys are still part of the
    // returned set.
    if (known && first && !known->contains(k) && !isOmbrelithsOwn(item)) added.push_back(item);
  }
  return {std::move(added), std::move(keys)};
}

// Label and program must match in the same row. An entry that has one of these labels but starts a
// different program is reported like any other.
bool StartupWatch::isOmbrelithsOwn(const StartupItem& item) {
  // The entry's label (an autostart file's name without ".desktop", a unit's
  // file name) and the name of the program it starts.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> own{{
      {"app.ombrelith.Ombrelith", "Ombrelith"},
      {"app.ombrelith.OmbrelithWidgets", "OmbrelithWidgets"},
      {"app.ombrelith.helper.service", "OmbrelithHelper"},
  }};
  if (!item.executablePath) return false;
  const auto program = std::filesystem::path(*item.executablePath).filename().string();
  return std::ranges::any_of(own,
                             [&](const auto& entry) { return entry.first == item.label && entry.second == program; });
}

core::StartupAddition StartupWatch::addition(const StartupItem& item) {
  std::string what;
  switch (item.kind) {
    case StartupKind::loginItem:
      what = startupText("a login item");
      break;
    case StartupKind::agent:
      what = startupText("an agent that runs at login");
      break;
    case StartupKind::daemon:
      what = startupText("a daemon that runs at startup, as root");
      break;
    case StartupKind::appHelper:
      what = startupText("a helper that runs in the background");
      break;
  }
  return {item.label, watchName(item), std::move(what)};
}

// Groups keep the order in which their names first appear. They hold pointers into the caller's
// list, which stays in place for the whole call.
std::vector<core::StartupAddition> StartupWatch::additions(const std::vector<StartupItem>& items) {
  std::vector<std::pair<std::string, std::vector<const StartupItem*>>> groups;
  for (const auto& item : items) {
    const auto name = watchName(item);
    auto it = std::ranges::find(groups, name, &std::pair<std::string, std::vector<const StartupItem*>>::first);
    if (it == groups.end())
      groups.push_back({name, {&item}});
    else
      it->second.push_back(&item);
  }
  std::vector<core::StartupAddition> out;
  for (const auto& [name, members] : groups) {
    if (members.size() == 1) {
      out.push_back(addition(*members.front()));
      continue;
    }
    std::vector<std::string> labels;
    for (const auto* m : members) labels.push_back(m->label);
    // Sorting makes the joined label independent of the order of the items: "b" and "a" always
    // give "a, b".
    std::ranges::sort(labels);
    std::string joined;
    for (const auto& l : labels) joined += (joined.empty() ? "" : ", ") + l;
    out.push_back({std::move(joined), name,
                   startupPlural("%lld item that starts in the background", "%lld items that start in the background",
                                 static_cast<std::int64_t>(members.size()))});
  }
  return out;
}

std::optional<std::set<std::string>> StartupWatch::known(const core::Preferences& preferences) {
  const auto text = preferences.jsonText(knownItemsKey);
  if (!text) return std::nullopt;
  // With exceptions turned off, broken text yields a discarded value, which ends below as no known
  // set.
  const auto value = core::json::Value::parse(*text, nullptr, false);
  auto decoded = core::json::decode<std::vector<std::string>>(value);
  if (value.is_discarded() || !decoded) return std::nullopt;
  return std::set<std::string>(decoded->begin(), decoded->end());
}

// Replaces the whole stored list, so adding a key means reading the list first, as remember()
// does.
void StartupWatch::store(core::Preferences& preferences, const std::set<std::string>& keys) {
  // A set iterates in ascending order, so the list is written sorted.
  const std::vector<std::string> sorted(keys.begin(), keys.end());
  (void)preferences.setJSON(knownItemsKey, core::json::dump(core::json::encode(sorted)));
}

void StartupWatch::remember(const StartupItem& item, core::Preferences& preferences) {
  auto stored = known(preferences);
  // Storing a set with just this one key would end the "nothing known yet" state, and the next
  // check would report all other items as new.
  if (!stored) return;
  stored->insert(key(item));
  store(preferences, *stored);
}

}  // namespace ombrelith::startup
