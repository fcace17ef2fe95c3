#include "Core/Devices/ChargerCheck.h"

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"
#include "Core/Foundation/SystemName.h"

namespace ombrelith::core {

std::optional<ChargerCheck::Verdict> ChargerCheck::verdict(std::optional<double> charger,
                                                           std::optional<double> drawingNow,
                                                           std::optional<double> heldAt) {
  if (!charger || !(*charger > 0)) return std::nullopt;
  if (drawingNow && *drawingNow > *charger + shortMargin) return Short{*drawingNow, *charger};
  if (heldAt) return Holding{*heldAt, *charger};
  return KeepsUp{*charger, drawingNow};
}

std::string ChargerCheck::text(const Verdict& verdict, std::string_view locale) {
  const auto watts = [&](double w) { return Formatters::power(w * 1000, locale); };
  if (const auto* v = std::get_if<Short>(&verdict)) {
    // Translator comment: Charger check: the computer draws more than the charger gives
    return localized("Drawing %@ from a %@ charger: the battery covers the rest", watts(v->drawing), watts(v->charger));
  }
  if (const auto* v = std::get_if<Holding>(&verdict)) {
    // Translator comment: Charger check: plugged in, held short of full by a charge limit; the system's name
    return localized("On a %@ charger but not charging at %@: %@ is holding the battery there, usually to protect it",
                     watts(v->charger), Formatters::percent(v->percent, 0, locale), systemName());
  }
  const auto& v = std::get<KeepsUp>(verdict);
  if (!v.drawing) {
    // Translator comment: Charger check: the charger's rating
    return localized("On a %@ charger", watts(v.charger));
  }
  // Translator comment: Charger check: the charger gives more than the computer draws now
  return localized("This %@ charger covers the %@ this computer is drawing", watts(v.charger), watts(*v.drawing));
}

}  // namespace ombrelith::core
