/*
 * Runs ShortcutStore on a preferences file in a temporary folder and checks what it loads, what it
 * writes and whom it tells. Tests prepare the data through prefs, build a store on it, and look at
 * the written result through storedShortcuts, which opens a second Preferences on the same path
 * instead of asking the store. The last test needs no store: it pins the order, identifiers and
 * hot key numbers of the action list.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Preferences.h"
#include "Testing/TestFolder.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Shared/Shortcuts/ShortcutStore.h"

namespace ombrelith::ui {
namespace shortcut_store_tests {

using core::KeyShortcut;

struct ShortcutStoreFixture : ::testing::Test {
  testing::TestFolder folder;
  // Declared after folder because its path is built from it.
  core::Preferences prefs{folder / "preferences.json"};
  // Gives a default Value when the key is absent. The parse result is dereferenced unchecked, so
  // call this only while the stored text is valid JSON.
  core::json::Value storedShortcuts() {
    auto text = core::Preferences(folder / "preferences.json").jsonText(PreferenceKey::keyShortcuts);
    return text ? *core::json::parse(*text) : core::json::Value();
  }
};

TEST_F(ShortcutStoreFixture, LoadsTheBuiltInShortcutsUnlessValidDataIsStored) {
  EXPECT_TRUE(ShortcutStore(prefs).isAtDefaults());
  EXPECT_EQ(ShortcutStore(prefs).shortcut(ShortcutAction::quickSearch())->label(), "Ctrl+Alt+M");

  ASSERT_TRUE(prefs.setBool(PreferenceKey::quickSearchShortcut, false));
  ShortcutStore withoutQuickSearch(prefs);
  EXPECT_FALSE(withoutQuickSearch.shortcut(ShortcutAction::quickSearch()));
  EXPECT_TRUE(withoutQuickSearch.shortcut(ShortcutAction::cleanKeyboard()));
  EXPECT_FALSE(withoutQuickSearch.isAtDefaults());

  // Unreadable data: the built-in shortcuts; the data stays until a save.
  ASSERT_TRUE(prefs.setText(PreferenceKey::keyShortcuts, "{not json"));
  ShortcutStore unreadable(prefs);
  // The false quickSearchShortcut set above still counts here, so the built-in shortcuts come
  // without quick search and one is left.
  EXPECT_EQ(unreadable.shortcuts().size(), 1u);
  EXPECT_EQ(*prefs.text(PreferenceKey::keyShortcuts), "{not json");

  // A stored map is used whatever it holds: quickSearch.shortcut is not read.
  ASSERT_TRUE(prefs.setJSON(PreferenceKey::keyShortcuts, R"({"page.nowhere":{"keyCode":1,"modifiers":8,"key":"S"},)"
                                                         R"("stayAwake":{"keyCode":2,"modifiers":9,"key":"D"}})"));
  ShortcutStore stored(prefs);
  // Both entries count, even page.nowhere, which matches no known action.
  EXPECT_EQ(stored.shortcuts().size(), 2u);
  EXPECT_EQ(stored.shortcut(ShortcutAction::stayAwake())->label(), "Ctrl+Super+D");
  stored.set(std::nullopt, ShortcutAction::stayAwake());
  EXPECT_TRUE(storedShortcuts().contains("page.nowhere"));  // unknown actions are written back
}

TEST_F(ShortcutStoreFixture, ACombinationBelongsToOneActionOnly) {
  ShortcutStore store(prefs);
  int changes = 0;
  store.setOnChange([&] { ++changes; });
  QSignalSpy spy(&store, &ShortcutStore::shortcutsChanged);

  // Same key code and modifiers with another key text still moves it.
  KeyShortcut moved = KeyShortcut::cleanKeyboard();
  moved.key = "k";
  store.set(moved, ShortcutAction::stayAwake());
  EXPECT_FALSE(store.shortcut(ShortcutAction::cleanKeyboard()));
  EXPECT_EQ(store.shortcut(ShortcutAction::stayAwake()), moved);
  EXPECT_FALSE(storedShortcuts().contains("cleanKeyboard"));
  EXPECT_EQ(storedShortcuts()["stayAwake"]["modifiers"], 3);
  EXPECT_EQ(changes, 1);
  // The callback is pinned to one call for the whole move, while the number of signals is left
  // open.
  EXPECT_GE(spy.count(), 1);

  store.resetToDefaults();
  EXPECT_TRUE(store.isAtDefaults());
  // Pages have no shortcut among the defaults, so a reset leaves this one unset.
  EXPECT_FALSE(store.shortcut(ShortcutAction::forPage(SidebarItem::cpu)));
}

TEST_F(ShortcutStoreFixture, RecordingAlwaysCallsOnChangeButNotifiesOnlyOnChange) {
  ShortcutStore store(prefs);
  int changes = 0;
  store.setOnChange([&] { ++changes; });
  QSignalSpy spy(&store, &ShortcutStore::recordingChanged);
  // The store is not recording yet, so this changes nothing: the callback still runs, the signal
  // stays silent.
  store.setRecording(false);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(spy.count(), 0);
  store.setRecording(true);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(spy.count(), 1);
}

TEST(ShortcutActions, IdentifiersAndHotKeyNumbers) {
  const auto& all = ShortcutAction::all();
  // Seventeen pages come first, numbered 100 at index 0 and 116 at index 16; the three other
  // actions follow at 17 to 19, from 1 to 3.
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all.front().id(), "page.overview");
  EXPECT_EQ(all.front().hotKeyID(), 100u);
  EXPECT_EQ(all[16].id(), "page.history");
  EXPECT_EQ(all[16].hotKeyID(), 116u);
  EXPECT_EQ(all[17].hotKeyID(), 1u);
  EXPECT_EQ(all[18].id(), "cleanKeyboard");
  EXPECT_EQ(all[19].hotKeyID(), 3u);
  EXPECT_EQ(all[19].title(), "Stay Awake on or off");
}

}  // namespace shortcut_store_tests
}  // namespace ombrelith::ui
