/*
 * Turns stored shortcuts into key grabs on the platform keyboard and runs their actions when key
 * events come in. GlobalHotKeys owns the keyboard and one handler per id; it drains events when
 * the keyboard's descriptor becomes readable, and once more from a queued call after each
 * registration. ShortcutsController sits on top: bind() subscribes to the store, and each change
 * releases the earlier grabs, registers the stored shortcuts anew and reports the refused and
 * taken ones back to the store.
 */
#include "Ombrelith/HotKeys.h"

#include <QSocketNotifier>
#include <QTimer>
#include <set>
#include <string>

#include "Core/Foundation/Log.h"

namespace ombrelith::shell {

namespace {

std::string_view hotKeyGrabName(platform::GlobalKeyboard::Grab grab) {
  switch (grab) {
    case platform::GlobalKeyboard::Grab::done:
      return "done";
    case platform::GlobalKeyboard::Grab::taken:
      return "held by another program";
    case platform::GlobalKeyboard::Grab::unknownKey:
      return "no such key on this keyboard";
    case platform::GlobalKeyboard::Grab::unavailable:
      return "unavailable";
  }
  return "";
}

}  // namespace

GlobalHotKeys::GlobalHotKeys(std::unique_ptr<platform::GlobalKeyboard> keyboard, QObject* parent)
    : QObject(parent), keyboard_(std::move(keyboard)), connected_(keyboard_->isAvailable()) {
  // A negative descriptor leaves nothing to watch; notifier_ then stays null, which is why the
  // other methods test it.
  if (keyboard_->descriptor() >= 0) {
    notifier_ = new QSocketNotifier(keyboard_->descriptor(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &GlobalHotKeys::dispatch);
  }
}

GlobalHotKeys::~GlobalHotKeys() {
  // The notifier is a child object, deleted by the QObject base after the members are gone, so it
  // is switched off while the keyboard still exists.
  if (notifier_ != nullptr) notifier_->setEnabled(false);
  keyboard_->releaseKeyboard();
}

bool GlobalHotKeys::installHandler() {
  if (keyboard_->isAvailable()) return true;
  if (!refusalLogged_) {
    refusalLogged_ = true;
    // Not a fault to repeat at every start: the session's rule.
    core::logger("app", "hotkeys")->info("Shortcut handler not installed ({})", keyboard_->unavailableReason());
  }
  return false;
}

platform::GlobalKeyboard::Grab GlobalHotKeys::registerKey(std::uint32_t id, std::int64_t keyCode,
                                                          core::KeyShortcut::Modifiers modifiers, Handler handler,
                                                          std::string description) {
  if (!installHandler()) return platform::GlobalKeyboard::Grab::unavailable;
  // Stored before the grab, so that an event read during the grab already finds its handler.
  // Registering the same id again replaces it.
  handlers_[id] = std::move(handler);
  if (!description.empty()) keyboard_->describeKey(id, std::move(description));
  const auto grab = keyboard_->grabKey(id, keyCode, modifiers);
  // Replies read while grabbing can carry key events along.
  dispatchSoon();
  if (grab != platform::GlobalKeyboard::Grab::done)
    core::logger("app", "hotkeys")->info("Shortcut {} is taken ({})", id, hotKeyGrabName(grab));
  return grab;
}

// Gives up the grab only; the entry in handlers_ stays until the same id is registered again.
void GlobalHotKeys::unregisterKey(std::uint32_t id) { keyboard_->releaseKey(id); }

void GlobalHotKeys::dispatchSoon() {
  // Several registrations in one pass, such as those of install(), share a single queued dispatch.
  if (dispatchQueued_) return;
  dispatchQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before dispatching, so a handler that registers a key can queue another round.
    dispatchQueued_ = false;
    dispatch();
  });
}

void GlobalHotKeys::dispatch() {
  for (const auto& event : keyboard_->takeEvents()) {
    if (event.kind == platform::KeyboardEvent::Kind::lockedKey) {
      if (lockedKey_) lockedKey_(event.press);
      continue;
    }
    // A press of a key with no known action is still consumed.
    const auto found = handlers_.find(event.hotKeyID);
    if (found != handlers_.end() && found->second) found->second();
  }
  // Checked after the events already taken have been handled. connected_ goes from true to false
  // once, so the loss is reported once, and a keyboard that was unavailable from the start reports
  // none.
  if (connected_ && !keyboard_->isAvailable()) {
    connected_ = false;
    if (notifier_ != nullptr) notifier_->setEnabled(false);
    core::logger("app", "hotkeys")->error("The keyboard connection ended: {}", keyboard_->unavailableReason());
    if (onLost_) onLost_();
  }
}

ShortcutsController::ShortcutsController(GlobalHotKeys& hotKeys, ui::ShortcutStore& store, Actions actions)
    : hotKeys_(hotKeys), store_(store), actions_(std::move(actions)) {}

void ShortcutsController::bind() {
  store_.setOnChange([this] { install(); });
  install();
}

void ShortcutsController::install() {
  // All old grabs go before any new one is made; otherwise a key moved from one action to another
  // could still be held by its former id.
  for (const auto id : registered_) hotKeys_.unregisterKey(id);
  registered_.clear();
  // While the recorder waits for keys no hot key may catch them first.
  if (store_.isRecording()) return;
  std::set<std::string> taken;
  bool refused = false;
  for (const auto& action : ui::ShortcutAction::all()) {
    const auto shortcut = store_.shortcut(action);
    if (!shortcut) continue;
    // The handler holds its own copy of the action, because it runs long after this loop has
    // ended.
    switch (hotKeys_.registerKey(
        action.hotKeyID(), shortcut->keyCode, shortcut->modifiers, [this, action] { perform(action); },
        action.title())) {
      case platform::GlobalKeyboard::Grab::done:
        registered_.push_back(action.hotKeyID());
        break;
      // No other app holds it: the desktop lets no app have any.
      case platform::GlobalKeyboard::Grab::unavailable:
        refused = true;
        break;
      case platform::GlobalKeyboard::Grab::taken:
      case platform::GlobalKeyboard::Grab::unknownKey:
        taken.insert(action.id());
        break;
    }
  }
  store_.setDesktopRefuses(refused);
  store_.setTaken(std::move(taken));
}

void ShortcutsController::perform(const ui::ShortcutAction& action) {
  switch (action.kind) {
    case ui::ShortcutAction::Kind::stayAwake:
      actions_.setStayAwake(!actions_.stayAwakeIsOn());
      break;
    case ui::ShortcutAction::Kind::cleanKeyboard:
      actions_.cleanKeyboard();
      break;
    case ui::ShortcutAction::Kind::quickSearch:
      actions_.toggleQuickSearch();
      break;
    case ui::ShortcutAction::Kind::page:
      actions_.openPage(action.page);
      break;
  }
}

}  // namespace ombrelith::shell
