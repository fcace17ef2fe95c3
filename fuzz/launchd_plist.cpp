// A launchd job description as the startup list reads it. A reading must
// survive its JSON form unchanged, and building the item from it must not
// fail whatever the file holds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/Foundation/JsonCoding.h"
#include "Startup/StartupScanner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace startup = ombrelith::startup;
  namespace json = ombrelith::core::json;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (auto plist = startup::LaunchdPlist::parse(bytes)) {
    auto again = json::decode<startup::LaunchdPlist>(json::encode(*plist));
    if (!again || *again != *plist) std::abort();
    (void)plist->startupSchedule();
  }
  startup::StartupEnvironment environment;
  environment.home = "/home/fuzz";
  environment.exists = [](const std::string& path) { return path.size() % 2 == 0; };
  const auto item =
      startup::StartupScanner::item("/home/fuzz/Library/LaunchAgents/job.plist", bytes,
                                    startup::StartupLocation::userLaunchAgents, std::nullopt, environment);
  auto decoded = json::decode<startup::StartupItem>(json::encode(item));
  if (!decoded || *decoded != item) std::abort();
  return 0;
}
