#include "Platform/DrmGraphics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <unistd.h>

#include "Core/Files.h"

namespace ombrelith::platform {

namespace {

// The entries of a folder; none when it cannot be listed. Never throws, even
// when an entry vanishes while it is being listed (a process that exits).
std::vector<std::filesystem::path> entriesOf(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  while (!ec && it != end) {
    out.push_back(it->path());
    it.increment(ec);
  }
  return out;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

template <class T>
std::optional<T> number(std::string_view text) {
  text = trimmed(text);
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> fileText(const std::filesystem::path& file) {
  auto contents = core::readFile(file, 1u << 16);
  if (!contents) return std::nullopt;
  return std::string(trimmed(*contents));
}

template <class Visit>
void forEachLine(std::string_view text, Visit visit) {
  while (!text.empty()) {
    auto end = text.find('\n');
    visit(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
}

// cardN: the number, for ordering; connectors (card0-DP-1) and render nodes
// are not cards.
std::optional<unsigned> cardNumber(const std::string& name) {
  if (!name.starts_with("card")) return std::nullopt;
  return number<unsigned>(std::string_view(name).substr(4));
}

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
  std::vector<std::pair<unsigned, std::filesystem::path>> cards;
  for (const auto& entry : entriesOf(roots.sys / "class/drm")) {
    if (auto n = cardNumber(entry.filename().string())) cards.emplace_back(*n, entry);
  }
  std::sort(cards.begin(), cards.end());
  std::error_code ec;
  for (const auto& [n, card] : cards) {
    auto device = card / "device";
    if (!std::filesystem::exists(device / "gpu_busy_percent", ec)) continue;
    DrmCard found{.device = device, .model = fileText(device / "product_name"), .pciSlot = pciSlotOf(device)};
    if (found.model && found.model->empty()) found.model.reset();
    return found;
  }
  return std::nullopt;
}

std::optional<DrmStatistics> readDrmStatistics(const DrmCard& card) {
  auto busy = core::readFile(card.device / "gpu_busy_percent", 1u << 12);
  if (!busy) return std::nullopt;
  DrmStatistics statistics;
  if (auto percent = number<double>(*busy); percent && std::isfinite(*percent)) statistics.busyPercent = percent;
  for (const char* file : {"mem_info_vram_used", "mem_info_gtt_used"}) {
    auto text = core::readFile(card.device / file, 1u << 12);
    if (!text) continue;
    auto bytes = number<std::uint64_t>(*text);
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
      auto ns = number<std::uint64_t>(value.substr(0, value.size() - 3));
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
    auto pid = number<std::int32_t>(entry.filename().string());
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
