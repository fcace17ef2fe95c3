/*
 * Holds the interface scale at 1.0, and the color scheme if one is given, while an ExportLook
 * lives, then puts the earlier values back.
 */
#include "UI/Shared/Reports/ExportLook.h"

#include "UI/Foundation/Customization.h"

namespace ombrelith::ui {

ExportLook::ExportLook(std::optional<ColorScheme> scheme) : scale_(Tokens::customization().scaleOverride()) {
  Tokens::customization().setScaleOverride(1.0);
  if (scheme) {
    scheme_ = colorSchemeOverride();
    schemeSet_ = true;
    overrideColorScheme(*scheme);
  }
}

ExportLook::~ExportLook() {
  Tokens::customization().setScaleOverride(scale_);
  if (schemeSet_) overrideColorScheme(scheme_);
}

}  // namespace ombrelith::ui
