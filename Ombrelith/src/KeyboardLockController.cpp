/*
 * Holds the keyboard for a fixed time so that key presses do nothing, then gives it back. lock()
 * takes the grab first and only then records the end date, shows the panel and starts the timer.
 * The timer, the panel's callback, the unlock shortcut and the loss of the keyboard lead back to
 * unlock(). The panel and the clock come in as function sets, with panelPresenter() and
 * liveTiming() building the ones that use real windows and real time.
 */
#include "Ombrelith/KeyboardLockController.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "Core/Foundation/Log.h"
#include "Platform/ContinuousTimer.h"
#include "ShellTexts.h"
#include "UI/Foundation/FloatingPanel.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shell/KeyboardLockView.h"

namespace ombrelith::shell {

KeyboardLockController::KeyboardLockController(GlobalHotKeys& hotKeys, ui::ShortcutStore& shortcuts,
                                               core::Preferences& defaults, Presenter presenter, Timing timing,
                                               QObject* parent)
    : QObject(parent),
      hotKeys_(hotKeys),
      shortcuts_(shortcuts),
      defaults_(defaults),
      presenter_(std::move(presenter)),
      timing_(std::move(timing)) {
  // This handler captures a plain this, so it must be cleared before the controller goes; the
  // destructor does that.
  hotKeys_.setLockedKeyHandler([this](platform::KeyPress press) { keyPressed(press); });
  hotKeys_.setOnKeyboardLost([self = QPointer(this)] {
    if (self && self->isLocked()) self->unlock();
  });
}

// The handlers are cleared first, so that releasing the keyboard can't call back into a controller
// being destroyed. Raising the generation makes the timer of a running lock stale.
KeyboardLockController::~KeyboardLockController() {
  hotKeys_.setLockedKeyHandler({});
  hotKeys_.setOnKeyboardLost({});
  if (isLocked()) {
    ++generation_;
    endsAt_.reset();
    hotKeys_.keyboard().releaseKeyboard();
  }
}

void KeyboardLockController::lock() {
  if (isLocked()) return;
  const auto log = core::logger("app", "keyboardlock");
  auto& keyboard = hotKeys_.keyboard();
  // The desktop portal's shortcuts serve hot keys but never the whole
  // keyboard: the grab itself says so.
  const auto grab = keyboard.isAvailable() ? keyboard.grabKeyboard() : platform::GlobalKeyboard::Grab::unavailable;
  // Covers both a keyboard that isn't available at all and one whose grab answers that it can't be
  // had; the log line tells the two apart.
  if (grab == platform::GlobalKeyboard::Grab::unavailable) {
    log->info("Clean Keyboard: the keyboard can't be held here ({})",
              keyboard.isAvailable() ? "the desktop lets apps have shortcuts only" : keyboard.unavailableReason());
    // No system prompt comes first on this desktop: without the explanation
    // the user's press would seem to do nothing.
    presenter_.explain();
    (void)defaults_.setBool(promptedKey, true);
    return;
  }
  if (grab != platform::GlobalKeyboard::Grab::done) {
    log->error("Clean Keyboard: the keyboard couldn't be held (another program holds it)");
    return;
  }
  const core::Date endsAt = timing_.now() + core::KeyboardLock::duration;
  endsAt_ = endsAt;
  // Ties the timer below to this lock. If this lock gets generation 5, an early unlock makes it 6
  // and the next lock 7; the first timer then wakes with 5, finds no match and leaves the newer
  // lock its full time.
  const auto generation = ++generation_;
  presenter_.showPanel(endsAt, [self = QPointer(this)] {
    if (self) self->unlock();
  });
  timing_.after(core::KeyboardLock::duration, [self = QPointer(this), generation] {
    if (self && self->generation_ == generation) self->unlock();
  });
  log->info("Clean Keyboard: locked");
}

// Raising the generation turns the pending timer into a no-op, since there is no call that cancels
// it.
void KeyboardLockController::unlock() {
  ++generation_;
  endsAt_.reset();
  hotKeys_.keyboard().releaseKeyboard();
  presenter_.hidePanel();
  core::logger("app", "keyboardlock")->info("Clean Keyboard: unlocked");
}

void KeyboardLockController::keyPressed(platform::KeyPress press) {
  if (!isLocked()) return;
  // Every press is held back; the unlock keys end the lock once this
  // event's handling is over.
  if (core::KeyboardLock::isUnlock(press.keyCode, press.flags,
                                   shortcuts_.shortcut(ui::ShortcutAction::cleanKeyboard())))
    QTimer::singleShot(0, this, [this] {
      // Checked again because the lock may have ended in the meantime, for example when two unlock
      // presses queued two of these calls.
      if (isLocked()) unlock();
    });
}

KeyboardLockController::Presenter KeyboardLockController::panelPresenter() {
  // Made with the first lock and kept for the run; the application owns it
  // through its top-level widget list until the program ends.
  auto panel = std::make_shared<QPointer<ui::FloatingPanel>>();
  Presenter presenter;
  presenter.showPanel = [panel](core::Date endsAt, std::function<void()> unlock) {
    // Both lambdas share this pointer, so hidePanel acts on the panel made here. It turns null if
    // the panel is deleted elsewhere, and the next lock then makes a new one.
    if (!*panel) *panel = new ui::FloatingPanel(ui::Tokens::Radius::xxl);
    (*panel)->setContent(
        new ui::KeyboardLockView(endsAt, std::move(unlock), [] { return core::ReferenceClock::now(); }));
    (*panel)->placeCentered();
    (*panel)->show();
    (*panel)->raise();
    (*panel)->activateWindow();
  };
  presenter.hidePanel = [panel] {
    if (!*panel) return;
    (*panel)->hide();
    (*panel)->setContent(nullptr);
  };
  // Blocks until the box is dismissed, so lock() stores its preference only after the user has
  // closed the explanation.
  presenter.explain = [] {
    QMessageBox box;
    box.setIcon(QMessageBox::Information);
    box.setText(QString::fromStdString(shellText("Clean Keyboard needs an X11 session")));
    box.setInformativeText(QString::fromStdString(
        shellText("To hold back key presses while you wipe the keyboard, Ombrelith needs to hold the keyboard, "
                  "which this desktop session doesn’t allow apps to do (a Wayland session lets no app take the "
                  "keyboard). The keyboard isn’t locked.")));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
  };
  return presenter;
}

KeyboardLockController::Timing KeyboardLockController::liveTiming() {
  Timing timing;
  timing.now = [] { return core::ReferenceClock::now(); };
  // The queued call runs fire from the application's event loop, on its thread, whichever thread
  // the timer calls on. Once the application object is gone, the callback is dropped. Moving fire
  // out makes this good for one call.
  timing.after = [](core::Duration delay, std::function<void()> fire) {
    platform::ContinuousTimer::shared().after(delay, [fire = std::move(fire)]() mutable {
      if (auto* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, std::move(fire), Qt::QueuedConnection);
    });
  };
  return timing;
}

}  // namespace ombrelith::shell
