/*
 * Collects texts that describe the machine, its kernel, processor and firmware from files under
 * the sys and proc roots. Most come from firstLine, which takes one trimmed line; cpuInfoField
 * searches lines by key, and deviceTreeTexts splits a property that holds several texts. A file
 * that cannot be read gives an empty result, so callers cannot tell it from a blank value.
 */
#include "Platform/MachineIdentity.h"

#include <string_view>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/UnicodeText.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// Device-tree texts end in a zero byte.
constexpr std::string_view blanksAndZero{" \t\r\n\0", 5};

std::string firstLine(const std::filesystem::path& file) {
  auto text = core::readFile(file, 4096);
  if (!text) return {};
  std::string_view view = *text;
  // Without a newline the search gives npos and the whole text is kept.
  view = view.substr(0, view.find('\n'));
  return std::string(trimmed(view, blanksAndZero));
}

}  // namespace

std::string machineModel(const SystemRoots& roots) {
  // The DMI product name comes first; the device tree's model is read only when that is missing or
  // blank.
  if (auto product = firstLine(roots.sys / "class/dmi/id/product_name"); !product.empty()) return product;
  return firstLine(roots.sys / "firmware/devicetree/base/model");
}

std::string kernelRelease(const SystemRoots& roots) { return firstLine(roots.proc / "sys/kernel/osrelease"); }

std::string processorBrand(const SystemRoots& roots) { return cpuInfoField(roots, "model name"); }

std::string firmwareField(const SystemRoots& roots, std::string_view field) {
  // A field name is one path component of the table's folder, never a path.
  if (field.empty() || field.find('/') != std::string_view::npos || field == "." || field == "..") return {};
  return firstLine(roots.sys / "class/dmi/id" / field);
}

std::vector<std::string> deviceTreeTexts(const SystemRoots& roots, std::string_view property) {
  std::vector<std::string> texts;
  if (property.empty() || property.find('/') != std::string_view::npos || property == "." || property == "..")
    return texts;
  auto bytes = core::readFile(roots.sys / "firmware/devicetree/base" / property, 4096);
  if (!bytes) return texts;
  std::string_view rest = *bytes;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const std::string_view text = rest.substr(0, end);
    // For the bytes "a", zero, "b", zero this yields "a" and then "b"; a last text without its
    // zero is taken as well.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!text.empty() && core::unicode::isValidUTF8(text)) texts.emplace_back(text);
  }
  return texts;
}

std::string cpuInfoField(const SystemRoots& roots, std::string_view key) {
  // One block per logical processor; the first is enough.
  auto text = core::readFile(roots.proc / "cpuinfo", 1u << 20);
  if (!text) return {};
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    // Keys are padded with tabs before the colon, so they are trimmed before the comparison. Only
    // the first colon splits the line, and the value may contain more.
    if (trimmed(line.substr(0, colon)) == key) return std::string(trimmed(line.substr(colon + 1)));
  }
  return {};
}

}  // namespace ombrelith::platform
