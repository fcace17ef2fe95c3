#pragma once

// While something is rendered for export (an image, a report page), the
// figure-size preference is held at its base scale, and optionally the colour
// scheme at the one asked for; both return to what they were when the look
// goes, so the app's own views are back at the user's choices.

#include <optional>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class ExportLook {
 public:
  explicit ExportLook(std::optional<ColorScheme> scheme = std::nullopt);
  ~ExportLook();
  ExportLook(const ExportLook&) = delete;
  ExportLook& operator=(const ExportLook&) = delete;

 private:
  std::optional<double> scale_;
  std::optional<ColorScheme> scheme_;
  bool schemeSet_ = false;
};

}  // namespace ombrelith::ui
