/*
 * Keeps the map from action identifiers to shortcuts, loads it from the preferences and writes it
 * back as JSON after set or resetToDefaults. Changes to the map go through assign, which signals
 * only real differences, and save then stores the result and runs onChange_. The store also
 * carries states that others report to it: which shortcuts are taken, whether the desktop refuses
 * them and whether a recorder is waiting for keys.
 */
#include "UI/Shared/Shortcuts/ShortcutStore.h"

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PreferenceKeys.h"

namespace ombrelith::ui {

// The result is the key in the stored map and in the taken set, so changing one of these texts
// would cut the action off from shortcuts saved earlier.
std::string ShortcutAction::id() const {
  switch (kind) {
    case Kind::page:
      return "page." + std::string(core::toString(page));
    case Kind::quickSearch:
      return "quickSearch";
    case Kind::cleanKeyboard:
      return "cleanKeyboard";
    case Kind::stayAwake:
      return "stayAwake";
  }
  return {};
}

std::string ShortcutAction::title() const {
  switch (kind) {
    case Kind::page:
      return ui::title(page);
    case Kind::quickSearch:
      return uiText("Quick Search");
    case Kind::cleanKeyboard:
      return uiText("Clean Keyboard");
    case Kind::stayAwake:
      return uiText("Stay Awake on or off");
  }
  return {};
}

// Pages start at 100 to stay clear of the fixed numbers 1 to 3: a page with enum value 4 gets 104.
// Reordering the page enum shifts these numbers.
std::uint32_t ShortcutAction::hotKeyID() const {
  switch (kind) {
    case Kind::page:
      return 100 + static_cast<std::uint32_t>(page);
    case Kind::quickSearch:
      return 1;
    case Kind::cleanKeyboard:
      return 2;
    case Kind::stayAwake:
      return 3;
  }
  return 0;
}

const std::vector<ShortcutAction>& ShortcutAction::all() {
  static const std::vector<ShortcutAction> actions = [] {
    std::vector<ShortcutAction> out;
    for (auto item : core::allCases<SidebarItem>()) out.push_back(forPage(item));
    out.push_back(quickSearch());
    out.push_back(cleanKeyboard());
    out.push_back(stayAwake());
    return out;
  }();
  return actions;
}

// The keys are written out here and must equal what id() returns for the same actions.
ShortcutStore::Map ShortcutStore::builtIn(bool withQuickSearch) {
  Map map{{"cleanKeyboard", core::KeyShortcut::cleanKeyboard()}};
  if (withQuickSearch) map.emplace("quickSearch", core::KeyShortcut::quickSearch());
  return map;
}

ShortcutStore::ShortcutStore(core::Preferences& preferences, QObject* parent)
    : QObject(parent), preferences_(preferences) {
  // Identifiers of actions this version does not know are kept and written
  // back, so a newer version's choices survive a run of this one.
  if (auto stored = preferences_.jsonText(PreferenceKey::keyShortcuts)) {
    // A map that decodes is taken as it is, even an empty one, so cleared shortcuts don't come
    // back. Text that fails to decode leads to the built-in set, which isn't written until the
    // next save.
    if (auto decoded = core::json::decodeText<Map>(*stored)) {
      shortcuts_ = std::move(*decoded);
      return;
    }
  }
  shortcuts_ = builtIn(preferences_.boolean(PreferenceKey::quickSearchShortcut).value_or(true));
}

ShortcutStore& ShortcutStore::shared() {
  static ShortcutStore store(core::Preferences::standard());
  return store;
}

std::optional<core::KeyShortcut> ShortcutStore::shortcut(const ShortcutAction& action) const {
  auto found = shortcuts_.find(action.id());
  if (found == shortcuts_.end()) return std::nullopt;
  return found->second;
}

void ShortcutStore::assign(Map shortcuts) {
  if (shortcuts == shortcuts_) return;
  shortcuts_ = std::move(shortcuts);
  emit shortcutsChanged();
}

// Gives a combination to one action at a time. If quickSearch holds Ctrl+K and stayAwake asks for
// it, the first assign removes it from quickSearch and the second adds it to stayAwake, so
// listeners see the key freed before it is taken and may get two signals. Passing nullopt only
// removes the action's entry.
void ShortcutStore::set(const std::optional<core::KeyShortcut>& shortcut, const ShortcutAction& action) {
  if (shortcut) {
    Map without = shortcuts_;
    std::erase_if(without, [&](const auto& entry) {
      return entry.second.keyCode == shortcut->keyCode && entry.second.modifiers == shortcut->modifiers;
    });
    assign(std::move(without));
  }
  Map next = shortcuts_;
  if (shortcut) {
    next[action.id()] = *shortcut;
  } else {
    next.erase(action.id());
  }
  assign(std::move(next));
  save();
}

// Replaces the whole map, entries with unknown identifiers included.
void ShortcutStore::resetToDefaults() {
  assign(builtIn());
  save();
}

bool ShortcutStore::isAtDefaults() const { return shortcuts_ == builtIn(); }

void ShortcutStore::setTaken(std::set<std::string> ids) {
  if (ids == taken_) return;
  taken_ = std::move(ids);
  emit takenChanged();
}

void ShortcutStore::setDesktopRefuses(bool refuses) {
  if (refuses == desktopRefuses_) return;
  desktopRefuses_ = refuses;
  emit takenChanged();
}

// Only a real change is signalled, but onChange_ runs on every call and therefore has to be
// callable.
void ShortcutStore::setRecording(bool recording) {
  if (recording != isRecording_) {
    isRecording_ = recording;
    emit recordingChanged();
  }
  onChange_();
}

// A failed write is logged and nothing more: the shortcuts in memory stay in force for this run,
// and onChange_ still runs.
void ShortcutStore::save() {
  auto written = preferences_.setJSON(PreferenceKey::keyShortcuts, core::json::encodeText(shortcuts_));
  if (!written) core::logger("ui", "shortcuts")->error("Couldn't store the shortcuts: {}", written.error().describe());
  onChange_();
}

}  // namespace ombrelith::ui
