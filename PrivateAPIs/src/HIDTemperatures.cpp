/*
 * Reads the temperature channels whose product name starts with a prefix into a map from name to
 * degrees Celsius, up to a limit. An empty optional means the channels could not be listed, which
 * is logged once per sys root, while an empty map means that none matched or could be read.
 */
#include "PrivateAPIs/HIDTemperatures.h"

#include <mutex>
#include <set>

#include "Core/Foundation/Log.h"
#include "Platform/TemperatureSensors.h"

namespace ombrelith::privateapis {

namespace {

void reportUnavailable(const std::filesystem::path& sys) {
  static std::mutex mutex;
  static std::set<std::filesystem::path> reported;
  std::lock_guard lock(mutex);
  if (reported.insert(sys).second)
    core::logger("privateapis", "hid")->info("hwmon and thermal zone temperatures unavailable");
}

}  // namespace

std::optional<std::map<std::string, double>> HIDTemperatures::read(std::string_view prefix, std::int64_t limit,
                                                                   const platform::SystemRoots& roots) {
  auto channels = platform::temperatureChannels(roots);
  if (!channels) {
    reportUnavailable(roots.sys);
    return std::nullopt;
  }

  std::map<std::string, double> temperatures;
  for (const auto& channel : *channels) {
    // Past the limit nothing more is read; the rest are only passed over.
    if (static_cast<std::int64_t>(temperatures.size()) >= limit) continue;
    std::string name = channel.productName();
    if (!name.starts_with(prefix) || temperatures.contains(name)) continue;
    // A failed read takes up neither the name nor a place under the limit, so a later channel of
    // the same name can still supply the value; after a success, later duplicates are ignored.
    auto celsius = platform::readCelsius(channel);
    if (!celsius) continue;
    temperatures.emplace(std::move(name), *celsius);
  }
  return temperatures;
}

}  // namespace ombrelith::privateapis
