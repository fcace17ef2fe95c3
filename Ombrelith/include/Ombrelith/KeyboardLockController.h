#pragma once

// Clean Keyboard: for five minutes, or until the user ends it, every key
// press of the session is held back while a floating panel counts down and
// offers Unlock. Control-Option-K, or the user's own clean-keyboard
// shortcut, ends it early. The keyboard is held through the session's
// keyboard connection and released on every way out: the unlock keys, the
// button, the time limit, quit (the controller's end) and a lost connection.

#include <QObject>
#include <functional>
#include <optional>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/Preferences.h"
#include "Ombrelith/HotKeys.h"
#include "UI/Shared/Shortcuts/ShortcutStore.h"

namespace ombrelith::shell {

class KeyboardLockController : public QObject {
 public:
  static constexpr const char* promptedKey = "keyboardLock.accessibilityPrompted";

  // What the user sees.
  struct Presenter {
    std::function<void(core::Date endsAt, std::function<void()> unlock)> showPanel = [](core::Date,
                                                                                        std::function<void()>) {};
    std::function<void()> hidePanel = [] {};
    // Why the keyboard cannot be locked here.
    std::function<void()> explain = [] {};
  };
  struct Timing {
    std::function<core::Date()> now;
    // Calls `fire` on the main thread once `delay` has passed on the
    // continuous clock (which runs on while the machine sleeps).
    std::function<void(core::Duration delay, std::function<void()> fire)> after;
  };

  KeyboardLockController(GlobalHotKeys& hotKeys, ui::ShortcutStore& shortcuts, core::Preferences& defaults,
                         Presenter presenter, Timing timing, QObject* parent = nullptr);
  ~KeyboardLockController() override;

  // Locks when the keyboard can be held and is not locked already.
  void lock();
  // Ends the lock; may be called at any time.
  void unlock();

  bool isLocked() const { return endsAt_.has_value(); }
  const std::optional<core::Date>& endsAt() const { return endsAt_; }

  // The live panel (a floating panel with the countdown view) and the
  // explanation dialog; the continuous-clock timer posting to this thread.
  static Presenter panelPresenter();
  static Timing liveTiming();

 private:
  void keyPressed(platform::KeyPress press);

  GlobalHotKeys& hotKeys_;
  ui::ShortcutStore& shortcuts_;
  core::Preferences& defaults_;
  Presenter presenter_;
  Timing timing_;
  std::optional<core::Date> endsAt_;
  // Advanced by every lock and unlock, so a timeout of an earlier lock
  // finds it changed and does nothing.
  std::uint64_t generation_ = 0;
};

}  // namespace ombrelith::shell
