/*
 * Turns Qt key events' values into the terms a stored shortcut uses: a virtual key code, a
 * modifier set and a text to show. virtualKeyCode and shortcutModifiers take the raw Qt values,
 * while shortcutKeyText takes the resulting code together with the Qt key it came from. The
 * functions keep no state and work from two constant tables, scanned from the front.
 */
#include "UI/Shared/Shortcuts/KeyCodes.h"

#include <QChar>
#include <QString>
#include <array>
#include <utility>

namespace ombrelith::ui {

namespace {

// The declared size has to equal the number of entries. A shorter list would be padded with {0,
// 0}, and Qt key 0 would then come out as code 0, which belongs to A. Arrow keys are absent
// because virtualKeyCode handles them first.
constexpr std::array<std::pair<int, int>, 74> qtToVirtualKey{{
    {Qt::Key_A, 0},           {Qt::Key_S, 1},        {Qt::Key_D, 2},
    {Qt::Key_F, 3},           {Qt::Key_H, 4},        {Qt::Key_G, 5},
    {Qt::Key_Z, 6},           {Qt::Key_X, 7},        {Qt::Key_C, 8},
    {Qt::Key_V, 9},           {Qt::Key_B, 11},       {Qt::Key_Q, 12},
    {Qt::Key_W, 13},          {Qt::Key_E, 14},       {Qt::Key_R, 15},
    {Qt::Key_Y, 16},          {Qt::Key_T, 17},       {Qt::Key_1, 18},
    {Qt::Key_2, 19},          {Qt::Key_3, 20},       {Qt::Key_4, 21},
    {Qt::Key_6, 22},          {Qt::Key_5, 23},       {Qt::Key_Equal, 24},
    {Qt::Key_9, 25},          {Qt::Key_7, 26},       {Qt::Key_Minus, 27},
    {Qt::Key_8, 28},          {Qt::Key_0, 29},       {Qt::Key_BracketRight, 30},
    {Qt::Key_O, 31},          {Qt::Key_U, 32},       {Qt::Key_BracketLeft, 33},
    {Qt::Key_I, 34},          {Qt::Key_P, 35},       {Qt::Key_Return, 36},
    {Qt::Key_Enter, 36},      {Qt::Key_L, 37},       {Qt::Key_J, 38},
    {Qt::Key_Apostrophe, 39}, {Qt::Key_K, 40},       {Qt::Key_Semicolon, 41},
    {Qt::Key_Backslash, 42},  {Qt::Key_Comma, 43},   {Qt::Key_Slash, 44},
    {Qt::Key_N, 45},          {Qt::Key_M, 46},       {Qt::Key_Period, 47},
    {Qt::Key_Tab, 48},        {Qt::Key_Space, 49},   {Qt::Key_QuoteLeft, 50},
    {Qt::Key_Backspace, 51},  {Qt::Key_Escape, 53},  {Qt::Key_F17, 64},
    {Qt::Key_F18, 79},        {Qt::Key_F19, 80},     {Qt::Key_F20, 90},
    {Qt::Key_F5, 96},         {Qt::Key_F6, 97},      {Qt::Key_F7, 98},
    {Qt::Key_F3, 99},         {Qt::Key_F8, 100},     {Qt::Key_F9, 101},
    {Qt::Key_F11, 103},       {Qt::Key_F13, 105},    {Qt::Key_F16, 106},
    {Qt::Key_F14, 107},       {Qt::Key_F10, 109},    {Qt::Key_F12, 111},
    {Qt::Key_F15, 113},       {Qt::Key_Delete, 117}, {Qt::Key_F4, 118},
    {Qt::Key_F2, 120},        {Qt::Key_F1, 122},
}};

// Keyed by virtual code, so Return and Enter, which share 36, both show "↩". Here too the size
// must match: a padded entry {0, ""} would catch code 0 and leave A without a text.
constexpr std::array<std::pair<int, std::string_view>, 19> namedKeyTexts{{
    {49, "Space"}, {36, "↩"},   {48, "⇥"},    {123, "←"},   {124, "→"},   {125, "↓"}, {126, "↑"},
    {122, "F1"},   {120, "F2"}, {99, "F3"},   {118, "F4"},  {96, "F5"},   {97, "F6"}, {98, "F7"},
    {100, "F8"},   {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
}};

}  // namespace

// Gives nullopt, not 0, for a key without a code, since 0 is a real code.
std::optional<int> virtualKeyCode(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Left:
      return 123;
    case Qt::Key_Right:
      return 124;
    case Qt::Key_Down:
      return 125;
    case Qt::Key_Up:
      return 126;
    default:
      break;
  }
  for (auto [qt, code] : qtToVirtualKey)
    if (qt == qtKey) return code;
  return std::nullopt;
}

// Each flag is tested on its own, so Ctrl+Shift gives {control, shift}; other Qt flags, such as
// the keypad one, are dropped.
core::KeyShortcut::Modifiers shortcutModifiers(int qtModifiers) {
  using M = core::KeyShortcut::Modifiers;
  M modifiers;
  if (qtModifiers & Qt::ControlModifier) modifiers.insert(M::control);
  if (qtModifiers & Qt::AltModifier) modifiers.insert(M::option);
  if (qtModifiers & Qt::ShiftModifier) modifiers.insert(M::shift);
  if (qtModifiers & Qt::MetaModifier) modifiers.insert(M::command);
  return modifiers;
}

// The code decides first, then the Qt key. A caller without a code passes -1, which matches no
// named entry. For F13 the sum is Key_F13 - Key_F1 + 1 = 13, which works because Qt numbers its
// function keys consecutively.
std::string shortcutKeyText(int virtualCode, int qtKey) {
  for (auto [code, text] : namedKeyTexts)
    if (code == virtualCode) return std::string(text);
  // F13 to F20 have no character to show: their names read better than "?".
  if (qtKey >= Qt::Key_F13 && qtKey <= Qt::Key_F20) return "F" + std::to_string(qtKey - Qt::Key_F1 + 1);
  // Qt keys of printable characters are their (upper-case) code points.
  if (qtKey >= 0x21 && qtKey <= 0x7e) return QString(QChar(qtKey)).toUpper().toStdString();
  // The gap from 0x7f to 0x9f holds control characters, which end up as "?".
  if (qtKey >= 0xa0 && qtKey <= 0xff) return QString(QChar(qtKey)).toUpper().toStdString();
  return "?";
}

}  // namespace ombrelith::ui
