/*
 * Compares the source sets made for demonstration and live mode, to check which slots are filled
 * and which objects two sets share.
 */
#include <gtest/gtest.h>

#include "App/HubSources.h"

namespace ombrelith::app {
namespace hub_sources_tests {

TEST(HubSources, EachSwitchReplacesEverySlotAndLiveKeepsItsSharedReader) {
  auto demo = HubSources::onDemand(true);
  auto live = HubSources::onDemand(false);
  auto liveAgain = HubSources::onDemand(false);
  for (const auto& sources : {demo, live}) {
    EXPECT_TRUE(sources.processDetails && sources.processArguments && sources.driveHealth && sources.sleepBlockers &&
                sources.crashReports);
  }
  EXPECT_TRUE(demo.audio && demo.softwareUpdates);
  EXPECT_NE(demo.crashReports, live.crashReports);
  // These compare object identity: two live sets share one process reader, while each gets its own
  // crash report source.
  EXPECT_EQ(live.processDetails, liveAgain.processDetails);
  EXPECT_NE(live.crashReports, liveAgain.crashReports);
}

}  // namespace hub_sources_tests
}  // namespace ombrelith::app
