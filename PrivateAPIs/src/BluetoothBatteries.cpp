#include "PrivateAPIs/BluetoothBatteries.h"

#include <cstring>
#include <memory>

#include <fmt/format.h>
#include <systemd/sd-bus.h>

#include "Core/Foundation/Log.h"

namespace ombrelith::privateapis {

namespace {

constexpr const char* deviceInterface = "org.bluez.Device1";
constexpr const char* batteryInterface = "org.bluez.Battery1";
// Which level a battery property fills. BlueZ reports one level per device,
// "Percentage"; parts of a pair and cases have no property of their own.
constexpr const char* levelProperties[4] = {"Percentage", nullptr, nullptr, nullptr};
constexpr std::uint64_t callTimeoutMicroseconds = 2'000'000;

auto log() { return core::logger("privateapis", "bluetooth"); }

struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusHandle = std::unique_ptr<sd_bus, BusUnref>;
using MessageHandle = std::unique_ptr<sd_bus_message, MessageUnref>;

const BluetoothBatteries::PropertyValue* property(const BluetoothBatteries::Properties& properties, const char* name) {
  auto it = properties.find(name);
  return it == properties.end() ? nullptr : &it->second;
}

std::optional<std::string> text(const BluetoothBatteries::Properties& properties, const char* name) {
  const auto* value = property(properties, name);
  if (!value) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(value); s && !s->empty()) return *s;
  return std::nullopt;
}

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

// Reads one variant's value; types other than Booleans, integers and texts
// are skipped and read as none. Negative answers are sd-bus errors.
int readVariant(sd_bus_message* m, BluetoothBatteries::PropertyValue& out) {
  char type = 0;
  const char* contents = nullptr;
  int r = sd_bus_message_peek_type(m, &type, &contents);
  if (r < 0) return r;
  if (type != SD_BUS_TYPE_VARIANT || !contents) return -EBADMSG;
  r = sd_bus_message_enter_container(m, SD_BUS_TYPE_VARIANT, contents);
  if (r < 0) return r;

  out = std::monostate{};
  const char inner = contents[1] == '\0' ? contents[0] : '\0';
  switch (inner) {
    case SD_BUS_TYPE_BOOLEAN: {
      int value = 0;
      r = sd_bus_message_read_basic(m, inner, &value);
      if (r >= 0) out = value != 0;
      break;
    }
    case SD_BUS_TYPE_BYTE: {
      std::uint8_t value = 0;
      r = sd_bus_message_read_basic(m, inner, &value);
      if (r >= 0) out = static_cast<std::int64_t>(value);
      break;
    }
    case SD_BUS_TYPE_INT16: {
      std::int16_t value = 0;
      r = sd_bus_message_read_basic(m, inner, &value);
      if (r >= 0) out = static_cast<std::int64_t>(value);
      break;
    }
    case SD_BUS_TYPE_UINT16: {
      std::uint16_t value = 0;
      r = sd_bus_message_read_basic(m, inner, &value);
      if (r >= 0) out = static_cast<std::int64_t>(value);
      break;
    }
    case SD_BUS_TYPE_INT32: {
      std::int32_t value = 0;
      r = sd_bus_message_read_basic(m, inner, &value);
      if (r >= 0) out = static_cast<std::int64_t>(value);
      break;
    }
    case SD_BUS_TYPE_UINT32: {
      std::uint32_t value = 0;
      r = sd_bus_message_read_basic(m, inner, &value);
      if (r >= 0) out = static_cast<std::int64_t>(value);
      break;
    }
    case SD_BUS_TYPE_INT64: {
      std::int64_t value = 0;
      r = sd_bus_message_read_basic(m, inner, &value);
      if (r >= 0) out = value;
      break;
    }
    case SD_BUS_TYPE_UINT64: {
      std::uint64_t value = 0;
      r = sd_bus_message_read_basic(m, inner, &value);
      // A count past the signed range is no level or flag this reader uses.
      if (r >= 0 && value <= static_cast<std::uint64_t>(INT64_MAX)) out = static_cast<std::int64_t>(value);
      break;
    }
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH:
    case SD_BUS_TYPE_SIGNATURE: {
      const char* value = nullptr;
      r = sd_bus_message_read_basic(m, inner, &value);
      if (r >= 0 && value) out = std::string(value);
      break;
    }
    default:
      r = sd_bus_message_skip(m, contents);
      break;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// a{sv}
int readProperties(sd_bus_message* m, BluetoothBatteries::Properties& out) {
  int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* name = nullptr;
    if ((r = sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &name)) < 0) return r;
    BluetoothBatteries::PropertyValue value;
    if ((r = readVariant(m, value)) < 0) return r;
    out.insert_or_assign(name, std::move(value));
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

// a{oa{sa{sv}}}
int readObjects(sd_bus_message* m, std::vector<BluetoothBatteries::BusObject>& out) {
  int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}")) > 0) {
    BluetoothBatteries::BusObject object;
    const char* path = nullptr;
    if ((r = sd_bus_message_read_basic(m, SD_BUS_TYPE_OBJECT_PATH, &path)) < 0) return r;
    object.path = path;
    if ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sa{sv}}")) < 0) return r;
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}")) > 0) {
      const char* interface = nullptr;
      if ((r = sd_bus_message_read_basic(m, SD_BUS_TYPE_STRING, &interface)) < 0) return r;
      BluetoothBatteries::Properties properties;
      if ((r = readProperties(m, properties)) < 0) return r;
      object.interfaces.insert_or_assign(interface, std::move(properties));
      if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    out.push_back(std::move(object));
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

}  // namespace

std::string BluetoothBatteries::BusError::describe() const {
  if (!message.empty()) return fmt::format("{}: {}", step, message);
  return fmt::format("{}: {}", step, std::strerror(code));
}

std::optional<BluetoothBatteries::Reading> BluetoothBatteries::Reading::make(
    std::string address, std::string name, const std::vector<std::optional<std::int64_t>>& levels) {
  if (levels.size() != 4) return std::nullopt;
  std::optional<int> usable[4];
  bool any = false;
  for (std::size_t i = 0; i < 4; ++i) {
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

  if (auto battery = object.interfaces.find(batteryInterface); battery != object.interfaces.end())
    for (std::size_t i = 0; i < 4; ++i)
      if (levelProperties[i]) device.levels[i] = integer(battery->second, levelProperties[i]);
  return device;
}

std::optional<BluetoothBatteries::Reading> BluetoothBatteries::reading(const Device& device) {
  if (!device.connected) return std::nullopt;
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

std::expected<std::vector<BluetoothBatteries::BusObject>, BluetoothBatteries::BusError>
BluetoothBatteries::managedObjects(sd_bus* bus, const char* service) {
  sd_bus_message* rawCall = nullptr;
  int r = sd_bus_message_new_method_call(bus, &rawCall, service, "/", "org.freedesktop.DBus.ObjectManager",
                                         "GetManagedObjects");
  MessageHandle call(rawCall);
  if (r < 0) return std::unexpected(BusError{"call", -r, {}});

  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* rawReply = nullptr;
  r = sd_bus_call(bus, call.get(), callTimeoutMicroseconds, &error, &rawReply);
  MessageHandle reply(rawReply);
  if (r < 0) {
    BusError failure{"call", -r, error.message ? error.message : ""};
    sd_bus_error_free(&error);
    return std::unexpected(std::move(failure));
  }
  sd_bus_error_free(&error);

  std::vector<BusObject> objects;
  if ((r = readObjects(reply.get(), objects)) < 0) return std::unexpected(BusError{"reply", -r, {}});
  return objects;
}

bool BluetoothBatteries::isAuthorized() {
  sd_bus* raw = nullptr;
  if (sd_bus_open_system(&raw) < 0) return false;
  BusHandle bus(raw);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* rawReply = nullptr;
  int r = sd_bus_call_method(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", &error, &rawReply, "s", "org.bluez");
  MessageHandle reply(rawReply);
  sd_bus_error_free(&error);
  if (r < 0) return false;
  int owned = 0;
  return sd_bus_message_read(reply.get(), "b", &owned) >= 0 && owned;
}

std::vector<BluetoothBatteries::Reading> BluetoothBatteries::readings(const std::function<bool()>& isAuthorized) {
  static core::LogOnce unavailableLogged;
  if (!isAuthorized || !isAuthorized()) {
    if (unavailableLogged()) log()->info("Bluetooth service unavailable on the system bus; no Bluetooth batteries");
    return {};
  }
  sd_bus* raw = nullptr;
  if (int r = sd_bus_open_system(&raw); r < 0) {
    if (unavailableLogged()) log()->info("Can't open the system bus: {}", std::strerror(-r));
    return {};
  }
  BusHandle bus(raw);
  auto objects = managedObjects(bus.get());
  if (!objects) {
    if (unavailableLogged()) log()->info("Can't list Bluetooth devices: {}", objects.error().describe());
    return {};
  }
  return readings(*objects);
}

}  // namespace ombrelith::privateapis
