/*
 * Reads the health log of each NVMe controller with an admin command and decodes it into records.
 * readNvmeHealth lists the controllers from sysfs, fetches a raw page for each through the given
 * reader or the device itself, parses it and adds the model and internal flag, which come from
 * sysfs. A controller whose page can't be read or parsed is passed over.
 */
#include "Platform/NvmeHealth.h"

#include <fcntl.h>
#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "Core/Foundation/UniqueFd.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

constexpr std::uint8_t nvmeGetLogPage = 0x02;
constexpr std::uint8_t nvmeHealthLogID = 0x02;
constexpr std::uint32_t nvmeAllNamespaces = 0xffffffff;

std::uint64_t nvmeLittleEndian(std::span<const std::uint8_t> page, std::size_t offset, std::size_t width) {
  std::uint64_t value = 0;
  // Goes from the highest byte down: the bytes 2C 01 give 0x01, then 0x01 << 8 | 0x2C = 300.
  for (std::size_t i = width; i-- > 0;) value = (value << 8) | page[offset + i];
  return value;
}

// The number after "nvme", for ordering; absent for other names.
std::optional<std::uint64_t> nvmeControllerNumber(const std::string& name) {
  // At most 14 characters leaves ten digits after the prefix, too few to overflow 64 bits. A
  // namespace such as nvme0n1 is turned away below at its letter n.
  if (!name.starts_with("nvme") || name.size() == 4 || name.size() > 14) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : name.substr(4)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return number;
}

}  // namespace

std::optional<NvmeHealthRecord> parseNvmeHealthLog(std::span<const std::uint8_t> page) {
  // The fixed offsets below rely on the exact length; the last read covers bytes 160 to 167.
  if (page.size() != nvmeHealthLogBytes) return std::nullopt;
  NvmeHealthRecord record;
  record.criticalWarning = page[0];
  record.temperatureKelvin = static_cast<std::int32_t>(nvmeLittleEndian(page, 1, 2));
  record.availableSpare = page[3];
  record.spareThreshold = page[4];
  record.percentUsed = page[5];
  // The log's counters from here on are 16 bytes wide, and their lower 8 bytes are taken.
  record.unitsRead = nvmeLittleEndian(page, 32, 8);
  record.unitsWritten = nvmeLittleEndian(page, 48, 8);
  record.powerCycles = nvmeLittleEndian(page, 112, 8);
  record.powerOnHours = nvmeLittleEndian(page, 128, 8);
  record.unsafeShutdowns = nvmeLittleEndian(page, 144, 8);
  record.mediaErrors = nvmeLittleEndian(page, 160, 8);
  return record;
}

std::vector<NvmeController> nvmeControllers(const SystemRoots& roots) {
  std::vector<std::pair<std::uint64_t, NvmeController>> found;
  std::error_code error;
  const auto folder = roots.sys / "class" / "nvme";
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename().string();
    const auto number = nvmeControllerNumber(name);
    if (!number) continue;
    NvmeController controller;
    controller.name = name;
    controller.model = readTrimmedText(it->path() / "model").value_or("");
    const auto transport = readAttribute(it->path() / "transport");
    const auto removable = readAttribute(it->path() / "device" / "removable");
    // A missing transport makes the controller not internal, while a missing removable attribute
    // doesn't count against it.
    controller.isInternal = transport == "pcie" && removable != "removable";
    found.emplace_back(*number, std::move(controller));
  }
  // Sorting by number puts nvme2 before nvme10, which sorting by name would reverse.
  std::ranges::sort(found, {}, [](const auto& entry) { return entry.first; });
  std::vector<NvmeController> controllers;
  for (auto& entry : found) controllers.push_back(std::move(entry.second));
  return controllers;
}

std::optional<NvmeHealthLog> readNvmeHealthLogFromDevice(const NvmeController& controller,
                                                         const std::filesystem::path& devices) {
  // Limits the name to nvme and digits before it becomes part of a device path.
  if (!nvmeControllerNumber(controller.name)) return std::nullopt;
  core::UniqueFd device(::open((devices / controller.name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!device) return std::nullopt;
  NvmeHealthLog page{};
  // Fields not set below stay zero. For a page of 512 bytes, cdw10 becomes (512 / 4 - 1) << 16 |
  // 0x02 = 0x007F0002.
  nvme_admin_cmd command{};
  command.opcode = nvmeGetLogPage;
  command.nsid = nvmeAllNamespaces;
  command.addr = reinterpret_cast<std::uintptr_t>(page.data());
  command.data_len = static_cast<std::uint32_t>(page.size());
  // Number of dwords less one in the upper half, the log's identifier in the lower byte.
  command.cdw10 = ((static_cast<std::uint32_t>(page.size() / 4) - 1) << 16) | nvmeHealthLogID;
  command.timeout_ms = 2000;
  // The call returns a negative value for a system error and a positive NVMe status when the
  // controller refuses, so both count as failure.
  if (::ioctl(device.get(), NVME_IOCTL_ADMIN_CMD, &command) != 0) return std::nullopt;
  return page;
}

std::vector<NvmeHealthRecord> readNvmeHealth(std::size_t capacity, const SystemRoots& roots, const NvmeLogRead& read) {
  std::vector<NvmeHealthRecord> records;
  for (const auto& controller : nvmeControllers(roots)) {
    // Counts finished records, so a failed controller takes up no place, and once the limit is
    // reached no further device is queried.
    if (records.size() >= capacity) break;
    const auto page = read ? read(controller) : readNvmeHealthLogFromDevice(controller);
    if (!page) continue;
    auto record = parseNvmeHealthLog(*page);
    if (!record) continue;
    record->model = controller.model;
    record->isInternal = controller.isInternal;
    records.push_back(std::move(*record));
  }
  return records;
}

}  // namespace ombrelith::platform
