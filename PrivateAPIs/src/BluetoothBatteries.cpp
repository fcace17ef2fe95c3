/*
 * Turns what BlueZ reports over the system bus into battery readings for paired, connected
 * Bluetooth devices. One GetManagedObjects call fetches the whole object tree, which is copied
 * into plain maps of interfaces and properties, so the later steps need no bus. Each object then
 * passes through device(), which picks out paired devices, and reading(), which drops those that
 * are disconnected or have no usable level. Failure at the bus level gives an empty list and at
 * most one log line.
 */
#include "PrivateAPIs/BluetoothBatteries.h"

#include <chrono>

#include "Core/Foundation/Log.h"

namespace ombrelith::privateapis {

namespace {

constexpr const char* deviceInterface = "org.bluez.Device1";
constexpr const char* batteryInterface = "org.bluez.Battery1";
// Which level a battery property fills. BlueZ reports one level per device,
// "Percentage"; parts of a pair and cases have no property of their own.
constexpr const char* levelProperties[4] = {"Percentage", nullptr, nullptr, nullptr};
// Applies to each bus call separately, so the ownership check and the listing can each wait this
// long.
constexpr auto callDeadline = std::chrono::seconds(2);

auto log() { return core::logger("privateapis", "bluetooth"); }

// The pointer refers into the given map, so it is valid only while that map lives unchanged.
const BluetoothBatteries::PropertyValue* property(const BluetoothBatteries::Properties& properties, const char* name) {
  auto it = properties.find(name);
  return it == properties.end() ? nullptr : &it->second;
}

// An empty text counts as absent, which lets the name fallbacks in device() move on to the next
// property.
std::optional<std::string> text(const BluetoothBatteries::Properties& properties, const char* name) {
  const auto* value = property(properties, name);
  if (!value) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(value); s && !s->empty()) return *s;
  return std::nullopt;
}

// A missing property and one of another type both read as false, so a device must state that it is
// paired and connected to be listed.
bool flag(const BluetoothBatteries::Properties& properties, const char* name) {
  const auto* value = property(properties, name);
  const auto* b = value ? std::get_if<bool>(value) : nullptr;
  return b && *b;
}

std::optional<std::int64_t> integer(const BluetoothBatteries::Properties& properties, const char* name) {
  const auto* value = property(properties, name);
  const auto* n = value ? std::get_if<std::int64_t>(value) : nullptr;
  if (!n) return std::nullopt;
  return *n;
}

// A property's value: Booleans, integers that fit and texts (object paths
// and signatures among them); any other type reads as none.
BluetoothBatteries::PropertyValue propertyValue(const platform::BusValue& value) {
  if (auto b = value.boolean()) return *b;
  if (auto n = value.integer()) return *n;
  if (const auto* text = value.text()) return *text;
  // The name stays in the map with an empty value; text(), flag() and integer() then treat it like
  // a missing property.
  return std::monostate{};
}

BluetoothBatteries::Properties properties(const platform::BusValue& dictionary) {
  BluetoothBatteries::Properties out;
  for (const auto& [name, value] : platform::busDictionary(dictionary)) out.emplace(name, propertyValue(value));
  return out;
}

// The reply of GetManagedObjects, a{oa{sa{sv}}}, its shape checked by the call.
std::vector<BluetoothBatteries::BusObject> objects(const platform::BusValue& reply) {
  std::vector<BluetoothBatteries::BusObject> out;
  for (const auto& entry : *reply.items()) {
    const auto& pathAndInterfaces = *entry.fields();
    BluetoothBatteries::BusObject object;
    object.path = *pathAndInterfaces[0].text();
    for (const auto& interface : *pathAndInterfaces[1].items()) {
      const auto& nameAndProperties = *interface.fields();
      // Should an interface be listed twice, the later set of properties replaces the earlier one.
      object.interfaces.insert_or_assign(*nameAndProperties[0].text(), properties(nameAndProperties[1]));
    }
    out.push_back(std::move(object));
  }
  return out;
}

}  // namespace

std::optional<BluetoothBatteries::Reading> BluetoothBatteries::Reading::make(
    std::string address, std::string name, const std::vector<std::optional<std::int64_t>>& levels) {
  // The loop below indexes four slots, so any other length is refused first.
  if (levels.size() != 4) return std::nullopt;
  std::optional<int> usable[4];
  bool any = false;
  for (std::size_t i = 0; i < 4; ++i) {
    // Zero counts as no level, not as an empty battery: levels of 0, none, none, none give no
    // reading, while 85, none, none, none give one with 85. Checking the range before the cast
    // also keeps a large 64-bit value from being cut down to a plausible int.
    if (levels[i] && *levels[i] >= 1 && *levels[i] <= 100) {
      usable[i] = static_cast<int>(*levels[i]);
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return Reading{std::move(address), std::move(name), usable[0], usable[1], usable[2], usable[3]};
}

std::optional<BluetoothBatteries::Device> BluetoothBatteries::device(const BusObject& object) {
  auto it = object.interfaces.find(deviceInterface);
  if (it == object.interfaces.end()) return std::nullopt;
  const Properties& properties = it->second;
  if (!flag(properties, "Paired")) return std::nullopt;

  Device device;
  device.connected = flag(properties, "Connected");
  device.address = text(properties, "Address");
  // The alias is the name the user sees: the one they gave, else the
  // device's own name, else its address.
  device.nameOrAddress = text(properties, "Alias");
  if (!device.nameOrAddress) device.nameOrAddress = text(properties, "Name");
  if (!device.nameOrAddress) device.nameOrAddress = device.address;

  // A paired device without the battery interface is still returned, with no levels set here;
  // Reading::make later rejects it if none is usable.
  if (auto battery = object.interfaces.find(batteryInterface); battery != object.interfaces.end())
    for (std::size_t i = 0; i < 4; ++i)
      if (levelProperties[i]) device.levels[i] = integer(battery->second, levelProperties[i]);
  return device;
}

std::optional<BluetoothBatteries::Reading> BluetoothBatteries::reading(const Device& device) {
  if (!device.connected) return std::nullopt;
  // The name stands in for a missing address, and "?" is used only when Alias, Name and Address
  // are all absent.
  std::string address = device.address ? *device.address : device.nameOrAddress.value_or("?");
  std::string name = device.nameOrAddress.value_or("Bluetooth device");
  return Reading::make(std::move(address), std::move(name), device.levels);
}

std::vector<BluetoothBatteries::Reading> BluetoothBatteries::readings(const std::vector<BusObject>& objects) {
  std::vector<Reading> result;
  for (const auto& object : objects)
    if (auto d = device(object))
      if (auto r = reading(*d)) result.push_back(std::move(*r));
  return result;
}

std::expected<std::vector<BluetoothBatteries::BusObject>, platform::BusError> BluetoothBatteries::managedObjects(
    platform::Bus& bus, const std::string& service) {
  auto reply = bus.call(
      {service, "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", {}, callDeadline, "a{oa{sa{sv}}}"});
  if (!reply) return std::unexpected(std::move(reply.error()));
  return objects(reply->front());
}

bool BluetoothBatteries::isAuthorized() {
  auto bus = platform::Bus::system();
  if (!bus) return false;
  auto owned = bus->hasOwner("org.bluez", callDeadline);
  // A failed query and an answer that nobody owns the name both give false.
  return owned && *owned;
}

std::vector<BluetoothBatteries::Reading> BluetoothBatteries::readings(const std::function<bool()>& isAuthorized) {
  // Shared by the three failure branches below, so only the first failure of any kind is logged,
  // even if a later call fails for another reason.
  static core::LogOnce unavailableLogged;
  // An empty function is treated as a refusal; calling it would throw.
  if (!isAuthorized || !isAuthorized()) {
    if (unavailableLogged()) log()->info("Bluetooth service unavailable on the system bus; no Bluetooth batteries");
    return {};
  }
  auto bus = platform::Bus::system();
  if (!bus) {
    if (unavailableLogged()) log()->info("Can't open the system bus: {}", bus.error().describe());
    return {};
  }
  auto objects = managedObjects(*bus);
  if (!objects) {
    if (unavailableLogged()) log()->info("Can't list Bluetooth devices: {}", objects.error().describe());
    return {};
  }
  return readings(*objects);
}

}  // namespace ombrelith::privateapis
