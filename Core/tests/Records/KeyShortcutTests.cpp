/*
 * Checks keyboard shortcuts from their labels and modifier sets to matching key events, and the
 * lock that uses them to release the keyboard. Shortcuts hold modifiers as a small bit set of
 * their own, while events arrive with macOS Quartz flags, so matching depends on translating one
 * into the other. The lock tests build on that matching and add a fixed unlock shortcut and a time
 * limit. The JSON test at the end covers storage, rejection and hashing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Records/KeyShortcut.h"

namespace ombrelith::core {
namespace key_shortcut_tests {

using M = KeyShortcut::Modifiers;

TEST(KeyShortcut, LabelsListModifiersInAFixedOrderThenTheKey) {
  // The modifiers are listed in varying order, yet the label always reads Ctrl, Alt, Shift, Super.
  // Every case uses key code 0, so the key part of the label must come from the key text and not
  // from the code.
  struct {
    M modifiers;
    std::string key, label;
  } cases[] = {
      {{M::control, M::option}, "M", "Ctrl+Alt+M"},
      {{M::command, M::shift, M::option, M::control}, "P", "Ctrl+Alt+Shift+Super+P"},
      {{M::command, M::shift}, "4", "Shift+Super+4"},
      {{M::option, M::command}, "Space", "Alt+Super+Space"},
      {{M::shift}, "F13", "Shift+F13"},
      {{}, "F5", "F5"},
      {M(16 | 8), "K", "Super+K"},  // bits we do not know are kept but not shown
  };
  for (const auto& c : cases) EXPECT_EQ((KeyShortcut{0, c.modifiers, c.key}.label()), c.label) << c.label;

  // The raw value 3 is control and option together. Comparing with literal numbers ties these
  // defaults to the stored form.
  EXPECT_EQ(KeyShortcut::quickSearch(), (KeyShortcut{46, M(3), "M"}));
  EXPECT_EQ(KeyShortcut::quickSearch().label(), "Ctrl+Alt+M");
  EXPECT_EQ(KeyShortcut::cleanKeyboard(), (KeyShortcut{40, M(3), "K"}));
  EXPECT_EQ(KeyShortcut::cleanKeyboard().label(), "Ctrl+Alt+K");
  // Keys stored with a symbol read by name.
  EXPECT_EQ((KeyShortcut{36, {M::control}, "\u21A9"}.label()), "Ctrl+Return");
}

TEST(KeyShortcut, ModifierSetOperations) {
  // Modifiers are bits, so set operations are bit operations: control and option make 3, and
  // adding shift, which is 4, makes 7.
  const M controlOption{M::control, M::option};
  EXPECT_EQ(controlOption.rawValue, 3);
  EXPECT_EQ(M{}.rawValue, 0);
  EXPECT_TRUE(M{}.isEmpty());
  EXPECT_EQ((controlOption | M::shift).rawValue, 7);
  EXPECT_EQ((controlOption & M{M::option, M::command}), M::option);
  // Option is in both sets and drops out; control and command, each in only one, remain.
  EXPECT_EQ((controlOption ^ M{M::option, M::command}), (M{M::control, M::command}));
  EXPECT_EQ(controlOption - M::control, M::option);
  EXPECT_TRUE(M::control.isSubset(controlOption));
  EXPECT_TRUE(controlOption.isSuperset(M::option));
  // contains() asks for all the given bits. Option is there but shift is not, so the answer is no.
  EXPECT_FALSE(controlOption.contains(M{M::option, M::shift}));
  EXPECT_TRUE(controlOption.isDisjoint(M{M::shift, M::command}));
  // Inserting a member twice and removing one that is not there both leave the set as it was.
  M m;
  m.insert(M::command);
  m.insert(M::command);
  m.remove(M::shift);
  EXPECT_EQ(m, M::command);
  EXPECT_EQ(std::hash<M>{}(controlOption), std::hash<M>{}(M{M::option, M::control}));
}

TEST(KeyShortcut, UsableShortcutsNeedControlOptionOrCommandOrAFunctionKey) {
  // Shift alone is not enough, since Shift-A is ordinary typing, while a function key needs no
  // modifier. Function keys are recognised by their macOS key codes: the key text is "x" in every
  // case and cannot help. The bit 16 is unknown, so it does not make Return usable.
  struct {
    std::int64_t keyCode;
    M modifiers;
    bool usable;
  } cases[] = {
      {0, {M::shift}, false},                                                          // Shift-A
      {0, {}, false},                                                                  // A alone
      {96, {}, true},                                                                  // F5
      {122, {}, true},                                                                 // F1
      {90, {}, true},                                                                  // F20
      {105, {M::shift}, true},                                                         // Shift-F13
      {49, {M::command}, true},                                                        // Command-Space
      {0, {M::control}, true},  {0, {M::option, M::shift}, true}, {36, M(16), false},  // an unknown bit is no modifier
  };
  for (const auto& c : cases)
    EXPECT_EQ((KeyShortcut{c.keyCode, c.modifiers, "x"}.isUsable()), c.usable)
        << c.keyCode << "/" << c.modifiers.rawValue;
}

TEST(KeyShortcut, ModifiersFromQuartzFlagsIgnoreOtherBits) {
  // In Quartz flags control is 0x40000 and option 0x80000, which add up to 0xC0000. Shift is
  // 0x20000 and command 0x100000, giving 0x1E0000 for all four.
  EXPECT_EQ(KeyShortcut::modifiersFromFlags(0xC0000), (M{M::control, M::option}));
  EXPECT_EQ(KeyShortcut::modifiersFromFlags(0x10000), M{});  // Caps Lock
  EXPECT_EQ(KeyShortcut::modifiersFromFlags(0x1E0000), (M{M::control, M::option, M::shift, M::command}));
  // Only 0x100000 is one of the four modifiers; the other bits must vanish, or a shortcut would
  // fail to match because of them.
  EXPECT_EQ(KeyShortcut::modifiersFromFlags(0x800000 | 0x200000 | 0x100 | 0x100000), M::command);
}

TEST(KeyShortcut, MatchesExactlyTheHeldModifiers) {
  // Flags are reduced to the four modifiers and then compared for equality. Caps Lock in 0xD0000
  // is dropped and does no harm, but an added Shift in 0xE0000 counts and prevents the match.
  const auto& s = KeyShortcut::quickSearch();
  EXPECT_TRUE(s.matches(46, 0xC0000));
  EXPECT_TRUE(s.matches(46, 0xD0000));   // Caps Lock on
  EXPECT_FALSE(s.matches(46, 0xE0000));  // Shift added
  EXPECT_FALSE(s.matches(46, 0x40000));  // Option missing
  EXPECT_FALSE(s.matches(40, 0xC0000));
}

TEST(KeyboardLock, ControlOptionKAlwaysUnlocksAndOtherwiseTheShortcutDecides) {
  // Uses three modifiers, which as flags are 0x40000 + 0x80000 + 0x100000 = 0x1C0000.
  const KeyShortcut commandL{37, {M::command, M::control, M::option}, "L"};
  // Control-Option-K, key code 40, unlocks with no shortcut set and also beside a different one,
  // so the user always has a known way out.
  EXPECT_TRUE(KeyboardLock::isUnlock(40, 0xC0000, std::nullopt));
  EXPECT_TRUE(KeyboardLock::isUnlock(40, 0xD0000, std::nullopt));  // Caps Lock does not matter
  EXPECT_TRUE(KeyboardLock::isUnlock(40, 0xC0000, commandL));
  // The built-in shortcut must match exactly too. With Command added it unlocks only if the user's
  // own shortcut is that very combination, as two lines further down.
  EXPECT_FALSE(KeyboardLock::isUnlock(40, 0x1C0000, std::nullopt));  // Command added
  EXPECT_FALSE(KeyboardLock::isUnlock(40, 0x1C0000, KeyShortcut::quickSearch()));
  EXPECT_TRUE(KeyboardLock::isUnlock(40, 0x1C0000, KeyShortcut{40, {M::control, M::option, M::command}, "K"}));
  EXPECT_FALSE(KeyboardLock::isUnlock(46, 0xC0000, std::nullopt));
  EXPECT_TRUE(KeyboardLock::isUnlock(46, 0xC0000, KeyShortcut::quickSearch()));
  EXPECT_TRUE(KeyboardLock::isUnlock(37, 0x1C0000, commandL));
  EXPECT_FALSE(KeyboardLock::isUnlock(37, 0x1E0000, commandL));
}

TEST(KeyboardLock, RemainingTimeCountsDownFromFiveMinutes) {
  // The result is 300 seconds less the time passed, so 120.5 seconds leave 179.5. It never goes
  // below 0, but it has no upper limit: a start 60 seconds ahead gives 360.
  const Date start = dateFromReference(800'000'000);
  auto after = [&](double s) { return KeyboardLock::remaining(start, dateFromReference(800'000'000 + s)); };
  EXPECT_EQ(after(0), 300);
  EXPECT_EQ(after(120.5), 179.5);
  EXPECT_EQ(after(300), 0);
  EXPECT_EQ(after(86'400), 0);
  EXPECT_EQ(after(-60), 360);  // a start in the future
  // An invalid start counts as time run out. NaN passed through would never compare as zero or
  // less, and a caller waiting for that would wait for ever.
  EXPECT_EQ(KeyboardLock::remaining(dateFromReference(std::numeric_limits<double>::quiet_NaN()), start), 0);
  EXPECT_EQ(KeyboardLock::duration, std::chrono::seconds(300));
}

TEST(KeyShortcut, EncodesAsThreeKeysAndRejectsIncompleteObjects) {
  EXPECT_EQ(json::encodeText(KeyShortcut::quickSearch()), R"({"keyCode":46,"modifiers":3,"key":"M"})");
  // A modifier set is stored as its bare raw value: shift 4 and command 8 make 12.
  EXPECT_EQ(json::encodeText(M{M::command, M::shift}), "12");

  const KeyShortcut s{105, {M::shift}, "F13"};
  EXPECT_EQ(json::decodeText<KeyShortcut>(json::encodeText(s)), s);
  // Decoding goes by key name, so another order and an extra key do no harm.
  EXPECT_EQ(json::decodeText<KeyShortcut>(R"({"key":"K","modifiers":3,"keyCode":40,"extra":1})"),
            KeyShortcut::cleanKeyboard());

  // All three keys are required and no value is converted: the text "46" is not a number, and 46.5
  // is not cut to 46. Even an array with the right values in the right order is refused.
  for (const char* bad : {
           R"({"keyCode":46,"modifiers":3})",
           R"({"keyCode":46,"key":"M"})",
           R"({"modifiers":3,"key":"M"})",
           R"({"keyCode":"46","modifiers":3,"key":"M"})",
           R"({"keyCode":46,"modifiers":[1,2],"key":"M"})",
           R"({"keyCode":46,"modifiers":3,"key":null})",
           R"({"keyCode":46.5,"modifiers":3,"key":"M"})",
           R"([46,3,"M"])",
       })
    EXPECT_FALSE(json::decodeText<KeyShortcut>(bad)) << bad;

  // The first two are equal and must collapse into one entry, leaving 2.
  std::unordered_set<KeyShortcut> set{KeyShortcut::quickSearch(), KeyShortcut{46, M(3), "M"},
                                      KeyShortcut::cleanKeyboard()};
  EXPECT_EQ(set.size(), 2u);
  // The key text takes part in equality and is case-sensitive, even when code and modifiers agree.
  EXPECT_NE(KeyShortcut::quickSearch(), (KeyShortcut{46, M(3), "m"}));
}

}  // namespace key_shortcut_tests
}  // namespace ombrelith::core
