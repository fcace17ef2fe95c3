/*
 * Holds the table of widget kinds, with their ids, texts and the families each comes in, and the
 * conversions between families, names, titles and sizes. Lookups by kind or id walk the one table,
 * so an entry added there is found by both. The family functions each have their own switch or
 * list, so a new family has to be added to them one by one.
 */
#include "OmbrelithWidgets/WidgetKinds.h"

#include "OmbrelithWidgets/WidgetTexts.h"
#include "Readouts/ControlLink.h"
#include "Readouts/WidgetSnapshot.h"

namespace ombrelith::widgets {

const std::vector<KindInfo>& widgetKinds() {
  using readouts::WidgetSnapshot;
  namespace link = readouts::ControlLink;
  // Built on the first call and kept until the program ends, so references into it stay valid. The
  // texts are kept as widgetText returned them then.
  static const std::vector<KindInfo> kinds{
      {WidgetKind::system,
       WidgetSnapshot::widgetKind,
       widgetText("Ombrelith"),
       widgetText("CPU, memory, and battery, with the apps using the most."),
       {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large}},
      {WidgetKind::today,
       WidgetSnapshot::todayWidgetKind,
       widgetText("Today so far"),
       widgetText("Your day on one line: busy stretches, slowdowns, agents, charging and alerts."),
       {WidgetFamily::medium}},
      {WidgetKind::stayAwake,
       link::stayAwakeWidgetKind,
       widgetText("Stay Awake"),
       widgetText("Keep your computer awake from the desktop. It still lets go on a low battery or when hot."),
       {WidgetFamily::small}},
      {WidgetKind::cleanKeyboardControl,
       link::cleanKeyboardKind,
       widgetText("Clean Keyboard"),
       widgetText("Locks every key while you wipe the keyboard. Ctrl+Alt+K, Unlock or five minutes ends it."),
       {WidgetFamily::control}},
      {WidgetKind::stayAwakeControl,
       link::stayAwakeKind,
       widgetText("Stay Awake"),
       widgetText("Keeps your computer from sleeping until you switch it off. It still lets go on a low battery or "
                  "when hot."),
       {WidgetFamily::control}},
  };
  return kinds;
}

const KindInfo& kindInfo(WidgetKind kind) {
  for (const auto& info : widgetKinds())
    if (info.kind == kind) return info;
  // A kind without an entry gets the first one, the system widget, so the table's order matters
  // and it must not be empty.
  return widgetKinds().front();
}

// Ids must match exactly; an unknown one gives no kind, unlike the fallback in kindInfo().
std::optional<WidgetKind> kindFromID(std::string_view id) {
  for (const auto& info : widgetKinds())
    if (info.id == id) return info.kind;
  return std::nullopt;
}

std::string_view familyName(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::small:
      return "small";
    case WidgetFamily::medium:
      return "medium";
    case WidgetFamily::large:
      return "large";
    case WidgetFamily::control:
      return "control";
  }
  return "small";
}

std::optional<WidgetFamily> familyFromName(std::string_view name) {
  // Reverses familyName() by trying each listed family, so the two cannot disagree on spelling. A
  // family left out of this list would not be recognised.
  for (const auto family : {WidgetFamily::small, WidgetFamily::medium, WidgetFamily::large, WidgetFamily::control})
    if (familyName(family) == name) return family;
  return std::nullopt;
}

std::string familyTitle(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::small:
      return widgetText("Small");
    case WidgetFamily::medium:
      return widgetText("Medium");
    case WidgetFamily::large:
      return widgetText("Large");
    case WidgetFamily::control:
      return widgetText("Control");
  }
  // A value outside the enum gets an empty title, while familyName() and familySize() treat it as
  // small.
  return {};
}

QSizeF familySize(WidgetFamily family) {
  switch (family) {
    case WidgetFamily::small:
      return {170, 170};
    case WidgetFamily::medium:
      return {364, 170};
    case WidgetFamily::large:
      return {364, 382};
    case WidgetFamily::control:
      return {200, 64};
  }
  return {170, 170};
}

}  // namespace ombrelith::widgets
