/*
 * Runs global shortcuts, the keyboard lock and the quick-search panel against a scripted keyboard
 * kept in memory, so a test decides what other programs hold and whether the session offers a
 * keyboard. Events are queued in that keyboard and reach the code under test through dispatch() on
 * the GlobalHotKeys that owns it. Results come back through the fixture's fields: performed
 * actions, the grab table, the shortcut store. The lock tests add a clock that moves by hand and a
 * list of timeouts that run only when the test calls them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <map>

#include "Core/Foundation/Preferences.h"
#include "Ombrelith/HotKeys.h"
#include "Ombrelith/KeyboardLockController.h"
#include "Ombrelith/QuickSearchPanel.h"
#include "Testing/TestFolder.h"

namespace ombrelith::shell {
namespace hot_keys_tests {

using M = core::KeyShortcut::Modifiers;
using Grab = platform::GlobalKeyboard::Grab;

// The session's keyboard as a table: what is grabbed, what another program
// holds, and the events the test puts in.
class ScriptedKeyboard final : public platform::GlobalKeyboard {
 public:
  struct Combination {
    std::int64_t keyCode;
    std::int64_t modifiers;
    friend auto operator<=>(const Combination&, const Combination&) = default;
  };

  bool available = true;
  bool keyboardTaken = false;
  // A match needs the same key code and the same modifier bits: {96, 0} refuses plain 96 but not
  // 96 with control.
  std::set<Combination> heldElsewhere;
  std::map<std::uint32_t, Combination> grabbed;
  bool held = false;
  std::vector<platform::KeyboardEvent> waiting;
  std::string reason = "a Wayland session";

  bool isAvailable() const override { return available; }
  const std::string& unavailableReason() const override { return reason; }
  Grab grabKey(std::uint32_t id, std::int64_t keyCode, M modifiers) override {
    // The id loses its old combination before the outcome is known, so a refused grab leaves it
    // with none: id 2 moving from 40 to a taken 96 is absent from the table.
    grabbed.erase(id);
    if (!available) return Grab::unavailable;
    if (heldElsewhere.contains({keyCode, modifiers.rawValue})) return Grab::taken;
    grabbed[id] = {keyCode, modifiers.rawValue};
    return Grab::done;
  }
  void releaseKey(std::uint32_t id) override { grabbed.erase(id); }
  Grab grabKeyboard() override {
    if (!available) return Grab::unavailable;
    if (keyboardTaken) return Grab::taken;
    held = true;
    return Grab::done;
  }
  void releaseKeyboard() override { held = false; }
  bool holdsKeyboard() const override { return held; }
  // There is no descriptor to watch, so the tests call dispatch() themselves after queuing an
  // event.
  int descriptor() const override { return -1; }
  // Handing over the queue also empties it, so each event is delivered once.
  std::vector<platform::KeyboardEvent> takeEvents() override { return std::exchange(waiting, {}); }
};

class HotKeysFixture : public ::testing::Test {
 protected:
  HotKeysFixture() : defaults(folder.write("preferences.json", "{}")), store(defaults) {
    auto owned = std::make_unique<ScriptedKeyboard>();
    // The plain pointer is taken before ownership moves to hotKeys and stays valid only as long as
    // hotKeys lives.
    keyboard = owned.get();
    hotKeys = std::make_unique<GlobalHotKeys>(std::move(owned));
  }

  // Builds the controller with callbacks that note each action in `performed`. They capture the
  // fixture, so the controller must not outlive it.
  ShortcutsController controller() {
    ShortcutsController::Actions actions;
    actions.stayAwakeIsOn = [this] { return stayAwake; };
    actions.setStayAwake = [this](bool on) {
      stayAwake = on;
      performed.push_back(on ? "stayAwake on" : "stayAwake off");
    };
    actions.cleanKeyboard = [this] { performed.push_back("cleanKeyboard"); };
    actions.toggleQuickSearch = [this] { performed.push_back("quickSearch"); };
    actions.openPage = [this](ui::SidebarItem item) { performed.push_back("page " + ui::title(item)); };
    return ShortcutsController(*hotKeys, store, actions);
  }

  // Puts the event in without looking at the grab table, so even an id that was never grabbed,
  // such as 77, reaches the dispatcher.
  void press(std::uint32_t id) {
    keyboard->waiting.push_back({platform::KeyboardEvent::Kind::hotKey, id, {}});
    hotKeys->dispatch();
  }

  // Declaration order matters: the preferences are built on a file in the folder and the store is
  // built on the preferences, so each must exist before the next.
  testing::TestFolder folder;
  core::Preferences defaults;
  ui::ShortcutStore store;
  ScriptedKeyboard* keyboard = nullptr;
  std::unique_ptr<GlobalHotKeys> hotKeys;
  bool stayAwake = false;
  std::vector<std::string> performed;
};

TEST_F(HotKeysFixture, RegistersEveryStoredShortcutAndReportsOnlyTheRefusedOnes) {
  const core::KeyShortcut cpuKey{18, {M::control, M::option}, "1"};
  store.set(cpuKey, ui::ShortcutAction::forPage(ui::SidebarItem::cpu));
  keyboard->heldElsewhere.insert({46, M{M::control, M::option}.rawValue});  // quick search's default
  auto shortcuts = controller();
  shortcuts.bind();

  EXPECT_EQ(store.taken(), std::set<std::string>{"quickSearch"});
  // The refused quick search has no entry, and the order is checked too: the page shortcut 102
  // comes before the clean-keyboard shortcut 2.
  EXPECT_EQ(shortcuts.registered(), (std::vector<std::uint32_t>{102, 2}));
  EXPECT_EQ(keyboard->grabbed.at(2).keyCode, 40);

  press(102);
  press(2);
  press(77);  // no action known: consumed, nothing runs
  EXPECT_EQ(performed, (std::vector<std::string>{"page CPU", "cleanKeyboard"}));
}

TEST_F(HotKeysFixture, AChangeOrARecordingReRegistersFromNothing) {
  auto shortcuts = controller();
  shortcuts.bind();
  ASSERT_EQ(keyboard->grabbed.size(), 2U);

  // The clean-keyboard shortcut moves to F5: its old combination is let go.
  store.set(core::KeyShortcut{96, {}, "F5"}, ui::ShortcutAction::cleanKeyboard());
  // No second bind() is needed: changing the store is enough to register again, and the count
  // stays at 2 because id 2 was replaced, not added.
  EXPECT_EQ(keyboard->grabbed.at(2).keyCode, 96);
  EXPECT_EQ(keyboard->grabbed.size(), 2U);

  // Another program takes F5 now, but the store learns of it only at the next registration, which
  // is the one that follows the recording.
  keyboard->heldElsewhere.insert({96, 0});
  store.setRecording(true);  // the recorder waits: no hot key at all, taken kept
  EXPECT_TRUE(keyboard->grabbed.empty());
  EXPECT_TRUE(store.taken().empty());
  store.setRecording(false);
  EXPECT_EQ(keyboard->grabbed.size(), 1U);
  EXPECT_EQ(store.taken(), std::set<std::string>{"cleanKeyboard"});
}

TEST_F(HotKeysFixture, WithoutADesktopKeyboardNoShortcutIsTakenButAllAreRefused) {
  keyboard->available = false;
  auto shortcuts = controller();
  shortcuts.bind();
  EXPECT_TRUE(store.taken().empty());
  EXPECT_TRUE(store.desktopRefuses());
  EXPECT_TRUE(shortcuts.registered().empty());
  // Said once: every later registration is refused without a word.
  store.set(core::KeyShortcut{96, {}, "F5"}, ui::ShortcutAction::stayAwake());
  EXPECT_TRUE(store.desktopRefuses());

  keyboard->available = true;  // an X11 session on the next install
  // With a keyboard present, the F5 set above meets an ordinary conflict, so the general refusal
  // clears and one shortcut is named instead.
  keyboard->heldElsewhere.insert({96, 0});
  shortcuts.install();
  EXPECT_FALSE(store.desktopRefuses());
  EXPECT_EQ(store.taken(), std::set<std::string>{"stayAwake"});
}

TEST_F(HotKeysFixture, ActionsToggleStayAwakeAndQuickSearch) {
  auto shortcuts = controller();
  shortcuts.perform(ui::ShortcutAction::stayAwake());
  shortcuts.perform(ui::ShortcutAction::stayAwake());
  shortcuts.perform(ui::ShortcutAction::quickSearch());
  EXPECT_EQ(performed, (std::vector<std::string>{"stayAwake on", "stayAwake off", "quickSearch"}));
}

// ---- the keyboard lock ----

class KeyboardLockFixture : public HotKeysFixture {
 protected:
  std::unique_ptr<KeyboardLockController> makeLock() {
    KeyboardLockController::Presenter presenter;
    presenter.showPanel = [this](core::Date endsAt, std::function<void()> unlock) {
      panelEndsAt = endsAt;
      panelUnlock = std::move(unlock);
      ++panelsShown;
    };
    presenter.hidePanel = [this] { panelEndsAt.reset(); };
    presenter.explain = [this] { ++explanations; };
    KeyboardLockController::Timing timing;
    timing.now = [this] { return now; };
    timing.after = [this](core::Duration delay, std::function<void()> fire) {
      EXPECT_EQ(delay, std::chrono::seconds(300));
      timeouts.push_back(std::move(fire));
    };
    return std::make_unique<KeyboardLockController>(*hotKeys, store, defaults, presenter, timing);
  }

  void type(std::int64_t keyCode, std::uint64_t flags) {
    keyboard->waiting.push_back({platform::KeyboardEvent::Kind::lockedKey, 0, {keyCode, flags}});
    hotKeys->dispatch();
    // Runs whatever the handling left in Qt's event queue before the test looks at the lock.
    QCoreApplication::processEvents();
  }

  core::Date now = core::dateFromReference(800'000'000);
  std::optional<core::Date> panelEndsAt;
  std::function<void()> panelUnlock;
  int panelsShown = 0;
  int explanations = 0;
  // Entries stay after they run or their lock ends, so an index is the number of the lock, counted
  // from 0.
  std::vector<std::function<void()>> timeouts;
};

constexpr std::uint64_t lockControl = core::KeyboardLock::control, lockOption = core::KeyboardLock::option,
                        lockShift = core::KeyboardLock::shift, lockCommand = core::KeyboardLock::command;

TEST_F(KeyboardLockFixture, HoldsTheKeyboardUntilTheUnlockKeysAndOnlyThose) {
  store.set(core::KeyShortcut{37, {M::control, M::option, M::command}, "L"}, ui::ShortcutAction::cleanKeyboard());
  auto lock = makeLock();
  lock->lock();
  ASSERT_TRUE(lock->isLocked());
  EXPECT_TRUE(keyboard->held);
  EXPECT_EQ(panelEndsAt, now + std::chrono::seconds(300));

  // A countdown started again here would end 310 seconds after the first lock instead of 300.
  now += std::chrono::seconds(10);
  lock->lock();  // locked already: the countdown keeps its end
  EXPECT_EQ(panelsShown, 1);
  EXPECT_EQ(lock->endsAt(), panelEndsAt);

  // Near misses: the right key with one modifier too many, keys without modifiers, and the user's
  // key 37 without command. Each must leave the lock closed.
  for (auto [code, flags] :
       std::vector<std::pair<std::int64_t, std::uint64_t>>{{40, lockControl | lockOption | lockShift},
                                                           {40, lockControl | lockOption | lockCommand},
                                                           {59, 0},
                                                           {-1, 0},
                                                           {37, lockControl | lockOption}}) {
    type(code, flags);
    EXPECT_TRUE(lock->isLocked()) << code << " " << flags;
  }
  type(40, lockControl | lockOption | 0x10000);  // Caps Lock on does not matter
  EXPECT_FALSE(lock->isLocked());
  EXPECT_FALSE(keyboard->held);
  EXPECT_FALSE(panelEndsAt);

  lock->lock();
  type(37, lockControl | lockOption | lockCommand);  // the user's own shortcut
  EXPECT_FALSE(lock->isLocked());
}

TEST_F(KeyboardLockFixture, TimeLimitEndsOnlyItsOwnLock) {
  auto lock = makeLock();
  lock->lock();
  ASSERT_EQ(timeouts.size(), 1U);
  timeouts[0]();
  EXPECT_FALSE(lock->isLocked());
  EXPECT_FALSE(keyboard->held);

  // This second lock owns timeouts[1]. The button ends it, so that timeout is still in the list
  // when the third lock, owner of timeouts[2], begins.
  lock->lock();
  panelUnlock();  // the button
  EXPECT_FALSE(lock->isLocked());
  lock->lock();
  timeouts[1]();  // the earlier lock's timeout: nothing
  EXPECT_TRUE(lock->isLocked());
  timeouts[2]();
  EXPECT_FALSE(lock->isLocked());

  lock->unlock();  // unlocking while unlocked is harmless
  EXPECT_FALSE(keyboard->held);
}

TEST_F(KeyboardLockFixture, RefusalsLeaveTheKeyboardFree) {
  auto lock = makeLock();
  keyboard->keyboardTaken = true;  // another program holds the keyboard
  lock->lock();
  EXPECT_FALSE(lock->isLocked());
  EXPECT_EQ(panelsShown, 0);
  EXPECT_TRUE(timeouts.empty());
  // A keyboard held by another program is not explained, and the prompted flag stays unset.
  EXPECT_FALSE(defaults.boolean(KeyboardLockController::promptedKey));

  keyboard->available = false;  // no desktop keyboard (Wayland): explained at every try
  // keyboardTaken is still true, but the scripted keyboard checks availability first, so this try
  // counts as unavailable.
  lock->lock();
  EXPECT_EQ(explanations, 1);
  EXPECT_EQ(defaults.boolean(KeyboardLockController::promptedKey), true);
  lock->lock();
  EXPECT_EQ(explanations, 2);
  EXPECT_EQ(panelsShown, 0);
}

TEST_F(KeyboardLockFixture, EndingTheControllerOrLosingTheConnectionLetsTheKeyboardGo) {
  auto lock = makeLock();
  lock->lock();
  keyboard->available = false;
  // No event is queued; dispatch() alone is enough for the lock to notice the lost keyboard and
  // hide its panel.
  hotKeys->dispatch();
  EXPECT_FALSE(lock->isLocked());
  EXPECT_FALSE(panelEndsAt);

  keyboard->available = true;
  lock->lock();
  ASSERT_TRUE(keyboard->held);
  lock.reset();  // quit
  EXPECT_FALSE(keyboard->held);
}

// ---- the quick-search panel ----

TEST_F(HotKeysFixture, QuickSearchPanelTogglesStartsEmptyAndStaysForItsConfirmation) {
  ui::ConfirmedAction confirmations(nullptr);
  QuickSearchPanel panel(
      {}, [](const core::QuickSearchResult&) {}, &confirmations);
  panel.toggle();
  ASSERT_TRUE(panel.isOpen());
  panel.view()->setQuery("memo");
  panel.show();  // shown again: a fresh view, an empty query
  EXPECT_TRUE(panel.view()->query().isEmpty());

  ui::ConfirmedAction::Request request;
  request.presenter = ui::ConfirmedAction::Presenter::panel;
  ASSERT_TRUE(confirmations.request(request));
  panel.panelDeactivated();  // a confirmation waits: the panel stays
  EXPECT_TRUE(panel.isOpen());
  panel.toggle();  // closing cancels the confirmation it presented
  EXPECT_FALSE(panel.isOpen());
  EXPECT_FALSE(confirmations.pending());
  EXPECT_EQ(panel.view(), nullptr);

  // The same request now belongs to the main window, so closing the panel must leave it pending.
  request.presenter = ui::ConfirmedAction::Presenter::window;
  ASSERT_TRUE(confirmations.request(request));
  panel.show();
  panel.close();  // the main window's confirmation survives
  EXPECT_TRUE(confirmations.pending());
  confirmations.cancel();
  panel.show();
  panel.panelDeactivated();
  EXPECT_FALSE(panel.isOpen());
}

}  // namespace hot_keys_tests
}  // namespace ombrelith::shell
