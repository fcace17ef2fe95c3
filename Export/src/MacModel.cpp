#include "Export/MacModel.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "Core/Foundation/Log.h"
#include "Platform/MachineIdentity.h"

namespace ombrelith::exporting {

namespace {

auto exportLog() { return core::logger("export", "export"); }

constexpr std::string_view macModelBlanks = " \t\r\n\v\f";

std::string_view macModelTrimmed(std::string_view text) {
  const auto first = text.find_first_not_of(macModelBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(macModelBlanks);
  return text.substr(first, last - first + 1);
}

bool macModelSameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// What firmware vendors leave in the product table when they fill nothing
// in: none of them names the machine.
bool macModelPlaceholder(std::string_view text) {
  static constexpr std::array<std::string_view, 12> placeholders{"To be filled by O.E.M.",
                                                                 "To Be Filled By O.E.M",
                                                                 "Default string",
                                                                 "System Product Name",
                                                                 "System Version",
                                                                 "None",
                                                                 "N/A",
                                                                 "Unknown",
                                                                 "O.E.M.",
                                                                 "OEM",
                                                                 "Type1ProductConfigId",
                                                                 "Type1Family"};
  // "Not Applicable", "Not Available" and the like.
  if (text.size() > 4 && macModelSameLetters(text.substr(0, 4), "Not ")) return true;
  return std::any_of(placeholders.begin(), placeholders.end(),
                     [&](std::string_view placeholder) { return macModelSameLetters(text, placeholder); });
}

}  // namespace

std::optional<std::string> MacModel::productName(std::string_view text) {
  const auto parenthesis = text.find('(');
  if (parenthesis != std::string_view::npos) text = text.substr(0, parenthesis);
  text = macModelTrimmed(text);
  if (text.empty() || macModelPlaceholder(text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> MacModel::familyName(std::string_view identifier) {
  static const std::array<std::pair<std::string_view, std::string_view>, 7> families{{
      {"MacBookPro", "MacBook Pro"},
      {"MacBookAir", "MacBook Air"},
      {"MacBook", "MacBook"},
      {"Macmini", "Mac mini"},
      {"MacPro", "Mac Pro"},
      {"iMac", "iMac"},
      {"iMacPro", "iMac Pro"},
  }};
  const auto end = identifier.find_first_of("0123456789,");
  const std::string_view family = identifier.substr(0, end);
  for (const auto& [key, name] : families)
    if (key == family) return std::string(name);
  return std::nullopt;
}

std::string MacModel::marketingName(const platform::SystemRoots& roots) {
  // The board's own product name: the device tree's model on boards that
  // have one, else the firmware table's product family (on an Intel Mac
  // "MacBook Pro", on other machines the vendor's series name).
  const auto tree = platform::deviceTreeTexts(roots, "model");
  const std::string product = !tree.empty() ? tree.front() : platform::firmwareField(roots, "product_family");
  if (auto name = productName(product)) return *name;

  // Then the model identifier ("MacBookPro15,1" on an Intel Mac) through the
  // family table.
  const std::string identifier = platform::firmwareField(roots, "product_name");
  if (!identifier.empty()) {
    if (auto name = familyName(identifier)) return *name;
  }
  exportLog()->info("No marketing name for this computer; using the fallback");
  return std::string(fallbackName);
}

std::string MacModel::chipName(const platform::SystemRoots& roots) {
  if (auto brand = platform::cpuInfoField(roots, "model name"); !brand.empty()) return brand;
  // Boards whose processor table names no model: the board's hardware line,
  // else the system-on-chip the device tree names after the board among its
  // compatibles ("raspberrypi,4-model-b", "brcm,bcm2711" gives "bcm2711").
  if (auto hardware = platform::cpuInfoField(roots, "Hardware"); !hardware.empty()) return hardware;
  const auto compatible = platform::deviceTreeTexts(roots, "compatible");
  if (compatible.size() > 1) {
    std::string_view soc = compatible[1];
    if (const auto comma = soc.find(','); comma != std::string_view::npos) soc = soc.substr(comma + 1);
    soc = macModelTrimmed(soc);
    if (!soc.empty()) return std::string(soc);
  }
  exportLog()->info("No chip name for this computer; using the fallback");
  return std::string(fallbackChip);
}

}  // namespace ombrelith::exporting
