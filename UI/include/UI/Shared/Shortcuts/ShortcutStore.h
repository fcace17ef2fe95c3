#pragma once

// The user's global keyboard shortcuts: one for quick search, the keyboard
// lock and Stay Awake, and one for opening each page. Kept as JSON under
// "keyShortcuts"; the app shell registers them as hot keys and reports back
// the ones another app holds.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Core/Records/KeyShortcut.h"
#include "UI/Foundation/SidebarItem.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {

struct ShortcutAction {
  enum class Kind { page, quickSearch, cleanKeyboard, stayAwake };
  Kind kind = Kind::quickSearch;
  SidebarItem page = SidebarItem::overview;  // only for Kind::page

  static ShortcutAction forPage(SidebarItem item) { return {Kind::page, item}; }
  static ShortcutAction quickSearch() { return {Kind::quickSearch}; }
  static ShortcutAction cleanKeyboard() { return {Kind::cleanKeyboard}; }
  static ShortcutAction stayAwake() { return {Kind::stayAwake}; }

  // "page.<sidebar id>", "quickSearch", "cleanKeyboard", "stayAwake".
  std::string id() const;
  std::string title() const;
  // The hot-key number: quick search 1, keyboard lock 2, Stay Awake 3,
  // pages 100 + their sidebar position.
  std::uint32_t hotKeyID() const;

  // The 17 page actions in sidebar order, then quick search, keyboard lock
  // and Stay Awake.
  static const std::vector<ShortcutAction>& all();

  friend bool operator==(const ShortcutAction& a, const ShortcutAction& b) {
    return a.kind == b.kind && (a.kind != Kind::page || a.page == b.page);
  }
};

class ShortcutStore : public QObject {
  Q_OBJECT

 public:
  using Map = std::map<std::string, core::KeyShortcut>;

  // Loads the stored shortcuts (the built-in ones when none are stored or the
  // stored data does not read); writes nothing.
  explicit ShortcutStore(core::Preferences& preferences, QObject* parent = nullptr);

  // The store over the user's preferences, made on first use.
  static ShortcutStore& shared();

  const Map& shortcuts() const { return shortcuts_; }
  std::optional<core::KeyShortcut> shortcut(const ShortcutAction& action) const;

  // Gives the action the shortcut (none removes it). The same key code and
  // modifiers are taken away from every other action first, so one
  // combination never belongs to two actions. Then saves.
  void set(const std::optional<core::KeyShortcut>& shortcut, const ShortcutAction& action);
  void resetToDefaults();
  bool isAtDefaults() const;

  const std::set<std::string>& taken() const { return taken_; }
  void setTaken(std::set<std::string> ids);

  // Whether the desktop lets no app set global shortcuts at all (a Wayland
  // session): then no shortcut is "taken", none can be had.
  bool desktopRefuses() const { return desktopRefuses_; }
  void setDesktopRefuses(bool refuses);

  bool isRecording() const { return isRecording_; }
  // Calls onChange every time, also when the value stays.
  void setRecording(bool recording);

  // Called after every save and every assignment of the recording state.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  static Map builtIn(bool withQuickSearch = true);

 signals:
  void shortcutsChanged();
  void takenChanged();
  void recordingChanged();

 private:
  void assign(Map shortcuts);
  void save();

  core::Preferences& preferences_;
  Map shortcuts_;
  std::set<std::string> taken_;
  bool desktopRefuses_ = false;
  bool isRecording_ = false;
  std::function<void()> onChange_ = [] {};
};

}  // namespace ombrelith::ui
