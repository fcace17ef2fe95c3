/*
 * Joins battery readings from input devices with those from Bluetooth so that a device seen by
 * both appears once. Repeated input readings are dropped first; each Bluetooth entry then claims
 * at most one unclaimed reading, by address if it can and by likeness otherwise. Unclaimed
 * readings are added at the end, and the result is sorted by name, then id.
 */
#include "Core/Devices/PeripheralMerge.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Core/Foundation/UnicodeText.h"

namespace ombrelith::core {

namespace {

using Kind = PeripheralBattery::Kind;

bool contains(std::string_view text, std::string_view part) {
  // An empty part would be found in every text, so a device without a name would match them all.
  return !part.empty() && text.find(part) != std::string_view::npos;
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Two names for the same device: one holds the other, or the input device's
// name has a kind word that the Bluetooth name holds too.
bool namesMatch(std::string_view hidName, std::string_view bluetoothName) {
  const std::string h = unicode::lowercased(hidName);
  const std::string b = unicode::lowercased(bluetoothName);
  if (contains(h, b) || contains(b, h)) return true;
  for (const auto word : words(h))
    if ((word == "keyboard" || word == "trackpad" || word == "mouse") && contains(b, word)) return true;
  return false;
}

bool alike(const PeripheralBattery& hid, const PeripheralBattery& bluetooth) {
  if (hid.kind != bluetooth.kind) return false;
  if (hid.kind != Kind::mouse && hid.kind != Kind::keyboard && hid.kind != Kind::trackpad) return false;
  // The negated form also refuses a percent that is NaN.
  if (!(std::abs(hid.percent - bluetooth.percent) <= PeripheralMerge::likenessPercent)) return false;
  return namesMatch(hid.name, bluetooth.name);
}

}  // namespace

// Makes "AA:BB" and "aa-bb" compare equal; an empty address counts as none.
std::optional<std::string> PeripheralMerge::normalized(const std::optional<std::string>& address) {
  if (!address || address->empty()) return std::nullopt;
  std::string out = unicode::lowercased(*address);
  std::replace(out.begin(), out.end(), ':', '-');
  return out;
}

std::vector<PeripheralBattery> PeripheralMerge::merge(const std::vector<HIDReading>& hid,
                                                      const std::vector<PeripheralBattery>& bluetooth) {
  struct Entry {
    const HIDReading* reading;
    std::optional<std::string> address;  // normalized
    bool claimed = false;
  };
  std::vector<Entry> readings;
  std::set<std::string> keys;
  for (const auto& r : hid) {
    auto address = normalized(r.address);
    // The key is the address, or the battery's id when there is none; the first reading with a key
    // wins.
    if (!keys.insert(address ? *address : r.battery.id).second) continue;
    readings.push_back(Entry{&r, std::move(address)});
  }

  std::vector<PeripheralBattery> out;
  out.reserve(readings.size() + bluetooth.size());
  for (const auto& b : bluetooth) {
    // Points into readings, which must not grow from here on.
    Entry* found = nullptr;
    // An entry without an id skips this search, as an empty optional would equal that of a reading
    // without an address.
    if (const auto address = normalized(b.id)) {
      for (auto& e : readings)
        if (!e.claimed && e.address == address) {
          found = &e;
          break;
        }
    }
    if (!found) {
      for (auto& e : readings)
        if (!e.claimed && alike(e.reading->battery, b)) {
          found = &e;
          break;
        }
    }
    if (!found) {
      out.push_back(b);
      continue;
    }
    found->claimed = true;
    const auto& battery = found->reading->battery;
    // The Bluetooth side gives only the name shown; id, kind and percent stay those of the input
    // reading.
    out.push_back(PeripheralBattery{battery.id, b.name, battery.kind, battery.percent});
  }
  for (const auto& e : readings)
    if (!e.claimed) out.push_back(e.reading->battery);

  std::stable_sort(out.begin(), out.end(), [](const PeripheralBattery& a, const PeripheralBattery& b) {
    if (a.name != b.name) return a.name < b.name;
    return a.id < b.id;
  });
  return out;
}

}  // namespace ombrelith::core
