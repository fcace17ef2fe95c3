#include <gtest/gtest.h>

#include "Core/Devices/PowerEvent.h"
#include "Core/Foundation/JsonCoding.h"

namespace ombrelith::core {
namespace power_event_tests {

TEST(WakeCause, FromTheSystemsReasonText) {
  struct Case {
    const char* reason;
    WakeCause cause;
  };
  const Case cases[] = {
      {"", WakeCause::other},
      {"NUB.SPMI0.SW3 EC.Unknown", WakeCause::other},
      {"EC.LidOpen (User)", WakeCause::lid},
      {"lidopen", WakeCause::lid},
      {"EC.PwrBtn (User)", WakeCause::powerButton},
      {"power_button", WakeCause::powerButton},
      {"Multi-Touch", WakeCause::keyboardOrTrackpad},
      {"UserActivity Assertion", WakeCause::keyboardOrTrackpad},
      {"EC.ACAttach (Maintenance)", WakeCause::powerAdapter},
      {"wifibt", WakeCause::network},
      {"en0", WakeCause::network},
      {"wake-on-lan", WakeCause::network},
      {"bluetooth-le", WakeCause::bluetooth},
      {"BT.OHCI.Wake", WakeCause::bluetooth},
      {"XHC1", WakeCause::usb},
      {"xhc1", WakeCause::usb},
      {"rtc", WakeCause::scheduled},
      {"RTC (Alarm)", WakeCause::scheduled},
      // "alarm" is long enough to match inside a token.
      {"rtcalarm", WakeCause::scheduled},
      {"smc.70070000 rtcalarm", WakeCause::scheduled},
      {"wake xalarm", WakeCause::scheduled},
      // "rtc" is too short to match anywhere but at a token's start.
      {"xrtc", WakeCause::other},
      // The first row that matches decides.
      {"EC.Charger rtc", WakeCause::powerAdapter},
      {"rtc/Maintenance charger", WakeCause::powerAdapter},
      {"keyboard usb", WakeCause::keyboardOrTrackpad},
      // "-", "_" and "/" do not split tokens.
      {"foo/usb", WakeCause::other},
      {"x_hid", WakeCause::other},
  };
  for (const auto& c : cases) EXPECT_EQ(wakeCause(c.reason), c.cause) << '"' << c.reason << '"';
}

TEST(WakeCause, TextForms) {
  EXPECT_EQ(allCases<WakeCause>().size(), 9u);
  EXPECT_EQ(allCases<WakeCause>().front(), WakeCause::lid);
  EXPECT_EQ(toString(WakeCause::keyboardOrTrackpad), "keyboardOrTrackpad");
  EXPECT_EQ(fromString<WakeCause>("scheduled"), WakeCause::scheduled);
  EXPECT_EQ(fromString<WakeCause>("Scheduled"), std::nullopt);
}

TEST(PowerEvent, CodingAndKinds) {
  const PowerEvent wake{dateFromReference(795000000.25), PowerEvent::Kind::wake, "EC.LidOpen"};
  const std::string text = json::encodeText(wake);
  EXPECT_EQ(text, R"({"at":795000000.25,"kind":"wake","reason":"EC.LidOpen"})");
  EXPECT_EQ(json::decodeText<PowerEvent>(text), wake);
  EXPECT_EQ(json::encodeText(PowerEvent{dateFromReference(1), PowerEvent::Kind::sleep, std::nullopt}),
            R"({"at":1,"kind":"sleep"})");
  EXPECT_FALSE(json::decodeText<PowerEvent>(R"({"at":1,"kind":"hibernate"})"));
  EXPECT_EQ(fromString<PowerEvent::Kind>("wake"), PowerEvent::Kind::wake);
  EXPECT_EQ(fromString<PowerEvent::Kind>("Wake"), std::nullopt);

  auto noReason = wake;
  noReason.reason.reset();
  EXPECT_NE(wake, noReason);
  EXPECT_NE(std::hash<PowerEvent>{}(wake), std::hash<PowerEvent>{}(noReason));
}

}  // namespace power_event_tests
}  // namespace ombrelith::core
