/*
 * Turns lsblk's JSON for one device into a DiskInfo. The arguments ask for the inverse tree, in
 * which the device comes first and its children lead down to the disk that carries it. The parser
 * takes the volume's facts from the top entry and gathers the hardware's facts on the way down.
 * The column list and the keys read must be kept in step, because a missing column reads as an
 * unknown fact and not as an error.
 */
#include "Platform/BlockDeviceFacts.h"

#include <algorithm>

#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::platform {

namespace {

using BlockJson = core::json::Value;

// Absent for a missing key, a JSON null, a value that is not text and a text of blanks alone, so
// callers have one case for "unknown".
std::optional<std::string> blockText(const BlockJson& device, const char* key) {
  const auto found = device.find(key);
  if (found == device.end() || !found->is_string()) return std::nullopt;
  auto text = found->get<std::string>();
  // lsblk pads some models with spaces.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  return text;
}

// lsblk writes flags as JSON Booleans, and older versions as "0"/"1" texts.
bool blockFlag(const BlockJson& device, const char* key) {
  const auto found = device.find(key);
  if (found == device.end()) return false;
  if (found->is_boolean()) return found->get<bool>();
  if (found->is_string()) return found->get<std::string>() == "1";
  if (found->is_number_integer()) return found->get<std::int64_t>() != 0;
  return false;
}

// Gives the usual spelling to buses whose name is not plain capitals; others have their ASCII
// letters raised, so "spi" becomes "SPI".
std::string busName(const std::string& transport) {
  const auto lower = core::unicode::asciiLowercased(transport);
  if (lower == "usb") return "USB";
  if (lower == "nvme") return "NVMe";
  if (lower == "sata") return "SATA";
  if (lower == "ieee1394") return "FireWire";
  std::string upper = transport;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
  return upper;
}

// Compares with the spellings busName returns. Thunderbolt has no case of its own there and so
// arrives in capitals.
bool isDetachableBus(const std::string& bus) { return bus == "USB" || bus == "FireWire" || bus == "THUNDERBOLT"; }

}  // namespace

std::vector<std::string> blockDeviceFactsArguments(const std::string& device) {
  // The "--" keeps a device name that begins with a dash from being read as an option.
  return {"--json", "--bytes", "--inverse", "--output", "NAME,UUID,LABEL,FSTYPE,MODEL,TRAN,RM,HOTPLUG,TYPE",
          "--",     device};
}

std::optional<core::DiskInfo> parseBlockDeviceFacts(std::string_view json) {
  auto document = core::json::parse(json);
  if (!document || !document->is_object()) return std::nullopt;
  const auto devices = document->find("blockdevices");
  if (devices == document->end() || !devices->is_array() || devices->empty() || !(*devices)[0].is_object())
    return std::nullopt;

  const BlockJson& device = (*devices)[0];
  core::DiskInfo info;
  info.volumeUUID = blockText(device, "uuid");
  info.name = blockText(device, "label");
  info.format = blockText(device, "fstype");

  bool removable = false, throughImage = false;
  std::optional<std::string> transport;
  // The way down from the device: the first child each time (a partition
  // sits on one disk; a volume over several disks takes the first one's).
  // The depth is bounded so a hostile document cannot make the walk long.
  const BlockJson* step = &device;
  // For a partition "sda1" on a USB disk "sda", the first step gives the partition's own flags and
  // type, and the second gives the model, the transport "usb" and the store "/dev/sda". The result
  // is connection "USB" and not internal. A removable or loop mark at any step holds for the whole
  // result.
  for (int depth = 0; step && depth < 16; ++depth) {
    removable = removable || blockFlag(*step, "rm") || blockFlag(*step, "hotplug");
    const auto type = blockText(*step, "type");
    if (type == "loop") throughImage = true;
    // The first model and transport found stay, so the step nearest the volume wins.
    if (!info.model) info.model = blockText(*step, "model");
    if (!transport) transport = blockText(*step, "tran");
    // A disk that was asked for itself gets no separate store. If several disks lie on the way
    // down, the lowest one remains.
    if (type == "disk" && step != &device) {
      if (const auto name = blockText(*step, "name"); name && name->find('/') == std::string::npos)
        info.physicalStore = "/dev/" + *name;
    }
    const auto children = step->find("children");
    step = children != step->end() && children->is_array() && !children->empty() && (*children)[0].is_object()
               ? &(*children)[0]
               : nullptr;
  }

  if (throughImage)
    info.connection = "Disk Image";
  else if (transport)
    info.connection = busName(*transport);
  // A device counts as internal unless something speaks against it, so an unknown transport alone
  // leaves it internal.
  info.isInternal = !removable && !throughImage && !(info.connection && isDetachableBus(*info.connection));
  return info;
}

}  // namespace ombrelith::platform
