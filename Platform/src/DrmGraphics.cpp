/*
 * Finds graphics cards in sysfs, reads their load and memory counters, and collects the use per
 * process from the fdinfo text of open DRM descriptors. findDrmCards builds the cards that
 * readDrmStatistics later takes, and graphicsAbsence goes through the same kind of list to tell
 * why usage figures are missing. readDrmClients walks the proc tree and passes each text to
 * parseDrmFdinfo. SystemRoots sets where sysfs and proc are looked for. Files that cannot be read
 * turn into absent values, and no state is kept between calls.
 */
#include "Platform/DrmGraphics.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

#include "Core/Foundation/Files.h"
#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"

namespace ombrelith::platform {

namespace {

// The whole database is about 1.4 MB; anything far larger is not it.
constexpr std::size_t pciIDsLimit = std::size_t{16} << 20;

struct DeviceFacts {
  std::optional<std::string> pciSlot;
  std::optional<std::uint16_t> vendor, device;
  std::string driver;
};

// The sources are read in order of rising priority for the driver: uevent first, then the link,
// which overwrites it. The slot goes the other way: the folder name is used when uevent gave none.
DeviceFacts factsOf(const std::filesystem::path& device) {
  DeviceFacts facts;
  if (auto uevent = core::readFile(device / "uevent", 1u << 16)) {
    forEachLine(*uevent, [&](std::string_view line) {
      if (line.starts_with("PCI_SLOT_NAME=")) {
        auto slot = trimmed(line.substr(14));
        if (!slot.empty()) facts.pciSlot = std::string(slot);
      } else if (line.starts_with("PCI_ID=")) {
        // "PCI_ID=1002:15BF"
        auto ids = trimmed(line.substr(7));
        auto colon = ids.find(':');
        // This leaves the callback, not factsOf: the line is skipped and the next one is read.
        if (colon == std::string_view::npos) return;
        facts.vendor = parseNumber<std::uint16_t>(ids.substr(0, colon), 16);
        facts.device = parseNumber<std::uint16_t>(ids.substr(colon + 1), 16);
      } else if (line.starts_with("DRIVER=")) {
        facts.driver = std::string(trimmed(line.substr(7)));
      }
    });
  }
  // The bound driver is the link's target folder; uevent's DRIVER= is the
  // fallback for trees that have no link.
  std::error_code ec;
  // The link is not followed, just read: a target ending in "drivers/amdgpu" gives "amdgpu".
  auto link = std::filesystem::read_symlink(device / "driver", ec);
  if (!ec && !link.filename().empty()) facts.driver = link.filename().string();
  // A vendor id was read from PCI_ID, so the device sits on PCI and its real sysfs folder is named
  // after the slot, such as "0000:03:00.0". Other devices keep no slot, since their folder name
  // would not be one.
  if (!facts.pciSlot && facts.vendor) {
    auto target = std::filesystem::canonical(device, ec);
    if (!ec) facts.pciSlot = target.filename().string();
  }
  return facts;
}

bool isHex(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return hexDigit(c) >= 0; });
}

// "<number>[ <unit>]" scaled by the unit's factor; absent for an unknown unit,
// a value that is not a whole number, or one that does not fit 64 bits.
template <std::size_t N>
std::optional<std::uint64_t> scaled(std::string_view value,
                                    const std::pair<std::string_view, std::uint64_t> (&units)[N]) {
  // "12 KiB" splits into 12 and "KiB" and gives 12288. A bare "12" has an empty unit, which the
  // tables list with factor 1.
  auto space = value.find_first_of(" \t");
  auto number = parseNumber<std::uint64_t>(value.substr(0, space));
  if (!number) return std::nullopt;
  auto unit = space == std::string_view::npos ? std::string_view{} : trimmed(value.substr(space));
  for (const auto& [name, factor] : units) {
    if (unit != name) continue;
    // Dividing the limit tests for overflow before the product is formed; the factors in the
    // tables are all at least 1.
    if (*number > std::numeric_limits<std::uint64_t>::max() / factor) return std::nullopt;
    return *number * factor;
  }
  return std::nullopt;
}

constexpr std::pair<std::string_view, std::uint64_t> memoryUnits[] = {
    {"", 1}, {"B", 1}, {"KiB", 1ull << 10}, {"MiB", 1ull << 20}, {"GiB", 1ull << 30}};
// Both spellings of kilohertz are listed because the comparison is case-sensitive.
constexpr std::pair<std::string_view, std::uint64_t> frequencyUnits[] = {
    {"", 1}, {"Hz", 1}, {"KHz", 1000}, {"kHz", 1000}, {"MHz", 1'000'000}, {"GHz", 1'000'000'000}};

// The sum stops at the 64-bit maximum instead of wrapping to a small number. An absent sum starts
// at zero, so a reported 0 still makes it present: "no memory used" stays distinct from "not
// reported".
void addTo(std::optional<std::uint64_t>& sum, std::uint64_t bytes) {
  const std::uint64_t before = sum.value_or(0);
  sum = bytes > std::numeric_limits<std::uint64_t>::max() - before ? std::numeric_limits<std::uint64_t>::max()
                                                                   : before + bytes;
}

}  // namespace

std::string DrmCard::displayName() const {
  if (model && !model->empty()) return *model;
  if (!driver.empty()) return driver;
  return "GPU";
}

// The name must match exactly. For graphicsAbsence, one card with a listed driver is enough to say
// that usage can be read.
bool reportsEngineUse(std::string_view driver) {
  static constexpr std::string_view drivers[] = {"amdgpu",  "i915", "xe",   "msm",    "panfrost",
                                                 "panthor", "v3d",  "lima", "etnaviv"};
  return std::find(std::begin(drivers), std::end(drivers), driver) != std::end(drivers);
}

// An absent result means that usage can be read. One reporting card settles that for the whole
// system; the reasons are given just when no card reports, and the missing library is named before
// the general one.
std::optional<GraphicsAbsence> graphicsAbsence(const SystemRoots& roots, const std::string& nvidiaLibrary) {
  // The empty path turns off the name database, which is not needed to judge drivers.
  const auto cards = findDrmCards(roots, {});
  if (cards.empty()) return GraphicsAbsence::noCard;
  bool nvidia = false;
  std::error_code ec;
  for (const auto& card : cards) {
    if (reportsEngineUse(card.driver) || std::filesystem::exists(card.device / "gpu_busy_percent", ec))
      return std::nullopt;
    nvidia = nvidia || card.driver == "nvidia";
  }
  if (nvidia) {
    // The library is loaded merely to learn whether it can be, and the handle is closed at once.
    // Loading runs its initializers, so this costs more than a file test.
    if (void* library = ::dlopen(nvidiaLibrary.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
      ::dlclose(library);
      return std::nullopt;
    }
    return GraphicsAbsence::nvidiaLibraryMissing;
  }
  return GraphicsAbsence::driverReportsNone;
}

// Vendor lines start in the first column with four hex digits, device lines below them with one
// tab, subsystem lines with two. The scan therefore remembers whether it is inside the wanted
// vendor and compares device ids just there, as the same device id occurs under several vendors.
std::optional<std::string> pciDeviceName(std::string_view database, std::uint16_t vendor, std::uint16_t device) {
  bool inVendor = false;
  std::optional<std::string> found;
  forEachLine(database, [&](std::string_view line) {
    // The callback returns nothing and so cannot end the walk; once a name is found, the remaining
    // lines are skipped here and the first match stands.
    if (found || line.empty() || line.front() == '#') return;
    if (line.starts_with("C ")) {  // the device classes follow the vendors
      inVendor = false;
      return;
    }
    if (line.front() != '\t') {
      auto id = line.substr(0, 4);
      inVendor = isHex(id) && parseNumber<std::uint16_t>(id, 16) == vendor;
      return;
    }
    if (!inVendor || line.size() < 2 || line[1] == '\t') return;  // a subsystem line
    auto id = line.substr(1, 4);
    if (!isHex(id) || parseNumber<std::uint16_t>(id, 16) != device) return;
    auto name = trimmed(line.substr(5));
    if (name.empty()) return;
    // The last bracketed part is preferred: "Chip A [Card B]" gives "Card B". Without brackets,
    // with "[]" or with the brackets in the wrong order, the whole name is kept.
    auto open = name.rfind('[');
    auto close = name.rfind(']');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open + 1)
      name = trimmed(name.substr(open + 1, close - open - 1));
    found = std::string(name);
  });
  return found;
}

std::vector<DrmCard> findDrmCards(const SystemRoots& roots, const std::filesystem::path& pciIDs) {
  // cardN by number; connectors (card0-DP-1) and render nodes are not cards.
  std::vector<DrmCard> cards;
  std::optional<std::string> database;
  bool databaseRead = false;
  std::error_code ec;
  for (const auto& [n, card] : numberedEntries(roots.sys / "class/drm", "card")) {
    auto device = card / "device";
    if (!std::filesystem::is_directory(device, ec)) continue;
    auto facts = factsOf(device);
    DrmCard found{.device = device,
                  .driver = facts.driver,
                  .model = readAttribute(device / "product_name", 1u << 16),
                  .pciSlot = facts.pciSlot};
    // An empty product_name counts as none, so that the database gets its turn.
    if (found.model && found.model->empty()) found.model.reset();
    if (!found.model && facts.vendor && facts.device && !pciIDs.empty()) {
      // The database is read for the first card that needs it and at most once per call. The
      // separate flag also remembers a failed read, which would otherwise be tried again for each
      // card.
      if (!databaseRead) {
        if (auto text = core::readFile(pciIDs, pciIDsLimit)) database = std::move(*text);
        databaseRead = true;
      }
      if (database) found.model = pciDeviceName(*database, *facts.vendor, *facts.device);
    }
    cards.push_back(std::move(found));
  }
  return cards;
}

// An absent result means that the device folder is gone; a result with empty fields means that the
// card is there but offers no such counters.
std::optional<DrmStatistics> readDrmStatistics(const DrmCard& card) {
  std::error_code ec;
  if (!std::filesystem::is_directory(card.device, ec)) return std::nullopt;
  DrmStatistics statistics;
  if (auto busy = readTrimmedText(card.device / "gpu_busy_percent")) {
    // NaN or infinity is dropped here, so a present busyPercent is a finite number.
    if (auto percent = parseNumber<double>(*busy); percent && std::isfinite(*percent)) statistics.busyPercent = percent;
  }
  // Dedicated memory and system memory mapped for the GPU are added up: 1000 and 200 bytes give
  // 1200. If just one file can be read, its value stands alone; with neither, the sum stays
  // absent.
  for (const char* file : {"mem_info_vram_used", "mem_info_gtt_used"}) {
    auto text = readTrimmedText(card.device / file);
    if (!text) continue;
    auto bytes = parseNumber<std::uint64_t>(*text);
    if (!bytes) continue;
    addTo(statistics.memoryInUse, *bytes);
  }
  return statistics;
}

// Each "drm-<key>: <value>" line fills one field; unknown keys and values that do not parse are
// passed over. Text without a client id is not a DRM client and gives nothing, whatever else it
// holds.
std::optional<DrmClient> parseDrmFdinfo(std::int32_t pid, std::string_view fdinfo) {
  DrmClient client{.pid = pid};
  bool isClient = false;
  forEachLine(fdinfo, [&](std::string_view line) {
    if (!line.starts_with("drm-")) return;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    auto key = line.substr(4, colon - 4);
    auto value = trimmed(line.substr(colon + 1));
    // Gives the part of the key after the prefix, such as "render" from "engine-render". A key
    // that ends with the prefix names no engine or region and gives nothing.
    auto suffix = [&](std::string_view prefix) -> std::optional<std::string> {
      if (!key.starts_with(prefix) || key.size() == prefix.size()) return std::nullopt;
      return std::string(key.substr(prefix.size()));
    };
    // The order of the branches matters where one prefix begins another: "engine-capacity-" is
    // tested before "engine-", and "total-cycles-" before "total-". Swapped, a cycle count would
    // be taken for a memory size.
    if (key == "client-id") {
      client.clientID = std::string(value);
      isClient = !value.empty();
    } else if (key == "pdev") {
      if (!value.empty()) client.pciSlot = std::string(value);
    } else if (key == "driver") {
      client.driver = std::string(value);
    } else if (auto engine = suffix("engine-capacity-")) {
      // A reported capacity of 0 is raised to 1.
      if (auto units = parseNumber<std::uint32_t>(value)) client.engines[*engine].capacity = std::max(*units, 1u);
    } else if (auto engine = suffix("engine-")) {
      // Engine time is accepted in nanoseconds alone: "5000 ns" loses its last three characters
      // and gives 5000, while a value without the unit is ignored.
      if (!value.ends_with(" ns")) return;
      if (auto ns = parseNumber<std::uint64_t>(trimmed(value.substr(0, value.size() - 3))))
        client.engines[*engine].nanoseconds = ns;
    } else if (auto engine = suffix("total-cycles-")) {
      if (auto cycles = parseNumber<std::uint64_t>(value)) client.engines[*engine].totalCycles = cycles;
    } else if (auto engine = suffix("cycles-")) {
      if (auto cycles = parseNumber<std::uint64_t>(value)) client.engines[*engine].cycles = cycles;
    } else if (auto engine = suffix("maxfreq-")) {
      // A frequency of 0 is treated as not reported and leaves maxHertz untouched.
      if (auto hertz = scaled(value, frequencyUnits); hertz && *hertz > 0) client.engines[*engine].maxHertz = hertz;
    } else if (suffix("resident-") || suffix("memory-")) {
      if (auto bytes = scaled(value, memoryUnits)) addTo(client.residentBytes, *bytes);
    } else if (suffix("total-")) {
      // Memory regions come on separate lines and are added: 4 MiB in one and 1 MiB in another
      // make 5242880 bytes.
      if (auto bytes = scaled(value, memoryUnits)) addTo(client.totalBytes, *bytes);
    }
  });
  if (!isClient) return std::nullopt;
  return client;
}

// Gives one entry per descriptor, not per client: a process with several descriptors for one
// client appears several times with the same clientID. A process whose fd folder cannot be listed
// adds nothing.
std::vector<DrmClient> readDrmClients(const SystemRoots& roots) {
  std::vector<std::pair<std::int32_t, std::filesystem::path>> processes;
  for (const auto& entry : entriesOf(roots.proc)) {
    auto pid = parseNumber<std::int32_t>(entry.filename().native());
    if (pid && *pid > 0) processes.emplace_back(*pid, entry);
  }
  // Folder order is arbitrary; sorting the pairs puts the processes in numeric order, 9 before 10.
  std::sort(processes.begin(), processes.end());

  std::vector<DrmClient> clients;
  for (const auto& [pid, folder] : processes) {
    for (const auto& fd : entriesOf(folder / "fd")) {
      // Only descriptors open on a DRM device node are worth reading.
      char target[256];
      // readlink writes no terminating null, so the text is bounded by the returned length. A
      // longer target is cut off, which does no harm to a test of its first characters.
      auto n = ::readlink(fd.c_str(), target, sizeof target - 1);
      if (n <= 0 || !std::string_view(target, static_cast<std::size_t>(n)).starts_with("/dev/dri/")) continue;
      auto info = core::readFile(folder / "fdinfo" / fd.filename(), 1u << 16);
      // The descriptor may have been closed, or the process ended, since the listing.
      if (!info) continue;
      if (auto client = parseDrmFdinfo(pid, *info)) clients.push_back(std::move(*client));
    }
  }
  return clients;
}

}  // namespace ombrelith::platform
