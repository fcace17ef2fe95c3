#include "Platform/MachineIdentity.h"

#include <string_view>

#include "Core/Foundation/Files.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// Device-tree texts end in a zero byte.
constexpr std::string_view blanksAndZero{" \t\r\n\0", 5};

std::string firstLine(const std::filesystem::path& file) {
  auto text = core::readFile(file, 4096);
  if (!text) return {};
  std::string_view view = *text;
  view = view.substr(0, view.find('\n'));
  return std::string(trimmed(view, blanksAndZero));
}

}  // namespace

std::string machineModel(const SystemRoots& roots) {
  if (auto product = firstLine(roots.sys / "class/dmi/id/product_name"); !product.empty()) return product;
  return firstLine(roots.sys / "firmware/devicetree/base/model");
}

std::string kernelRelease(const SystemRoots& roots) { return firstLine(roots.proc / "sys/kernel/osrelease"); }

std::string processorBrand(const SystemRoots& roots) {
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
    if (trimmed(line.substr(0, colon)) == "model name") return std::string(trimmed(line.substr(colon + 1)));
  }
  return {};
}

}  // namespace ombrelith::platform
