#pragma once

// The Stay Awake menu items, as data first (what each line says and does,
// whether it is checked or can be chosen), then laid into a QMenu. The app's
// "Stay Awake" submenu and the tray window's cup button show the same items.

#include <optional>
#include <string>
#include <vector>

#include "UI/Shell/KeepAwakeModel.h"

class QMenu;

namespace ombrelith::ui {

enum class StayAwakeAction { turnOff, forOneHour, forTwoHours, forFourHours, untilSwitchedOff, keepDisplayOn };

struct StayAwakeMenuItem {
  enum class Kind { line, button, divider, toggle };
  Kind kind = Kind::button;
  std::string title;
  std::optional<StayAwakeAction> action;
  bool checked = false;
  bool enabled = true;
  friend bool operator==(const StayAwakeMenuItem&, const StayAwakeMenuItem&) = default;
};

// Top to bottom: the status header (while on: the status line and "Turn Off";
// after an automatic end: the reason), the four ways to start, and the
// display toggle.
std::vector<StayAwakeMenuItem> stayAwakeMenuItems(const KeepAwakeModel& model);

// What choosing an item does: the start items and "Turn Off" start the model
// (which clears the reason of an automatic end), the toggle flips the
// display choice.
void runStayAwakeAction(KeepAwakeModel& model, StayAwakeAction action);

// The cup button that opens the items.
struct StayAwakeButtonLook {
  std::string symbol;  // filled while on
  bool accented = false;
  std::string toolTip;
  std::string accessibleName;
  std::string accessibleValue;
  friend bool operator==(const StayAwakeButtonLook&, const StayAwakeButtonLook&) = default;
};
StayAwakeButtonLook stayAwakeButtonLook(const KeepAwakeModel& model);

// Replaces the menu's actions with the items and keeps them current: the menu
// is laid out again whenever the model changes, for as long as both live.
void fillStayAwakeMenu(QMenu& menu, KeepAwakeModel& model);

}  // namespace ombrelith::ui
