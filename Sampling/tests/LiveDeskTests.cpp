/*
 * Checks what is said about displays, ports, wired devices and the lid, and which source wins when
 * several answer. A LiveDesk is built from three replaceable parts: file roots, a function that
 * opens the bus and a function that runs the profiler. Most tests use the desk fixture with no bus
 * and a canned or silent profiler. The profiler's time limit is tested with real shell scripts,
 * and the lid's bus answer with a fake logind on a private bus. The last test uses the defaults on
 * the real machine and checks only the time taken.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <cmath>
#include <iostream>
#include <string>

#include "Core/Foundation/Clock.h"
#include "Sampling/LiveDesk.h"
#include "Testing/FakeBusService.h"
#include "Testing/Fixtures.h"
#include "Testing/PrivateBus.h"
#include "Testing/TestFolder.h"

namespace ombrelith::sampling {
namespace live_desk_tests {

using namespace std::chrono_literals;
using C = core::DeskPortContent;

const platform::SystemRoots deskFixtureRoots = platform::SystemRoots::under(ombrelith::testing::fixtures / "desk");

// Opening fails with the kind "absent" at each call, which leaves the files as the only source for
// the lid.
LiveDesk::BusOpener noDeskBus() {
  return [] {
    return std::expected<platform::Bus, platform::BusError>(std::unexpect,
                                                            platform::BusError{platform::BusError::Kind::absent});
  };
}

// With false, each request goes unanswered. With true, displays and USB are answered and other
// types are not, so one desk can show both the profiler's data and the kernel's.
LiveDesk::ProfilerRun profilerOf(bool answers) {
  return [answers](const std::string& type) -> std::optional<std::string> {
    if (!answers) return std::nullopt;
    // The id is a text here and has to match the number 103 that the kernel side gives the same
    // display.
    if (type == "SPDisplaysDataType")
      return R"({"SPDisplaysDataType": [{"spdisplays_ndrvs": [{"_spdisplays_displayID": "103", "_name": "Desk monitor"}]}]})";
    if (type == "SPUSBHostDataType") return R"({"SPUSBHostDataType": [{"_items": [{"_name": "Profiled stick"}]}]})";
    return std::nullopt;
  };
}

TEST(LiveDesk, SampleCountsExternalDisplaysAndTheLargest) {
  LiveDesk desk(deskFixtureRoots, noDeskBus(), profilerOf(false));
  const auto at = core::dateFromReference(800'000'000);
  EXPECT_EQ(desk.sample(at), (core::DeskSample{at, 1, 2560, 1440, true}))
      << "the built-in panel is not counted; the lid from the ACPI switch";

  // Two external displays of equal area: the first listed wins. Without
  // EDID the kernel's first mode is the native size; no lid switch, no lid.
  ombrelith::testing::TestFolder tree;
  // 2560x1440 and 1440x2560 both cover 3686400 pixels, so only the tie rule decides, and a swapped
  // width and height would reveal the wrong choice.
  for (const char* name : {"card0-DP-1", "card0-DP-2", "card1-HDMI-A-1"}) {
    tree.write(std::string("sys/class/drm/") + name + "/status", "connected\n");
    tree.write(std::string("sys/class/drm/") + name + "/modes",
               std::string(name) == "card0-DP-2" ? "1440x2560\n" : "2560x1440\n");
  }
  // Replaces the mode written in the loop. At 921600 pixels this display adds to the count of
  // three but can't be the largest.
  tree.write("sys/class/drm/card1-HDMI-A-1/modes", "1280x720\n");
  LiveDesk two(platform::SystemRoots::under(tree.path()), noDeskBus(), profilerOf(false));
  EXPECT_EQ(two.sample(at), (core::DeskSample{at, 3, 2560, 1440, std::nullopt}));
  // With no files at all the answer is zeros and no lid, not a failure.
  LiveDesk none(platform::SystemRoots::under("/nonexistent"), noDeskBus(), profilerOf(false));
  EXPECT_EQ(none.sample(at), (core::DeskSample{at, 0, 0, 0, std::nullopt}));
}

TEST(LiveDesk, DetailsFromTheKernelAndTheProfilerWhereItAnswers) {
  LiveDesk desk(deskFixtureRoots, noDeskBus(), profilerOf(false));
  const auto details = desk.details();

  ASSERT_EQ(details.displays.size(), 2u);
  const auto& dell = details.displays[0];
  EXPECT_EQ(dell.id, 103u);
  EXPECT_EQ(dell.name, "DELL U2719D");
  EXPECT_EQ(dell.nativeWidth, 2560);
  EXPECT_EQ(dell.looksLikeWidth, 2560);
  EXPECT_DOUBLE_EQ(dell.refreshRate, 59.95);
  ASSERT_TRUE(dell.inches);
  EXPECT_NEAR(*dell.inches, 26.97, 0.01);
  EXPECT_EQ(dell.connection, "HDMI") << "two ports carry displays: the connector's own kind";
  const auto& panel = details.displays[1];
  EXPECT_EQ(panel.name, "Built-in display");
  EXPECT_TRUE(panel.isBuiltIn);
  EXPECT_FALSE(panel.connection);

  const std::vector<core::DeskDetails::Port> ports = {
      {"USB-C 1", true, {C::display, C::thunderbolt, C::usb}},
      {"USB-C 2", false, {}},
      {"HDMI", true, {C::display}},
  };
  EXPECT_EQ(details.ports, ports);
  // Two Thunderbolt devices come first, then five USB ones, so index 2 is the first USB device.
  ASSERT_EQ(details.devices.size(), 7u);
  EXPECT_EQ(details.devices[0].name, "TS3 Plus");
  EXPECT_TRUE(details.devices[0].isThunderbolt);
  EXPECT_EQ(details.devices[2].name, "USB2.0 Hub");
  EXPECT_EQ(details.lidClosed, true);

  LiveDesk profiled(deskFixtureRoots, noDeskBus(), profilerOf(true));
  const auto more = profiled.details();
  EXPECT_EQ(more.displays[0].name, "Desk monitor") << "the profiler's name for the display's id";
  // The two Thunderbolt devices stay and the five USB ones give way to the profiler's single
  // stick: 2 + 1 = 3. The lists are replaced as a whole, not merged.
  ASSERT_EQ(more.devices.size(), 3u) << "the profiler's USB list, the kernel's Thunderbolt one";
  EXPECT_EQ(more.devices[2].name, "Profiled stick");
}

// A profiler that hangs, even one that ignores SIGTERM, gives nothing and
// returns its caller's thread soon after the limit; a finished run's output
// counts whatever its status.
TEST(LiveDesk, ProfilerRunsAreBoundedInTime) {
  ombrelith::testing::TestFolder folder;
  auto script = [&](const char* name, const std::string& body) {
    // The script is started as a program, so it needs the interpreter line and, next, the
    // permission to execute.
    auto path = folder.write(name, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0700);
    return path.string();
  };
  // Prints half an object before it loops, so the check also shows that output from a run cut
  // short is not handed on.
  const auto hanging = script("hangs", "trap '' TERM\nprintf '{\"partial\": '\nwhile :; do sleep 1; done");
  const auto start = core::ContinuousClock::now();
  EXPECT_FALSE(LiveDesk::profile("SPUSBHostDataType", hanging, 300ms));
  // Ten times the limit of 300 ms, which leaves room for stopping the script on a busy machine.
  EXPECT_LT(core::ContinuousClock::now() - start, 3s);

  // The script echoes its fourth argument, so this also fixes the place of the data type on the
  // profiler's command line. Exit status 3 must not void the complete output.
  const auto failing = script("fails", "printf '{\"%s\": []}' \"$4\"\nexit 3");
  EXPECT_EQ(LiveDesk::profile("SPUSBHostDataType", failing, 5s), R"({"SPUSBHostDataType": []})");
  EXPECT_FALSE(LiveDesk::profile("SPUSBHostDataType", (folder / "missing").string(), 5s));
  EXPECT_FALSE(LiveDesk::profile("SPDisplaysDataType")) << "no profiler on this system";
}

struct FakeLogind {
  static int lidClosed(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    // The type "b" takes an int from the argument list; 0 is sent as false, an open lid.
    return sd_bus_message_append(reply, "b", 0);
  }
  void serve(sd_bus* bus) {
    // Static because sd-bus keeps a pointer to the table and does not copy it.
    static const sd_bus_vtable manager[] = {SD_BUS_VTABLE_START(0), SD_BUS_PROPERTY("LidClosed", "b", lidClosed, 0, 0),
                                            SD_BUS_VTABLE_END};
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", manager, this);
  }
};

TEST(LiveDeskBus, LogindSaysWhetherTheLidIsClosed) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ombrelith::testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());
  // Declared before the service, so it is destroyed after it: the callback holds a reference to
  // this object.
  FakeLogind fake;
  ombrelith::testing::FakeBusService service(bus.address(), "org.freedesktop.login1",
                                             [&](sd_bus* b) { fake.serve(b); });
  // The name must be on the bus before a desk asks for it, or the lid would be read from the file
  // instead.
  ASSERT_TRUE(service.isReady());
  const auto address = bus.address();
  // The fixture's switch file says closed, so an answer of false can only have come from the bus.
  LiveDesk desk(
      deskFixtureRoots, [address] { return platform::Bus::at(address); }, profilerOf(false));
  EXPECT_EQ(desk.lidClosed(), false) << "logind's answer over the switch file's";
  // The same bus answer counts for nothing here, as no switch file shows that a lid exists. The
  // result is no value, not "open".
  LiveDesk noLid(
      platform::SystemRoots::under("/nonexistent"), [address] { return platform::Bus::at(address); },
      profilerOf(false));
  EXPECT_FALSE(noLid.lidClosed()) << "logind answers false on machines without a lid";
}

// This machine's own desk, within the limits.
TEST(LiveDeskLive, AnswersOnThisMachine) {
  LiveDesk desk;
  const auto start = std::chrono::steady_clock::now();
  const auto sample = desk.sample(core::ReferenceClock::now());
  const auto details = desk.details();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The lid has three outcomes: no value prints "none", and a value prints "closed" or "open".
  std::cout << "external displays " << sample.externalDisplays << ", displays " << details.displays.size() << ", ports "
            << details.ports.size() << ", wired devices " << details.devices.size() << ", lid "
            << (details.lidClosed ? (*details.lidClosed ? "closed" : "open") : "none") << ", " << took << " s\n";
  // The limit covers sample() and details() together.
  EXPECT_LT(took, 10.0);
}

}  // namespace live_desk_tests
}  // namespace ombrelith::sampling
