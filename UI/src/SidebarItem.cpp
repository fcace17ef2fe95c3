/*
 * Gives each sidebar page its display title, passed through uiText.
 */
#include "UI/SidebarItem.h"

#include <vector>

#include "Texts.h"

namespace ombrelith::ui {

const std::string& title(SidebarItem item) {
  // Looked up once per run for all pages and kept.
  static const std::vector<std::string> titles = [] {
    // The enum's value is the index into this list, so names must stand in the enum's order and a
    // new page needs its entry here.
    static constexpr std::array<std::string_view, 17> english{
        "Overview", "Checkup", "CPU",     "GPU",      "Memory", "Disk",    "Network", "Battery", "Projects",
        "Agents",   "Storage", "Startup", "Security", "Volume", "Devices", "Alerts",  "History"};
    std::vector<std::string> out;
    for (auto text : english) out.push_back(uiText(text));
    return out;
  }();
  return titles[static_cast<std::size_t>(item)];
}

}  // namespace ombrelith::ui
