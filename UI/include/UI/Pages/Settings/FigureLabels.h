#pragma once

// The row texts of the General pane's unit and figure pickers: a short name
// and, for every concrete choice, an example figure made by the shared
// formatters from fixed values, so the user sees what a choice looks like
// before picking it. "Automatic" rows carry no example.

#include <string>
#include <string_view>

#include "Core/Foundation/Formatters.h"
#include "UI/Foundation/FigureChoices.h"

namespace ombrelith::ui {

// `locale` empty means the current locale; the example figures are formatted
// in it each time a label is read, except the battery time left, which is
// formatted once per run and kept.
std::string settingsLabel(core::TemperatureUnit unit, std::string_view locale = {});
std::string settingsLabel(MemoryFigure figure, std::string_view locale = {});
std::string settingsLabel(NetworkFigure figure, std::string_view locale = {});
std::string settingsLabel(DiskFigure figure, std::string_view locale = {});
std::string settingsLabel(BatteryFigure figure, std::string_view locale = {});
std::string settingsLabel(TemperatureFigure figure, std::string_view locale = {});

}  // namespace ombrelith::ui
