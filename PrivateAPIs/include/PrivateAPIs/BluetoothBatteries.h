#pragma once

// The battery levels that connected Bluetooth devices report to the system
// (headphones, mice, keyboards, trackpads and other accessories), from the
// Bluetooth service on the system bus (BlueZ): its managed objects, each
// device's org.bluez.Device1 properties and, when the device reports a
// level, its org.bluez.Battery1 "Percentage".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Core/Foundation/Record.h"
#include "Platform/Bus.h"

namespace ombrelith::privateapis {

struct BluetoothBatteries {
  BluetoothBatteries() = delete;

  // One connected device with at least one usable level.
  struct Reading {
    std::string address;  // the device's address; its name, or "?", when it has none
    std::string name;     // "Bluetooth device" when it has none
    std::optional<int> single;     // percent, 1 to 100: a device with one battery
    std::optional<int> left;       // the left part of a pair
    std::optional<int> right;      // the right part of a pair
    std::optional<int> caseLevel;  // the charging case

    // A reading from the four raw levels in the order single, left, right,
    // case; a level counts only from 1 to 100. None when no level counts or
    // the list does not hold exactly four.
    static std::optional<Reading> make(std::string address, std::string name,
                                       const std::vector<std::optional<std::int64_t>>& levels);

    friend bool operator==(const Reading&, const Reading&) = default;
  };

  // What the system tells of one paired device.
  struct Device {
    bool connected = false;
    std::optional<std::string> address;
    std::optional<std::string> nameOrAddress;
    // The raw levels single, left, right, case; absent where not reported.
    std::vector<std::optional<std::int64_t>> levels = std::vector<std::optional<std::int64_t>>(4);
    friend bool operator==(const Device&, const Device&) = default;
  };

  // A property value as it came over the bus: Booleans, integers of every
  // width and texts (object paths and signatures among them); any other
  // type is kept as "none".
  using PropertyValue = std::variant<std::monostate, bool, std::int64_t, std::string>;
  using Properties = std::map<std::string, PropertyValue>;
  // One managed object: its path and its interfaces' properties.
  struct BusObject {
    std::string path;
    std::map<std::string, Properties> interfaces;
    friend bool operator==(const BusObject&, const BusObject&) = default;
  };

  // The device of a managed object, or none when it is not a paired device.
  static std::optional<Device> device(const BusObject& object);
  // None when the device is not connected or reports no usable level.
  static std::optional<Reading> reading(const Device& device);
  // The readings of the paired devices among the objects, in their order.
  static std::vector<Reading> readings(const std::vector<BusObject>& objects);

  // Whether the Bluetooth service is reachable on the system bus: Linux asks
  // the user for no Bluetooth permission, so reachable means granted.
  static bool isAuthorized();

  // The readings of the connected devices; empty when `isAuthorized`
  // answers false or the service cannot be asked (said once in the log).
  static std::vector<Reading> readings(const std::function<bool()>& isAuthorized = &BluetoothBatteries::isAuthorized);

  // Every object the Bluetooth service manages ("GetManagedObjects" of
  // org.freedesktop.DBus.ObjectManager at "/" of `service`), over `bus`,
  // answered within two seconds.
  static std::expected<std::vector<BusObject>, platform::BusError> managedObjects(
      platform::Bus& bus, const std::string& service = "org.bluez");
};
OMBRELITH_RECORD(BluetoothBatteries::Reading, address, name, single, left, right, caseLevel);

}  // namespace ombrelith::privateapis
