#include "Platform/DrmGraphics.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <unistd.h>

#include "Core/Foundation/Files.h"
#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

std::optional<std::string> pciSlotOf(const std::filesystem::path& device) {
  if (auto uevent = core::readFile(device / "uevent", 1u << 16)) {
    std::optional<std::string> slot;
    forEachLine(*uevent, [&](std::string_view line) {
      if (line.starts_with("PCI_SLOT_NAME=")) slot = std::string(trimmed(line.substr(14)));
    });
    if (slot && !slot->empty()) return slot;
  }
  std::error_code ec;
  auto target = std::filesystem::canonical(device, ec);
  if (ec) return std::nullopt;
  return target.filename().string();
}

}  // namespace

std::optional<DrmCard> findBusyPercentCard(const SystemRoots& roots) {
  // cardN by number; connectors (card0-DP-1) and render nodes are not cards.
  std::error_code ec;
  for (const auto& [n, card] : numberedEntries(roots.sys / "class/drm", "card")) {
    auto device = card / "device";
    if (!std::filesystem::exists(device / "gpu_busy_percent", ec)) continue;
    return DrmCard{
        .device = device, .model = readAttribute(device / "product_name", 1u << 16), .pciSlot = pciSlotOf(device)};
  }
  return std::nullopt;
}

std::optional<DrmStatistics> readDrmStatistics(const DrmCard& card) {
  auto busy = readTrimmedText(card.device / "gpu_busy_percent");
  if (!busy) return std::nullopt;
  DrmStatistics statistics;
  if (auto percent = parseNumber<double>(*busy); percent && std::isfinite(*percent)) statistics.busyPercent = percent;
  for (const char* file : {"mem_info_vram_used", "mem_info_gtt_used"}) {
    auto text = readTrimmedText(card.device / file);
    if (!text) continue;
    auto bytes = parseNumber<std::uint64_t>(*text);
    if (!bytes) continue;
    statistics.memoryInUse = statistics.memoryInUse.value_or(0) + *bytes;
  }
  return statistics;
}

std::optional<DrmClient> parseDrmFdinfo(std::int32_t pid, std::string_view fdinfo) {
  DrmClient client{.pid = pid};
  bool isClient = false;
  forEachLine(fdinfo, [&](std::string_view line) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto key = line.substr(0, colon);
    auto value = trimmed(line.substr(colon + 1));
    if (key == "drm-client-id") {
      client.clientID = std::string(value);
      isClient = !value.empty();
    } else if (key == "drm-pdev") {
      client.pciSlot = std::string(value);
    } else if (key.starts_with("drm-engine-") && !key.starts_with("drm-engine-capacity-")) {
      if (!value.ends_with(" ns")) return;
      auto ns = parseNumber<std::uint64_t>(trimmed(value.substr(0, value.size() - 3)));
      if (!ns) return;
      client.engineNanoseconds[std::string(key.substr(11))] = *ns;
    }
  });
  if (!isClient) return std::nullopt;
  return client;
}

std::vector<DrmClient> readDrmClients(const SystemRoots& roots) {
  std::vector<std::pair<std::int32_t, std::filesystem::path>> processes;
  for (const auto& entry : entriesOf(roots.proc)) {
    auto pid = parseNumber<std::int32_t>(entry.filename().native());
    if (pid && *pid > 0) processes.emplace_back(*pid, entry);
  }
  std::sort(processes.begin(), processes.end());

  std::vector<DrmClient> clients;
  for (const auto& [pid, folder] : processes) {
    for (const auto& fd : entriesOf(folder / "fd")) {
      // Only descriptors open on a DRM device node are worth reading.
      char target[256];
      auto n = ::readlink(fd.c_str(), target, sizeof target - 1);
      if (n <= 0 || !std::string_view(target, static_cast<std::size_t>(n)).starts_with("/dev/dri/")) continue;
      auto info = core::readFile(folder / "fdinfo" / fd.filename(), 1u << 16);
      if (!info) continue;
      if (auto client = parseDrmFdinfo(pid, *info)) clients.push_back(std::move(*client));
    }
  }
  return clients;
}

}  // namespace ombrelith::platform
