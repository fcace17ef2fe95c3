/*
 * Exercises the shortcut settings from key press to stored value. Clicking a recorder starts
 * recording, the keys are sent to the section, and the store then holds the result that the
 * recorders, the reset button and the warnings show. Each test gets its own folder and so begins
 * with the default shortcuts. The last test checks the table that turns Qt keys into the stored
 * key codes and labels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Shared/Shortcuts/KeyCodes.h"
#include "UI/Shared/Shortcuts/ShortcutRecorder.h"
#include "UI/Shared/Shortcuts/ShortcutsSection.h"

namespace ombrelith::ui {
namespace shortcut_settings_tests {

// The order of the members matters: each is built from the one above it and destroyed before it.
struct ShortcutSettingsFixture : ::testing::Test {
  ombrelith::testing::TestFolder folder;
  core::Preferences prefs{folder / "preferences.json"};
  ShortcutStore store{prefs};
  ShortcutsSection section{store};

  // Keys go to whatever widget has focus; the recorder takes them first.
  void type(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    // Sent to the section rather than the recorder, so the test also covers the way keys are
    // passed on. sendEvent works at once and doesn't take ownership, so an event on the stack is
    // fine.
    QApplication::sendEvent(&section, &press);
  }
  // Dereferences without a check: the section must have a recorder for the action.
  ShortcutRecorder& recorderOf(const ShortcutAction& action) { return *section.recorder(action); }
};

TEST_F(ShortcutSettingsFixture, RecordingStoresUsableCombinationsAndMovesThemAway) {
  auto& stayAwake = recorderOf(ShortcutAction::stayAwake());
  stayAwake.click();
  EXPECT_TRUE(store.isRecording());
  EXPECT_EQ(stayAwake.text(), "Type keys…");
  type(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(stayAwake.isRecording());
  EXPECT_FALSE(store.isRecording());
  EXPECT_EQ(stayAwake.text(), "Ctrl+Alt+K");
  // Ctrl+Alt+K was this action's default. A combination can belong to one action only, so
  // recording it elsewhere leaves this one empty.
  EXPECT_EQ(recorderOf(ShortcutAction::cleanKeyboard()).text(), "None");

  // The code is the stored number, not Qt's: F5 is stored as 96 with or without Shift.
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::int64_t code;
    std::string label;
  };
  for (const auto& c :
       std::vector<Case>{{Qt::Key_F5, Qt::NoModifier, 96, "F5"},
                         {Qt::Key_F5, Qt::ShiftModifier, 96, "Shift+F5"},
                         {Qt::Key_Space, Qt::MetaModifier, 49, "Super+Space"},
                         {Qt::Key_Return, Qt::ControlModifier | Qt::AltModifier, 36, "Ctrl+Alt+Return"}}) {
    // An accepted combination ends the recording, so each case has to start a new one.
    stayAwake.click();
    type(c.key, c.modifiers);
    auto stored = store.shortcut(ShortcutAction::stayAwake());
    ASSERT_TRUE(stored) << c.label;
    EXPECT_EQ(stored->keyCode, c.code);
    EXPECT_EQ(stored->label(), c.label);
  }
}

TEST_F(ShortcutSettingsFixture, RefusalDeleteEscapeAndLeavingTheScreen) {
  auto& quick = recorderOf(ShortcutAction::quickSearch());
  const auto before = store.shortcut(ShortcutAction::quickSearch());
  quick.click();
  // A plain letter would take that key away from typing, so it is refused and the recorder goes on
  // listening. F5 on its own is accepted in the test above.
  type(Qt::Key_K);
  EXPECT_TRUE(quick.isRecording());
  EXPECT_EQ(quick.text(), "Add Ctrl, Alt or Super");
  EXPECT_EQ(quick.toolTip(), "Add Ctrl, Alt or Super");
  type(Qt::Key_Shift);  // a modifier on its own is a combination in the making
  EXPECT_TRUE(quick.isRecording());
  type(Qt::Key_Escape);
  EXPECT_FALSE(quick.isRecording());
  // Escape gives up the recording and leaves the stored shortcut as it was.
  EXPECT_EQ(store.shortcut(ShortcutAction::quickSearch()), before);

  quick.click();
  // Backspace removes the shortcut and ends the recording, where Escape would keep it.
  type(Qt::Key_Backspace);
  EXPECT_FALSE(store.shortcut(ShortcutAction::quickSearch()));
  EXPECT_FALSE(quick.isRecording());

  // The section has to be visible first, or hiding it would send no hide event.
  section.show();
  quick.click();
  EXPECT_TRUE(store.isRecording());
  section.hide();  // the settings window closes
  EXPECT_FALSE(store.isRecording());
  EXPECT_FALSE(quick.isRecording());
}

TEST_F(ShortcutSettingsFixture, ResetButtonTakenWarningAndPages) {
  // isHidden, not isVisible: the section is never shown here, so isVisible would be false for all
  // its children.
  EXPECT_TRUE(section.resetButton()->isHidden());
  // Having no shortcut is a change from this action's default, so there is something to reset.
  store.set(std::nullopt, ShortcutAction::cleanKeyboard());
  EXPECT_FALSE(section.resetButton()->isHidden());
  section.resetButton()->click();
  EXPECT_TRUE(section.resetButton()->isHidden());
  EXPECT_EQ(recorderOf(ShortcutAction::cleanKeyboard()).text(), "Ctrl+Alt+K");
  EXPECT_EQ(recorderOf(ShortcutAction::quickSearch()).text(), "Ctrl+Alt+M");
  EXPECT_EQ(recorderOf(ShortcutAction::stayAwake()).text(), "None");

  EXPECT_TRUE(section.takenWarning(ShortcutAction::quickSearch())->isHidden());
  store.setTaken({ShortcutAction::quickSearch().id()});
  EXPECT_FALSE(section.takenWarning(ShortcutAction::quickSearch())->isHidden());
  EXPECT_TRUE(section.takenWarning(ShortcutAction::stayAwake())->isHidden());

  // A Wayland session: no shortcut is another app's, none works from any app.
  EXPECT_TRUE(section.footer()->text().startsWith("They work from any app."));
  store.setDesktopRefuses(true);
  EXPECT_TRUE(section.takenWarning(ShortcutAction::quickSearch())->isHidden());
  EXPECT_TRUE(section.footer()->text().startsWith("A Wayland session doesn't let apps set global shortcuts"))
      << section.footer()->text().toStdString();
  // The taken list survives the refusal: the warning returns without setTaken being called again.
  store.setDesktopRefuses(false);
  EXPECT_FALSE(section.takenWarning(ShortcutAction::quickSearch())->isHidden());

  EXPECT_FALSE(section.showsPages());
  // The recorders for pages exist even while the section doesn't show them.
  EXPECT_NE(section.recorder(ShortcutAction::forPage(SidebarItem::overview)), nullptr);
}

TEST(KeyCodeTable, DesktopKeysInTheStoredVocabulary) {
  EXPECT_EQ(virtualKeyCode(Qt::Key_K), 40);
  EXPECT_EQ(virtualKeyCode(Qt::Key_M), 46);
  EXPECT_EQ(virtualKeyCode(Qt::Key_F1), 122);
  EXPECT_EQ(virtualKeyCode(Qt::Key_F20), 90);
  EXPECT_EQ(virtualKeyCode(Qt::Key_Delete), 117);
  EXPECT_EQ(virtualKeyCode(Qt::Key_Up), 126);
  // A key outside the table gives no value rather than a made-up code.
  EXPECT_FALSE(virtualKeyCode(Qt::Key_VolumeUp));
  // Super is stored as command, and the keypad flag is dropped, since it tells where a key sits
  // and is no modifier to hold.
  EXPECT_EQ(shortcutModifiers(Qt::MetaModifier | Qt::KeypadModifier), core::KeyShortcut::Modifiers::command);
  EXPECT_EQ(shortcutKeyText(40, Qt::Key_K), "K");
  EXPECT_EQ(shortcutKeyText(64, Qt::Key_F17), "F17");
  // With neither a code nor a name to go by, the label is a question mark and not empty.
  EXPECT_EQ(shortcutKeyText(-1, Qt::Key_VolumeUp), "?");
}

}  // namespace shortcut_settings_tests
}  // namespace ombrelith::ui
