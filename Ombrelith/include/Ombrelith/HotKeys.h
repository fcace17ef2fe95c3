#pragma once

// Global hot keys: the user's stored shortcuts, registered with the
// desktop's keyboard so they work while another app is in front.
//
// GlobalHotKeys owns the one connection to the session's keyboard (the
// keyboard lock holds the keyboard through it too), keeps the table from
// hot-key id to action and runs the action of a pressed key on the main
// thread. ShortcutsController turns the shortcut store into hot keys,
// reports the combinations another program holds back to the store (or
// that the desktop refuses every one, as a Wayland session does) and
// performs the actions.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Records/KeyShortcut.h"
#include "Platform/GlobalKeyboard.h"
#include "UI/Shared/Shortcuts/ShortcutStore.h"

class QSocketNotifier;

namespace ombrelith::shell {

class GlobalHotKeys : public QObject {
 public:
  using Handler = std::function<void()>;

  explicit GlobalHotKeys(std::unique_ptr<platform::GlobalKeyboard> keyboard, QObject* parent = nullptr);
  ~GlobalHotKeys() override;

  platform::GlobalKeyboard& keyboard() { return *keyboard_; }

  // Whether presses can reach us; logs the first refusal only, as
  // information (it does not change during a session).
  bool installHandler();
  // Puts the action under the id (also when the registration then fails),
  // then registers the key: done, taken, or unavailable when the desktop
  // lets no app have global keys.
  // `description` names the action for a desktop that lists the shortcuts.
  platform::GlobalKeyboard::Grab registerKey(std::uint32_t id, std::int64_t keyCode,
                                             core::KeyShortcut::Modifiers modifiers, Handler handler,
                                             std::string description = {});
  void unregisterKey(std::uint32_t id);

  // Receives the key presses while the keyboard is held.
  void setLockedKeyHandler(std::function<void(platform::KeyPress)> handler) { lockedKey_ = std::move(handler); }

  // Called when the connection to the keyboard ends; every grab is gone
  // with it.
  void setOnKeyboardLost(std::function<void()> lost) { onLost_ = std::move(lost); }

  // Reads and handles every waiting event (the keyboard's descriptor calls
  // it when readable).
  void dispatch();

 private:
  void dispatchSoon();

  std::unique_ptr<platform::GlobalKeyboard> keyboard_;
  bool connected_;
  QSocketNotifier* notifier_ = nullptr;
  std::map<std::uint32_t, Handler> handlers_;
  std::function<void(platform::KeyPress)> lockedKey_;
  std::function<void()> onLost_;
  bool refusalLogged_ = false;
  bool dispatchQueued_ = false;
};

class ShortcutsController {
 public:
  struct Actions {
    std::function<bool()> stayAwakeIsOn = [] { return false; };
    // On without an end (true), or off.
    std::function<void(bool on)> setStayAwake = [](bool) {};
    std::function<void()> cleanKeyboard = [] {};
    std::function<void()> toggleQuickSearch = [] {};
    // Selects the page and brings the main window forward.
    std::function<void(ui::SidebarItem)> openPage = [](ui::SidebarItem) {};
  };

  ShortcutsController(GlobalHotKeys& hotKeys, ui::ShortcutStore& store, Actions actions);

  // Re-registers every hot key whenever the store changes, and now.
  void bind();
  // Releases every hot key, then registers the stored shortcuts again
  // (none while a shortcut is being recorded) and tells the store which
  // ones another program holds.
  void install();
  void perform(const ui::ShortcutAction& action);

  const std::vector<std::uint32_t>& registered() const { return registered_; }

 private:
  GlobalHotKeys& hotKeys_;
  ui::ShortcutStore& store_;
  Actions actions_;
  std::vector<std::uint32_t> registered_;
};

}  // namespace ombrelith::shell
