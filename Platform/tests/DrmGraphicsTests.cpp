/*
 * Checks the graphics figures taken from text the kernel and the PCI database provide: a process's
 * usage from DRM fdinfo, a device's name from its ids, the list of cards, and the reason why a
 * machine has no figures. The parsers get literal text, while the card tests build a small sysfs
 * tree in a temporary folder and pass it as the system root. Names depend on both sides, since a
 * card's ids come from the tree and its model from the database file. Unusable values are expected
 * to be left out without spoiling the rest.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Platform/DrmGraphics.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace drm_graphics_tests {

TEST(DrmGraphics, FdinfoUsage) {
  // One text holds good and bad lines together, so it also shows that a bad line does not stop the
  // ones after it. The blit engine has a time without a unit and must not appear at all.
  auto client = parseDrmFdinfo(42,
                               "pos:\t0\nflags:\t02100002\n"
                               "drm-driver:\ti915\n"
                               "drm-client-id:\t7\n"
                               "drm-pdev:\t0000:00:02.0\n"
                               "drm-engine-render:\t1500 ns\n"
                               "drm-engine-video:\t25 ns\n"
                               "drm-engine-capacity-video:\t2\n"
                               "drm-engine-capacity-copy:\t0\n"
                               "drm-cycles-render:\t99\n"
                               "drm-total-cycles-render:\t1000\n"
                               "drm-maxfreq-render:\t1300 MHz\n"
                               "drm-curfreq-render:\t300 MHz\n"
                               "drm-engine-copy:\tgarbage ns\n"
                               "drm-engine-blit:\t12\n"
                               "drm-total-system0:\t4096 KiB\n"
                               "drm-total-local0:\t2 MiB\n"
                               "drm-resident-system0:\t1024 KiB\n"
                               "drm-resident-local0:\t512\n"
                               "drm-shared-system0:\t99 MiB\n"
                               "drm-resident-stolen:\t7 PiB\n");
  ASSERT_TRUE(client);
  DrmClient expected{.pid = 42, .clientID = "7", .pciSlot = "0000:00:02.0", .driver = "i915"};
  // 1300 MHz becomes 1,300,000,000 Hz. The current frequency goes nowhere, and without a capacity
  // line the capacity is 1.
  expected.engines["render"] = {
      .nanoseconds = 1500, .cycles = 99, .totalCycles = 1000, .maxHertz = 1'300'000'000, .capacity = 1};
  expected.engines["video"] = {.nanoseconds = 25, .capacity = 2};
  expected.engines["copy"] = {.capacity = 1};  // a capacity of 0 is one engine; its time is no number
  // 1024 KiB is 1,048,576 bytes, and the 512 has no unit and counts as bytes: 1,049,088 together.
  // Shared memory is in neither sum.
  expected.residentBytes = 1024 * 1024 + 512;  // an unknown unit is left out
  // 4096 KiB and 2 MiB are 4 + 2 = 6 MiB.
  expected.totalBytes = 6 * 1024 * 1024;
  EXPECT_EQ(*client, expected);
  // Resident memory is preferred although the total is larger.
  EXPECT_EQ(client->memoryBytes(), expected.residentBytes);
}

TEST(DrmGraphics, OlderMemoryKeysAndLimits) {
  auto amd = parseDrmFdinfo(1, "drm-client-id:\t3\ndrm-memory-vram:\t2048 KiB\ndrm-memory-gtt:\t1 MiB\n");
  ASSERT_TRUE(amd);
  // The drm-memory keys count as resident: 2048 KiB + 1 MiB is 3 MiB.
  EXPECT_EQ(amd->residentBytes, 3u * 1024 * 1024);
  // The first value is already the largest 64-bit number, so adding 9 GiB would wrap round to 9
  // GiB - 1. The third overflows by itself when multiplied by its unit.
  auto huge = parseDrmFdinfo(1,
                             "drm-client-id:\t3\ndrm-total-a:\t18446744073709551615\ndrm-total-b:\t9 GiB\n"
                             "drm-total-c:\t18446744073709551615 MiB\n");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->totalBytes, UINT64_MAX);  // the sum stops at the top; a value past it is left out
  // With no resident figure, the total is used.
  EXPECT_EQ(huge->memoryBytes(), UINT64_MAX);
}

TEST(DrmGraphics, OnlyDrmClientsCount) {
  EXPECT_EQ(parseDrmFdinfo(1, "pos:\t0\nflags:\t02\nmnt_id:\t9\n"), std::nullopt);
  EXPECT_EQ(parseDrmFdinfo(1, "drm-driver:\tamdgpu\ndrm-engine-gfx:\t5 ns\n"), std::nullopt);  // no client id
  // A client id is enough to count as a client, even without engines or memory.
  auto bare = parseDrmFdinfo(1, "drm-driver:\tv3d\ndrm-client-id:\t3\n");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->engines.empty());
  EXPECT_EQ(bare->pciSlot, std::nullopt);
  // Nothing reported is no value, not 0 bytes.
  EXPECT_EQ(bare->memoryBytes(), std::nullopt);
}

TEST(DrmGraphics, PCIDeviceNames) {
  // Vendors start at the margin, devices have one tab and subsystems two. A device belongs to the
  // last vendor above it.
  constexpr std::string_view database =
      "# comment\n"
      "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
      "\t73bf  Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]\n"
      "\t\t1002 0e3a  Radeon RX 6900 XT\n"
      "\t1638  Cezanne\n"
      "1093  National Instruments\n"
      "\t73bf  PCI-8517 FlexRay\n"
      "\t1000  []\n"
      "C 03  Display controller\n"
      "\t00  VGA compatible controller\n";
  // The text in brackets is the product's name and is preferred; a line without brackets gives its
  // whole text, as below.
  EXPECT_EQ(pciDeviceName(database, 0x1002, 0x73bf), "Radeon RX 6800/6800 XT / 6900 XT");
  EXPECT_EQ(pciDeviceName(database, 0x1002, 0x1638), "Cezanne");
  EXPECT_EQ(pciDeviceName(database, 0x1093, 0x73BF), "PCI-8517 FlexRay");  // the device under its own vendor
  // Empty brackets hold no name, so the text is kept as it stands.
  EXPECT_EQ(pciDeviceName(database, 0x1093, 0x1000), "[]");
  EXPECT_EQ(pciDeviceName(database, 0x1002, 0x0e3a), std::nullopt);  // a subsystem, not a device
  EXPECT_EQ(pciDeviceName(database, 0x8086, 0x46a6), std::nullopt);
  // Read as a vendor, "C 03" with "00" below it would match these ids.
  EXPECT_EQ(pciDeviceName(database, 0x0003, 0x0000), std::nullopt);  // a class is no vendor
}

TEST(DrmGraphics, EveryCardWithItsDriverAndModel) {
  // Six entries, of which four are cards: the connector card0-eDP-1 and the render node must not
  // be listed.
  const ombrelith::testing::TestFolder tree;
  tree.write("sys/class/drm/card0/device/uevent", "DRIVER=i915\nPCI_ID=8086:46A6\nPCI_SLOT_NAME=0000:00:02.0\n");
  tree.write("sys/class/drm/card0-eDP-1/status", "connected\n");
  tree.write("sys/class/drm/card1/device/uevent", "PCI_ID=1002:73BF\nPCI_SLOT_NAME=0000:03:00.0\n");
  // The link's target does not exist in the tree, so the driver's name has to come from the last
  // part of the link's own text.
  std::filesystem::create_symlink("../../../bus/pci/drivers/amdgpu", tree / "sys/class/drm/card1/device/driver");
  tree.write("sys/class/drm/card2/device/uevent", "OF_NAME=gpu\n");
  std::filesystem::create_symlink("../../../bus/platform/drivers/panfrost", tree / "sys/class/drm/card2/device/driver");
  // This card has neither ids nor a driver, only a product name, which is shown as it is.
  tree.write("sys/class/drm/card3/device/product_name", "Radeon 780M\n");
  tree.write("sys/class/drm/renderD128/dev", "226:128\n");
  auto database = tree.write("pci.ids", "1002  AMD\n\t73bf  Navi 21 [Radeon RX 6900 XT]\n");

  // The checks below go by index, so the cards have to come in the order of their numbers.
  auto cards = findDrmCards(SystemRoots::under(tree.path()), database);
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].driver, "i915");
  EXPECT_EQ(cards[0].pciSlot, "0000:00:02.0");
  EXPECT_EQ(cards[0].displayName(), "i915");  // not in the database: the driver's own name
  EXPECT_EQ(cards[1].driver, "amdgpu");       // from the driver link
  EXPECT_EQ(cards[1].displayName(), "Radeon RX 6900 XT");
  EXPECT_EQ(cards[2].driver, "panfrost");
  EXPECT_EQ(cards[2].pciSlot, std::nullopt);
  EXPECT_EQ(cards[3].displayName(), "Radeon 780M");
  // Without a database the lookup fails quietly and the driver's name takes the model's place.
  EXPECT_EQ(findDrmCards(SystemRoots::under(tree.path()), tree / "missing")[1].displayName(), "amdgpu");
}

TEST(DrmGraphics, WhyAMachineGivesNoFigures) {
  const ombrelith::testing::TestFolder tree;
  const auto roots = SystemRoots::under(tree.path());
  // The library can be opened here, yet having no card is the reason given.
  EXPECT_EQ(graphicsAbsence(roots, "libc.so.6"), GraphicsAbsence::noCard);
  tree.write("sys/class/drm/card0/device/uevent", "DRIVER=nvidia\n");
  // The library's name is a parameter, so libc.so.6 can serve as one that opens and the test needs
  // no NVIDIA driver installed.
  EXPECT_EQ(graphicsAbsence(roots, "/nonexistent/libnvidia-ml.so.1"), GraphicsAbsence::nvidiaLibraryMissing);
  EXPECT_EQ(graphicsAbsence(roots, "libc.so.6"), std::nullopt);  // a library is there to open
  tree.write("sys/class/drm/card0/device/uevent", "DRIVER=nouveau\n");
  // For this driver a library that opens changes nothing.
  EXPECT_EQ(graphicsAbsence(roots, "libc.so.6"), GraphicsAbsence::driverReportsNone);
  tree.write("sys/class/drm/card1/device/uevent", "DRIVER=i915\n");
  // One card able to give figures is enough, even beside one that gives none.
  EXPECT_EQ(graphicsAbsence(roots, "libc.so.6"), std::nullopt);
}

TEST(DrmGraphics, NoCardsUnderAnEmptyRoot) {
  // Missing folders give empty lists, not an error.
  EXPECT_TRUE(findDrmCards(SystemRoots::under("/nonexistent")).empty());
  EXPECT_TRUE(readDrmClients(SystemRoots::under("/nonexistent")).empty());
}

}  // namespace drm_graphics_tests
}  // namespace ombrelith::platform
