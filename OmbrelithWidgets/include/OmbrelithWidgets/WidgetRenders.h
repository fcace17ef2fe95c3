#pragma once

// Every look of every widget and control, and the gallery window, drawn
// offscreen in light and dark for a person to look at: from the sample
// snapshot and the fixture files of the tests.

#include <filesystem>
#include <string>
#include <vector>

#include "OmbrelithWidgets/WidgetFace.h"

namespace ombrelith::widgets {

struct WidgetLook {
  std::string state;  // "system-medium", "today-busy"...
  FaceState face;
};

// The looks over the fixture folder's "snapshot-busy.json" and
// "snapshot-quiet.json", with the figures dated at `now`.
std::vector<WidgetLook> widgetLooks(const std::filesystem::path& fixtures, core::Date now);

// The calendar the renders use (UTC, so that the fixture's day is whole).
const core::LocalCalendar& renderCalendar();

// Draws every look and the gallery window, light and dark, at twice the
// size, into the folder with a contact sheet (index.html). Returns the
// files that could not be written or came out blank.
std::vector<std::string> writeWidgetGallery(const std::filesystem::path& folder, const std::filesystem::path& fixtures);

}  // namespace ombrelith::widgets
