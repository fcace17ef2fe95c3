#include <gtest/gtest.h>

#include "Core/Devices/SystemProcessDescriptions.h"

namespace ombrelith::core {
namespace system_process_descriptions_tests {

TEST(SystemProcesses, DescribesTheWellKnownOnes) {
  struct Case {
    const char* name;
    std::optional<std::string> description;
  };
  const Case cases[] = {
      {"mdworker_shared", "Spotlight indexing"},
      {"WindowServer", "Drawing everything on screen"},
      {"windowserver", std::nullopt},
      {"XprotectService", "Checking apps and downloads are safe"},
      {"XProtectPluginService", "Checking apps and downloads are safe"},
      {"XProtectService", std::nullopt},
      {"kernel_task", "The system core; also holds the processor back to keep the computer cool"},
      {"com.apple.WebKit.WebContent", "A web page in Safari or an app"},
      {"com.apple.WebKit.WebContent.2", "A web page in Safari or an app"},
      {"com.apple.WebKit.GPU", "Graphics for web pages"},
      {"spotlightknowledged-helper", "Spotlight learning what's in your files"},
      {"mediaanalysisd.service", "Photos analyzing your library"},
      {"mediaanalysisd-", "Photos analyzing your library"},
      // Only the three families take suffixes.
      {"mdworker2", std::nullopt},
      {"powerd_helper", std::nullopt},
      {"launchd.development", std::nullopt},
      {"mediaanalysisdx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemProcesses::describe(c.name), c.description) << c.name;
}

}  // namespace system_process_descriptions_tests
}  // namespace ombrelith::core
