#pragma once

// Global keyboard shortcuts and the rules of the keyboard-cleaning lock.
//
// Shortcuts are stored as a preference, so their vocabulary is fixed: key
// codes are the virtual key codes of Apple keyboards (K is 40, M is 46, F5 is
// 96) and event flags are the Quartz flag bits (Shift 0x20000, Control
// 0x40000, Option 0x80000, Command 0x100000). Whoever registers the hot keys
// or watches key presses translates the desktop's own key events into these.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {

struct KeyShortcut {
  // A set of modifier keys held with the key, as bits.
  struct Modifiers {
    std::int64_t rawValue = 0;

    static const Modifiers control;  // 1
    static const Modifiers option;   // 2
    static const Modifiers shift;    // 4
    static const Modifiers command;  // 8

    constexpr Modifiers() = default;
    constexpr explicit Modifiers(std::int64_t raw) : rawValue(raw) {}
    // The union of the members listed; an empty list is the empty set.
    constexpr Modifiers(std::initializer_list<Modifiers> members) {
      for (auto m : members) rawValue |= m.rawValue;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(Modifiers other) const { return (rawValue & other.rawValue) == other.rawValue; }
    constexpr bool isSubset(Modifiers of) const { return of.contains(*this); }
    constexpr bool isSuperset(Modifiers of) const { return contains(of); }
    constexpr bool isDisjoint(Modifiers with) const { return (rawValue & with.rawValue) == 0; }
    constexpr void insert(Modifiers other) { rawValue |= other.rawValue; }
    constexpr void remove(Modifiers other) { rawValue &= ~other.rawValue; }

    friend constexpr Modifiers operator|(Modifiers a, Modifiers b) { return Modifiers(a.rawValue | b.rawValue); }
    friend constexpr Modifiers operator&(Modifiers a, Modifiers b) { return Modifiers(a.rawValue & b.rawValue); }
    friend constexpr Modifiers operator^(Modifiers a, Modifiers b) { return Modifiers(a.rawValue ^ b.rawValue); }
    // Subtraction: the members of a that are not in b.
    friend constexpr Modifiers operator-(Modifiers a, Modifiers b) { return Modifiers(a.rawValue & ~b.rawValue); }
    friend constexpr bool operator==(Modifiers, Modifiers) = default;
  };

  std::int64_t keyCode = 0;  // the virtual key code, as key events report it
  Modifiers modifiers;
  std::string key;  // the key's label as shown ("M")

  // The two shortcuts offered by default: Control-Option-M opens quick search
  // and Control-Option-K starts the keyboard-cleaning lock.
  static const KeyShortcut& quickSearch();
  static const KeyShortcut& cleanKeyboard();

  // "⌃⌥⇧⌘" for the modifiers held, always in that order, then the key.
  std::string label() const;

  // Whether a recorded shortcut may be registered: it needs Control, Option or
  // Command (Shift alone does not do), unless the key is F1 to F20.
  bool isUsable() const;

  // The modifiers in Quartz event flags; every other flag bit (Caps Lock,
  // function key, numeric pad, device bits) is ignored.
  static Modifiers modifiersFromFlags(std::uint64_t cgFlags);

  // The key code is this one and exactly these modifiers are held.
  bool matches(std::int64_t eventKeyCode, std::uint64_t flags) const;

  friend bool operator==(const KeyShortcut&, const KeyShortcut&) = default;
};
OMBRELITH_RECORD(KeyShortcut::Modifiers, rawValue);
OMBRELITH_RECORD(KeyShortcut, keyCode, modifiers, key);

// JSON: {"keyCode":46,"modifiers":3,"key":"M"}; the modifiers alone are the
// bare integer of their bits.
OMBRELITH_JSON_CODING(KeyShortcut);
OMBRELITH_JSON_CODING(KeyShortcut::Modifiers);

inline constexpr KeyShortcut::Modifiers KeyShortcut::Modifiers::control(1);
inline constexpr KeyShortcut::Modifiers KeyShortcut::Modifiers::option(2);
inline constexpr KeyShortcut::Modifiers KeyShortcut::Modifiers::shift(4);
inline constexpr KeyShortcut::Modifiers KeyShortcut::Modifiers::command(8);

// The keyboard-cleaning lock swallows every key press for at most five
// minutes; Control-Option-K, or the user's own shortcut, ends it early.
struct KeyboardLock {
  static constexpr Duration duration = std::chrono::seconds(300);
  static constexpr std::int64_t keyCode = 40;  // K
  static constexpr std::uint64_t shift = 0x20000;
  static constexpr std::uint64_t control = 0x40000;
  static constexpr std::uint64_t option = 0x80000;
  static constexpr std::uint64_t command = 0x100000;

  // Whether a key press ends the lock: Control-Option-K always does (other
  // flag bits such as Caps Lock do not matter); otherwise only a press that
  // matches the user's shortcut, when one is given.
  static bool isUnlock(std::int64_t eventKeyCode, std::uint64_t flags, const std::optional<KeyShortcut>& shortcut);

  // Seconds left of a lock begun at `since`: the duration less the time gone
  // by, never below 0 (a start in the future gives more than the duration).
  static double remaining(Date since, Date now);
};

}  // namespace ombrelith::core
