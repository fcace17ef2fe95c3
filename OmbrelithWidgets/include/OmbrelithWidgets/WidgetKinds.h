#pragma once

// Everything this program offers, in the order the gallery lists it: the
// system, today and stay-awake widgets and the two controls (a switch and a
// button at control size), each with its kind text, gallery name and
// description, families and the size of each family on the desktop.

#include <QSizeF>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrelith::widgets {

enum class WidgetKind { system, today, stayAwake, cleanKeyboardControl, stayAwakeControl };
enum class WidgetFamily { small, medium, large, control };

struct KindInfo {
  WidgetKind kind;
  std::string_view id;  // the kind text ("app.ombrelith.widget.system")
  std::string displayName;
  std::string description;
  std::vector<WidgetFamily> families;
};

// The bundle, in order.
const std::vector<KindInfo>& widgetKinds();
const KindInfo& kindInfo(WidgetKind kind);
std::optional<WidgetKind> kindFromID(std::string_view id);

std::string_view familyName(WidgetFamily family);  // "small", "medium", "large", "control"
std::optional<WidgetFamily> familyFromName(std::string_view name);
std::string familyTitle(WidgetFamily family);  // "Small", "Medium", "Large", "Control"
// A family's size on the desktop, in device-independent pixels.
QSizeF familySize(WidgetFamily family);

}  // namespace ombrelith::widgets
