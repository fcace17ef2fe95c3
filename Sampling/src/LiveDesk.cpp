/*
 * Describes the displays, ports, wired devices and lid of the machine. sample gives a short
 * summary of the external displays, while details builds the full lists; both read the display
 * connectors under roots_ and finish with lidClosed. Where a profiler is set, details prefers its
 * names and device trees and fills the gaps from the platform readers. profile is the function
 * that runs an external program for such JSON text, and it waits for that program to end or be
 * stopped.
 */
#include "Sampling/LiveDesk.h"

#include <cmath>
#include <filesystem>

#include "Platform/ChildProcess.h"
#include "Platform/FolderEntries.h"
#include "Platform/TextFields.h"
#include "Sampling/DeskParsing.h"

namespace ombrelith::sampling {

namespace {

// The EDID size is used only when both sides are positive; otherwise the first listed mode stands
// in. A size of 0 by 0 means that neither source knows it.
std::pair<std::int64_t, std::int64_t> nativeSizeOf(const platform::DrmConnector& connector) {
  if (connector.edid && connector.edid->preferredWidth > 0 && connector.edid->preferredHeight > 0)
    return {connector.edid->preferredWidth, connector.edid->preferredHeight};
  return connector.firstMode.value_or(std::pair<std::int64_t, std::int64_t>{0, 0});
}

std::vector<platform::DrmConnector> connectedDisplays(const platform::SystemRoots& roots) {
  auto connectors = platform::drmConnectors(roots);
  std::erase_if(connectors, [](const platform::DrmConnector& c) { return !c.isConnected; });
  return connectors;
}

// The connector's own kind in words, for when the port rules leave a
// display's connection open.
std::optional<std::string> connectorConnection(const std::string& kind) {
  if (kind.starts_with("HDMI")) return "HDMI";
  // This kind is matched whole, unlike HDMI and DVI, because a different kind such as "DPI" begins
  // with the same letters.
  if (kind == "DP") return "DisplayPort";
  if (kind.starts_with("DVI")) return "DVI";
  if (kind == "VGA") return "VGA";
  return std::nullopt;
}

// Either source is enough: an entry in the ACPI lid folder, or an input device with the exact name
// "Lid Switch".
bool hasLidSwitch(const platform::SystemRoots& roots) {
  if (!platform::entriesOf(roots.proc / "acpi" / "button" / "lid").empty()) return true;
  for (const auto& input : platform::entriesOf(roots.sys / "class" / "input"))
    if (platform::readTrimmedText(input / "name") == "Lid Switch") return true;
  return false;
}

std::vector<core::DeskDetails::WiredDevice> wiredFrom(const std::vector<platform::BusDevice>& devices,
                                                      bool thunderbolt) {
  std::vector<core::DeskDetails::WiredDevice> out;
  for (const auto& d : devices) out.push_back({d.name, d.maker, d.speed, thunderbolt});
  return out;
}

}  // namespace

std::optional<std::string> LiveDesk::profile(const std::string& dataType) {
  return profile(dataType, profilerPath, profilerTimeout);
}

std::optional<std::string> LiveDesk::profile(const std::string& dataType, const std::string& program,
                                             core::Duration timeout) {
  // The error code overload keeps exists from throwing; a path that can't be examined counts as a
  // missing program.
  std::error_code missing;
  if (!std::filesystem::exists(program, missing)) return std::nullopt;
  platform::ChildRequest request;
  request.path = program;
  request.arguments = {"-json", "-detailLevel", "mini", dataType};
  // The C locale asks for output that does not vary with the user's language settings.
  request.environment = std::vector<std::string>{"LANG=C", "LC_ALL=C"};
  request.timeout = timeout;
  request.stopGrace = std::chrono::seconds(1);
  request.drainGrace = std::chrono::seconds(1);
  // This is 16 MiB. A run that goes over it is discarded below, not cut to fit.
  request.outputLimit = std::size_t{16} << 20;
  auto result = platform::runChild(request);
  // The exit status is not looked at (the JSON decides), but a run that was
  // stopped gives nothing: its output may be cut anywhere.
  if (!result || result->timedOut || result->outputTooLarge) return std::nullopt;
  return std::move(result->output);
}

// There are three answers: no value can mean a machine without a lid switch, which is not the same
// as an open lid. The bus is not asked at all in that case.
std::optional<bool> LiveDesk::lidClosed() {
  if (!hasLidSwitch(roots_)) return std::nullopt;
  if (openBus_) {
    if (auto bus = openBus_()) {
      auto closed = bus->property("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                                  "LidClosed", std::chrono::seconds(1));
      // A failed call or a reply that isn't a boolean falls through to the ACPI state instead of
      // ending the search.
      if (closed)
        if (auto value = closed->boolean()) return value;
    }
  }
  return platform::lidClosedFromAcpi(roots_);
}

core::DeskSample LiveDesk::sample(core::Date at) {
  core::DeskSample sample;
  sample.at = at;
  // Starting below zero lets the first external display win even when its size is unknown and its
  // area is 0.
  std::int64_t bestArea = -1;
  for (const auto& connector : connectedDisplays(roots_)) {
    if (connector.isBuiltIn) continue;
    ++sample.externalDisplays;
    const auto [width, height] = nativeSizeOf(connector);
    // Only a strictly larger display replaces the first of equal ones.
    const std::int64_t area = width * height;
    // Displays are compared by area: 3840 by 2160 is 8294400 and replaces 2560 by 1440, which is
    // 3686400. Width and height are stored together so that they describe the same display.
    if (area > bestArea) {
      bestArea = area;
      sample.largestWidth = width;
      sample.largestHeight = height;
    }
  }
  sample.lidClosed = lidClosed();
  return sample;
}

core::DeskDetails LiveDesk::details() {
  core::DeskDetails details;
  const auto names = DeskParsing::displayNames(profiler_ ? profiler_("SPDisplaysDataType").value_or("") : "");

  std::vector<core::DeskDetails::Port> ports;
  // Port numbers are shown from one, so port 0 becomes "USB-C 1".
  for (const auto& port : platform::typecPorts(roots_))
    ports.push_back(
        {"USB-C " + std::to_string(port.number + 1), port.hasPartner, DeskParsing::contents(port.transports)});
  // The unfiltered list is needed here, because an HDMI connector with nothing plugged in is still
  // shown as an empty port. The same reading then serves the external count and the display list.
  const auto connectors = platform::drmConnectors(roots_);
  for (const auto& connector : connectors) {
    if (!connector.kind.starts_with("HDMI")) continue;
    ports.push_back(
        {"HDMI", connector.isConnected,
         connector.isConnected ? std::vector{core::DeskPortContent::display} : std::vector<core::DeskPortContent>{}});
  }
  details.ports = DeskParsing::sortedPorts(std::move(ports));

  // This total must be complete before the next loop, since the connection rules receive it for
  // each external display along with the sorted ports.
  std::int64_t external = 0;
  for (const auto& connector : connectors)
    if (connector.isConnected && !connector.isBuiltIn) ++external;

  for (const auto& connector : connectors) {
    if (!connector.isConnected) continue;
    core::DeskDetails::Display display;
    display.id = connector.id;
    std::tie(display.nativeWidth, display.nativeHeight) = nativeSizeOf(connector);
    display.isBuiltIn = connector.isBuiltIn;
    // The profiler's name comes first, then the EDID name, then a general one, so a display is not
    // skipped for lack of a name.
    if (auto named = names.find(connector.id); named != names.end())
      display.name = named->second;
    else if (connector.edid && connector.edid->name)
      display.name = *connector.edid->name;
    else
      display.name = connector.isBuiltIn ? "Built-in display" : "Display";
    if (connector.edid && connector.edid->widthMillimetres > 0) {
      const double w = static_cast<double>(connector.edid->widthMillimetres);
      const double h = static_cast<double>(connector.edid->heightMillimetres);
      // The diagonal is in millimetres and 25.4 of them make an inch: 600 by 340 gives about
      // 689.6, or 27.2 inches.
      display.inches = std::sqrt(w * w + h * h) / 25.4;
    }
    // No scaling is read here, so the apparent size is set to the native one.
    display.looksLikeWidth = display.nativeWidth;
    display.looksLikeHeight = display.nativeHeight;
    display.refreshRate = connector.edid ? connector.edid->preferredRefresh : 0;
    if (!connector.isBuiltIn) {
      display.connection = DeskParsing::connection(external, details.ports);
      if (!display.connection) display.connection = connectorConnection(connector.kind);
    }
    details.displays.push_back(std::move(display));
  }

  // The profiler's trees where it answers; the kernel's otherwise.
  auto thunderbolt = DeskParsing::thunderboltDevices(profiler_ ? profiler_("SPThunderboltDataType").value_or("") : "");
  // Thunderbolt and USB fall back separately, so one list can come from the profiler and the other
  // from the kernel.
  if (thunderbolt.empty()) thunderbolt = wiredFrom(platform::thunderboltDevices(roots_), true);
  auto usb = DeskParsing::usbDevices(profiler_ ? profiler_("SPUSBHostDataType").value_or("") : "");
  if (usb.empty()) usb = wiredFrom(platform::usbDevices(roots_), false);
  details.devices = std::move(thunderbolt);
  details.devices.insert(details.devices.end(), usb.begin(), usb.end());

  details.lidClosed = lidClosed();
  return details;
}

}  // namespace ombrelith::sampling
