/*
 * Reads an interface's state and counters from sysfs, its speed and duplex through the ethtool
 * ioctl, and a hardware model name from systemd's hardware database. The reads are independent of
 * each other, but the modalias stored by readInterfaceLink is the kind of key hardwareModelName
 * looks up. Both interface reads first check the name with isInterfaceName, because one makes it a
 * path component and the other copies it into a fixed-size field.
 */
#include "Platform/InterfaceLinks.h"

#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <systemd/sd-hwdb.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Core/Foundation/UniqueFd.h"
#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

std::optional<std::uint64_t> linkCounter(const std::filesystem::path& folder, const char* name) {
  auto text = readAttribute(folder / "statistics" / name, 64);
  return text ? parseNumber<std::uint64_t>(*text) : std::nullopt;
}

std::optional<std::int64_t> linkNumber(const std::filesystem::path& file) {
  auto text = readAttribute(file, 64);
  return text ? parseNumber<std::int64_t>(*text) : std::nullopt;
}

bool linkExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

}  // namespace

// IFNAMSIZ counts the closing zero, so with its value of 16 a name of 15 bytes passes and one of
// 16 does not. The explicit length 2 keeps the zero byte in the set of refused characters.
bool isInterfaceName(std::string_view name) {
  return !name.empty() && name.size() < IFNAMSIZ && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::optional<InterfaceLink> readInterfaceLink(std::string_view name, const SystemRoots& roots) {
  if (!isInterfaceName(name)) return std::nullopt;
  const auto folder = roots.sys / "class" / "net" / std::string(name);
  const auto mtu = linkNumber(folder / "mtu");
  const auto bytesIn = linkCounter(folder, "rx_bytes");
  const auto bytesOut = linkCounter(folder, "tx_bytes");
  // The MTU and both byte counters are required; without one of them there is no link at all. What
  // follows is optional or falls back to zero.
  if (!mtu || !bytesIn || !bytesOut) return std::nullopt;

  InterfaceLink link;
  link.mtu = *mtu;
  // The kernel may report -1 for an unknown speed, so zero and negative values leave the field
  // unset.
  if (auto speed = linkNumber(folder / "speed"); speed && *speed > 0)
    link.speedMbps = static_cast<std::uint64_t>(*speed);
  // An attribute that cannot be read, as carrier on an interface that is down, equals neither text
  // and leaves the field unset.
  if (auto carrier = readAttribute(folder / "carrier", 16); carrier == "1" || carrier == "0")
    link.carrier = *carrier == "1";
  if (auto duplex = readAttribute(folder / "duplex", 16); duplex == "full" || duplex == "half")
    link.fullDuplex = *duplex == "full";
  auto& c = link.counters;
  c.bytesIn = *bytesIn;
  c.bytesOut = *bytesOut;
  // From here a zero can also mean that the counter is missing or unreadable.
  c.packetsIn = linkCounter(folder, "rx_packets").value_or(0);
  c.packetsOut = linkCounter(folder, "tx_packets").value_or(0);
  c.errorsIn = linkCounter(folder, "rx_errors").value_or(0);
  c.errorsOut = linkCounter(folder, "tx_errors").value_or(0);
  c.dropsIn = linkCounter(folder, "rx_dropped").value_or(0);
  c.collisions = linkCounter(folder, "collisions").value_or(0);
  link.hasDevice = linkExists(folder / "device");
  link.isWireless = linkExists(folder / "wireless") || linkExists(folder / "phy80211");
  link.isBridge = linkExists(folder / "bridge");
  link.type = linkNumber(folder / "type").value_or(0);
  if (link.isBridge) {
    for (const auto& member : entriesOf(folder / "brif")) link.members.push_back(member.filename().native());
    // Sorting keeps the member list stable whatever order the folder gives.
    std::sort(link.members.begin(), link.members.end());
  }
  if (link.hasDevice) link.modalias = readAttribute(folder / "device" / "modalias", 512);
  return link;
}

std::optional<EthtoolLink> readEthtoolLink(const std::string& name) {
  if (!isInterfaceName(name)) return std::nullopt;
  // The socket only carries the ioctl and is neither bound nor connected.
  core::UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::nullopt;

  // The request ends in three link-mode masks whose size the kernel names
  // in its answer to a first request that offers none (a negative count).
  struct alignas(ethtool_link_settings) Request {
    // The word count is a signed byte, so 127 words for each of the three masks is the most the
    // kernel can ask for. The alignment allows the bytes to be used as the settings struct.
    std::array<std::byte, sizeof(ethtool_link_settings) + 3 * 127 * sizeof(std::uint32_t)> bytes{};
  };
  auto request = std::make_unique<Request>();
  auto* settings = reinterpret_cast<ethtool_link_settings*>(request->bytes.data());
  ifreq ifr{};
  // The name check leaves room for the closing zero, which the zeroed ifreq already holds.
  std::memcpy(ifr.ifr_name, name.data(), name.size());
  ifr.ifr_data = reinterpret_cast<char*>(settings);
  settings->cmd = ETHTOOL_GLINKSETTINGS;
  if (::ioctl(socket.get(), SIOCETHTOOL, &ifr) != 0) return std::nullopt;
  // An answer of -4 asks for masks of 4 words each; zero or a positive count is not the expected
  // reply to the first request.
  const int words = -settings->link_mode_masks_nwords;
  if (words <= 0) return std::nullopt;
  // Clearing the buffer also wipes the command, so it is set again. The settings pointer and
  // ifr_data still point into the same buffer.
  request->bytes.fill(std::byte{0});
  settings->cmd = ETHTOOL_GLINKSETTINGS;
  settings->link_mode_masks_nwords = static_cast<std::int8_t>(words);
  if (::ioctl(socket.get(), SIOCETHTOOL, &ifr) != 0) return std::nullopt;

  EthtoolLink link;
  const std::uint32_t speed = settings->speed;
  if (speed != 0 && speed != static_cast<std::uint32_t>(SPEED_UNKNOWN)) link.speedMbps = speed;
  // Any other duplex value leaves the field unset rather than false.
  if (settings->duplex == DUPLEX_FULL) link.fullDuplex = true;
  if (settings->duplex == DUPLEX_HALF) link.fullDuplex = false;
  return link;
}

std::optional<std::string> hardwareModelName(const std::string& modalias) {
  if (modalias.empty()) return std::nullopt;
  sd_hwdb* raw = nullptr;
  if (sd_hwdb_new(&raw) < 0) return std::nullopt;
  std::unique_ptr<sd_hwdb, decltype(&sd_hwdb_unref)> hwdb(raw, sd_hwdb_unref);
  const char* value = nullptr;
  if (sd_hwdb_get(hwdb.get(), modalias.c_str(), "ID_MODEL_FROM_DATABASE", &value) < 0 || !value || !*value)
    return std::nullopt;
  // The text belongs to the database handle, so it is copied before the handle is released.
  return std::string(value);
}

}  // namespace ombrelith::platform
