#pragma once

// Which temperature sensors make up the four temperatures the system reports
// (CPU, GPU, battery, SSD), how a group's values become one temperature, and
// what kind of accessory a product name describes. Pure: tables and
// functions of their arguments, usable from any thread.
//
// A sensor is named by its key "<chip>/<device>/<channel>": the hardware
// monitor's chip name, the device the monitor belongs to, and the channel's
// label or, without one, "temp<N>" ("coretemp/coretemp.0/Package id 0",
// "nvme/nvme0/Composite", "amdgpu/0000:03:00.0/edge"). Monitor numbers change
// from boot to boot; keys do not, so they can be remembered.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/Record.h"
#include "Core/Records/SystemSample.h"

namespace ombrelith::sensors {

struct SensorKeys {
  SensorKeys() = delete;

  // The sensors averaged into one reported temperature.
  struct Group {
    std::string id;    // "cpu", "gpu", "battery", "ssd"
    std::string name;  // "CPU", "GPU", "Battery", "SSD" (not localized)
    std::vector<std::string> keys;

    friend bool operator==(const Group&, const Group&) = default;
  };

  // What a temperature sensor measures.
  enum class Role { cpu, gpu, battery, ssd, other };

  struct Key {
    std::string chip;
    std::string device;
    std::string channel;  // the label, or "temp<N>"

    std::string name() const;
    // Nothing unless the text has a chip, a device and a channel. The chip
    // and the device hold no "/"; the channel may.
    static std::optional<Key> parse(std::string_view name);

    friend bool operator==(const Key&, const Key&) = default;
  };

  // Values outside this range (in degrees Celsius) are discarded.
  static constexpr double plausibleMinimum = 5;
  static constexpr double plausibleMaximum = 125;
  // The CPU and GPU groups each hold at most this many keys; the battery
  // group at most batteryLimit.
  static constexpr std::size_t groupLimit = 8;
  static constexpr std::size_t batteryLimit = 3;

  // Where the processor's temperature is found when no hardware monitor of
  // the processor gives one: the names of the kernel's thermal zones for the
  // processor (Intel's package zone; "cpu-thermal", "cpu0-thermal"... on
  // boards), asked in this order, at most hidLimit values in all.
  static constexpr std::array<std::string_view, 2> cpuSensorPrefixes{"x86_pkg_temp", "cpu"};
  static constexpr std::size_t hidLimit = 8;

  // The role of a sensor from its chip and channel (see the rules in the
  // implementation).
  static Role role(std::string_view chip, std::string_view channel);

  // The groups from every temperature key the sensors offer, in the order
  // CPU, GPU, battery, SSD, leaving out a group that would be empty. Keys
  // that do not parse are passed over; duplicates collapse.
  static std::vector<Group> groups(const std::vector<std::string>& keys);

  // At most groupLimit keys of a list sorted by keyLess, spread evenly over
  // its kinds of sensor (package and core sensors, each processor of a
  // multi-processor machine); the result sorted by keyLess.
  static std::vector<std::string> thinned(const std::vector<std::string>& sortedKeys);

  // Text order with runs of digits compared by value ("Core 2" before
  // "Core 10"), the same in every locale.
  static bool keyLess(std::string_view a, std::string_view b);

  // The controller of Apple's machines names its temperature sensors by
  // four-character keys ("Tp01", "TB0T"), differently from one chip family
  // to the next. A family is matched by its name as a whole word in the
  // processor's brand string; a key belongs to its CPU or GPU group when it
  // starts with one of the family's prefixes (case-sensitive). Linux
  // machines have no such controller, so these rules are not on the live
  // path: the hardware monitors' keys above are grouped by role instead.
  struct Family {
    std::string name;
    std::vector<std::string> cpuPrefixes;
    std::vector<std::string> gpuPrefixes;

    friend bool operator==(const Family&, const Family&) = default;
  };

  // The families, tried in this order, and the one used when none matches.
  static const std::vector<Family> families;
  static const Family fallbackFamily;
  // The battery keys in the order they are used, and the drive keys in order
  // of preference (only the first present one is used).
  static constexpr std::array<std::string_view, 3> batteryKeys{"TB0T", "TB1T", "TB2T"};
  static constexpr std::array<std::string_view, 3> ssdKeys{"TH0x", "TH0a", "TH0b"};

  // The first family whose name stands in the brand string as a whole word
  // (what the regular expression "\b<name>\b" finds); the fallback when none
  // does, an empty brand string included.
  static const Family& family(std::string_view brand);

  // The groups from the controller's keys, in the order CPU, GPU, battery,
  // SSD, leaving out a group that would be empty. Only keys of exactly four
  // characters beginning with "T" count, duplicates collapsing. The CPU and
  // GPU groups hold the keys with the family's prefixes in plain text order,
  // thinned to at most groupLimit by spreading evenly over the keys' first
  // two characters; the battery group the batteryKeys present, in their
  // order; the SSD group the first of the ssdKeys present.
  static std::vector<Group> groups(const std::vector<std::string>& keys, const Family& family);

  // A value of the controller decoded by its data type's four-character name:
  // "flt " (a little-endian IEEE single), "ui8 ", "si8 ", "ui16", "ui32" and
  // the fixed-point "fpe2" (two fraction bits) and "sp78" (signed, eight
  // fraction bits), the integer and fixed-point types big-endian. Nothing for
  // another type or fewer bytes than the type needs; extra bytes are ignored.
  static std::optional<double> value(std::string_view type, std::span<const std::uint8_t> bytes);

  // The mean of the plausible values (NaN dropped); nothing when none is left.
  static std::optional<double> temperature(const std::vector<double>& values);

  // The kind of accessory a product name describes.
  static core::PeripheralBattery::Kind kind(std::string_view productName);
};
OMBRELITH_RECORD(SensorKeys::Group, id, name, keys);

OMBRELITH_JSON_CODING(SensorKeys::Group);

}  // namespace ombrelith::sensors
