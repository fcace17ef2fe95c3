#include <gtest/gtest.h>

#include "Platform/DrmGraphics.h"

namespace ombrelith::platform {
namespace drm_graphics_tests {

TEST(DrmGraphics, FdinfoEngineTimes) {
  auto client = parseDrmFdinfo(42,
                               "pos:\t0\nflags:\t02100002\n"
                               "drm-driver:\ti915\n"
                               "drm-client-id:\t7\n"
                               "drm-pdev:\t0000:00:02.0\n"
                               "drm-engine-render:\t1500 ns\n"
                               "drm-engine-video:\t25 ns\n"
                               "drm-engine-capacity-video:\t2\n"
                               "drm-cycles-render:\t99\n"
                               "drm-engine-copy:\tgarbage ns\n"
                               "drm-total-system:\t4096 KiB\n");
  ASSERT_TRUE(client);
  EXPECT_EQ(*client, (DrmClient{42, "7", "0000:00:02.0", {{"render", 1500}, {"video", 25}}}));
}

TEST(DrmGraphics, OnlyDrmClientsCount) {
  EXPECT_EQ(parseDrmFdinfo(1, "pos:\t0\nflags:\t02\nmnt_id:\t9\n"), std::nullopt);
  EXPECT_EQ(parseDrmFdinfo(1, "drm-driver:\tamdgpu\ndrm-engine-gfx:\t5 ns\n"), std::nullopt);  // no client id
  auto bare = parseDrmFdinfo(1, "drm-driver:\tv3d\ndrm-client-id:\t3\n");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->engineNanoseconds.empty());
  EXPECT_EQ(bare->pciSlot, std::nullopt);
}

TEST(DrmGraphics, NoCardsUnderAnEmptyRoot) {
  EXPECT_EQ(findBusyPercentCard(SystemRoots::under("/nonexistent")), std::nullopt);
  EXPECT_TRUE(readDrmClients(SystemRoots::under("/nonexistent")).empty());
}

}  // namespace drm_graphics_tests
}  // namespace ombrelith::platform
