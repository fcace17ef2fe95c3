/*
 * Turns key events into yes-or-no answers about shortcuts and about ending a keyboard lock. Event
 * flags are first reduced to a set of four modifiers, and both that set and the key code must
 * equal the stored ones. The lock's test tries its built-in combination first, then hands over to
 * the optional shortcut's own match. Shortcuts can also be shown as text, checked for usability
 * and coded as JSON, with the modifiers written as one raw number.
 */
#include "Core/Records/KeyShortcut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {

namespace {

using M = KeyShortcut::Modifiers;

// Virtual key codes of F1 to F20, in order.
constexpr std::array<std::int64_t, 20> functionKeyCodes{122, 120, 99,  118, 96,  97,  98, 100, 101, 109,
                                                        103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

// Masks an event's flags down to these four bits, so that any other bit that is set cannot spoil
// the equality test in isUnlock.
constexpr std::uint64_t modifierFlags =
    KeyboardLock::shift | KeyboardLock::control | KeyboardLock::option | KeyboardLock::command;

}  // namespace

const KeyShortcut& KeyShortcut::quickSearch() {
  static const KeyShortcut shortcut{46, {M::control, M::option}, "M"};
  return shortcut;
}

const KeyShortcut& KeyShortcut::cleanKeyboard() {
  static const KeyShortcut shortcut{40, {M::control, M::option}, "K"};
  return shortcut;
}

std::string KeyShortcut::label() const {
  // The desktop's notation: the modifiers by name, joined by "+". The
  // command modifier is the Super key here.
  std::string out;
  if (modifiers.contains(M::control)) out += "Ctrl+";
  if (modifiers.contains(M::option)) out += "Alt+";
  if (modifiers.contains(M::shift)) out += "Shift+";
  if (modifiers.contains(M::command)) out += "Super+";
  // Keys stored with a symbol for their label are shown by name.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> named{{{"\u21A9", "Return"},
                                                                                       {"\u21E5", "Tab"},
                                                                                       {"\u2190", "Left"},
                                                                                       {"\u2192", "Right"},
                                                                                       {"\u2193", "Down"},
                                                                                       {"\u2191", "Up"}}};
  for (const auto& [symbol, name] : named)
    if (key == symbol) return out + std::string(name);
  return out + key;
}

// Shift alone is not enough, since Shift with a letter is ordinary typing: Shift with M fails,
// while code 96 (F5) passes with no modifier.
bool KeyShortcut::isUsable() const {
  if (!modifiers.isDisjoint({M::control, M::option, M::command})) return true;
  return std::ranges::find(functionKeyCodes, keyCode) != functionKeyCodes.end();
}

KeyShortcut::Modifiers KeyShortcut::modifiersFromFlags(std::uint64_t cgFlags) {
  Modifiers m;
  if (cgFlags & KeyboardLock::control) m.insert(M::control);
  if (cgFlags & KeyboardLock::option) m.insert(M::option);
  if (cgFlags & KeyboardLock::shift) m.insert(M::shift);
  if (cgFlags & KeyboardLock::command) m.insert(M::command);
  return m;
}

// The modifiers must be equal, not merely included: with Control and Option stored, an event that
// adds Shift does not match.
bool KeyShortcut::matches(std::int64_t eventKeyCode, std::uint64_t flags) const {
  return eventKeyCode == keyCode && modifiersFromFlags(flags) == modifiers;
}

bool KeyboardLock::isUnlock(std::int64_t eventKeyCode, std::uint64_t flags,
                            const std::optional<KeyShortcut>& shortcut) {
  // Holds even when no shortcut is set; with one, either combination unlocks.
  if (eventKeyCode == keyCode && (flags & modifierFlags) == (control | option)) return true;
  return shortcut && shortcut->matches(eventKeyCode, flags);
}

// Ten seconds after `since`, the result is the duration less 10; once the duration has passed it
// stays at 0.
double KeyboardLock::remaining(Date since, Date now) {
  const double left = toSeconds(duration) - (referenceSeconds(now) - referenceSeconds(since));
  return left > 0 ? left : 0;  // a not-a-number difference fails the test too
}

void toJSON(json::Value& out, const KeyShortcut::Modifiers& value, json::Encoder&) { out = value.rawValue; }

// When decoding yields no number, the value keeps what it held before.
void fromJSON(const json::Value& in, KeyShortcut::Modifiers& value, json::Decoder& decoder) {
  if (auto raw = json::decodeSigned(in, std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max(), decoder))
    value = KeyShortcut::Modifiers(*raw);
}

OMBRELITH_JSON_FIELDS(KeyShortcut);

}  // namespace ombrelith::core
