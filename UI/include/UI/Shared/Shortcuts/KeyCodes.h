#pragma once

// Stored shortcuts name keys by the virtual key codes of Apple keyboards (K is
// 40, F5 is 96) and modifiers by the stored bits; this table turns the
// desktop's key events into that vocabulary.

#include <optional>
#include <string>

#include "Core/Records/KeyShortcut.h"

namespace ombrelith::ui {

// The stored key code of a Qt key; none for keys the table does not know.
std::optional<int> virtualKeyCode(int qtKey);

// Control, Alt (Option), Shift and Meta (Command); every other flag is
// ignored.
core::KeyShortcut::Modifiers shortcutModifiers(int qtModifiers);

// The key's text as stored: the named keys' symbols ("Space", "↩", "F5"),
// else the key's character in upper case, else "?".
std::string shortcutKeyText(int virtualCode, int qtKey);

}  // namespace ombrelith::ui
