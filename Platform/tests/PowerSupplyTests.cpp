/*
 * Checks how the attributes of a machine's power supplies turn into a description of its power
 * source. Each supply is a name with a map of attribute texts, so a key left out stands for a file
 * the driver does not have. The tests go from telling batteries from adapters, through charge
 * state and time left, to battery health, live readings and adapter wattage. Several cases are
 * about fallbacks: the name when the type is missing, the status when no adapter is listed, a
 * computed time when the driver gives none.
 */
#include <gtest/gtest.h>

#include "Platform/PowerSupply.h"

namespace ombrelith::platform {
namespace power_supply_tests {

PowerSupply supply(std::string name, std::map<std::string, std::string> attributes) {
  return {std::move(name), std::move(attributes)};
}

TEST(PowerSupply, WhichEntriesAreBatteriesAndAdapters) {
  EXPECT_TRUE(isSystemBattery(supply("BAT0", {{"type", "Battery"}})));
  EXPECT_TRUE(isSystemBattery(supply("BAT1", {})));  // no type file: the name says it
  EXPECT_TRUE(isSystemBattery(supply("CMB0", {{"type", "Battery"}, {"scope", "System"}})));
  // Scope Device marks the battery of a peripheral, such as a wireless mouse, which does not power
  // the machine.
  EXPECT_FALSE(isSystemBattery(supply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}})));
  EXPECT_FALSE(isSystemBattery(supply("AC", {{"type", "Mains"}})));

  EXPECT_TRUE(isAdapter(supply("AC", {{"type", "Mains"}})));
  EXPECT_TRUE(isAdapter(supply("ucsi-source-psy-USBC000:001", {{"type", "USB"}})));
  EXPECT_TRUE(isAdapter(supply("ADP1", {})));
  EXPECT_FALSE(isAdapter(supply("BAT0", {{"type", "Battery"}})));
  EXPECT_FALSE(isAdapter(supply("dock", {{"type", "USB"}, {"scope", "Device"}})));
}

TEST(PowerSupply, ChargingOnAnAdapter) {
  auto battery = supply("BAT0", {{"type", "Battery"},
                                 {"present", "1"},
                                 {"status", "Charging"},
                                 {"charge_now", "2000000"},
                                 {"charge_full", "4000000"},
                                 {"current_now", "1000000"}});
  auto description = describePowerSource(battery, {supply("AC", {{"type", "Mains"}, {"online", "1"}}), battery});
  // Time to full is the missing charge over the rate: (4,000,000 - 2,000,000) / 1,000,000 = 2
  // hours, given as 120 minutes. The capacities stay in the driver's micro units.
  EXPECT_EQ(description, (PowerSourceDescription{.supply = "BAT0",
                                                 .type = "InternalBattery",
                                                 .isPresent = true,
                                                 .currentCapacity = 2'000'000,
                                                 .maxCapacity = 4'000'000,
                                                 .powerSourceState = "AC Power",
                                                 .isCharging = true,
                                                 .timeToFullCharge = 120}));  // 2 Ah to go at 1 A
}

TEST(PowerSupply, StateWithoutAdapterEntries) {
  struct Case {
    const char* status;
    const char* state;
  } cases[] = {{"Full", "AC Power"},
               {"Not charging", "AC Power"},
               {"Charging", "AC Power"},
               {"Discharging", "Battery Power"},
               {"Unknown", "Battery Power"}};
  // With no adapter in the list the status decides: of these, only Discharging and Unknown mean
  // battery power.
  for (const auto& c : cases) {
    auto battery = supply("BAT0", {{"status", c.status}, {"capacity", "42"}});
    auto description = describePowerSource(battery, {battery});
    EXPECT_EQ(description.powerSourceState, c.state) << c.status;
    EXPECT_EQ(description.currentCapacity, 42);  // only a percent: against 100
    EXPECT_EQ(description.maxCapacity, 100);
  }
  // An adapter entry that is offline outweighs the status.
  auto battery = supply("BAT0", {{"status", "Full"}, {"capacity", "100"}});
  EXPECT_EQ(describePowerSource(battery, {supply("AC", {{"type", "Mains"}, {"online", "0"}}), battery})
                .powerSourceState,
            "Battery Power");
}

TEST(PowerSupply, TimeToEmpty) {
  auto estimated = supply("BAT0", {{"status", "Discharging"},
                                   {"energy_now", "30000000"},
                                   {"energy_full", "50000000"},
                                   {"power_now", "-12500000"}});  // some drivers sign the rate
  // 30,000,000 / 12,500,000 = 2.4 hours, or 144 minutes, with the sign of the rate dropped.
  EXPECT_EQ(describePowerSource(estimated, {}).timeToEmpty, 144);
  auto reported = estimated;
  // The driver counts in seconds, so 3600 becomes 60 minutes.
  reported.attributes["time_to_empty_now"] = "3600";
  EXPECT_EQ(describePowerSource(reported, {}).timeToEmpty, 60);  // the driver's own figure first
  auto idle = estimated;
  // A rate of zero cannot be divided by, so no time is given.
  idle.attributes["power_now"] = "0";
  EXPECT_EQ(describePowerSource(idle, {}).timeToEmpty, std::nullopt);
}

TEST(PowerSupply, FirstPresentBattery) {
  std::vector<PowerSupply> supplies{
      supply("AC", {{"type", "Mains"}, {"online", "1"}}),
      supply("BAT0", {{"type", "Battery"}, {"present", "0"}}),  // an empty second bay
      supply("BAT1", {{"type", "Battery"}, {"present", "1"}, {"capacity", "77"}}),
      supply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "20"}}),
  };
  auto description = internalBatteryDescription(supplies);
  ASSERT_TRUE(description);
  EXPECT_EQ(description->supply, "BAT1");
  // Only the adapter and the peripheral's battery are left, and neither stands in for a battery of
  // the machine.
  EXPECT_EQ(internalBatteryDescription({supplies[0], supplies[3]}), std::nullopt);
}

TEST(PowerSupply, BatteryProperties) {
  // The charge_full of 1 shows that the energy figures win where both kinds exist.
  auto energy = supply("BAT0", {{"cycle_count", "142"},
                                {"energy_full", "50000000"},
                                {"energy_full_design", "57000000"},
                                {"charge_full", "1"}});
  EXPECT_EQ(batteryHealth(energy),
            (BatteryProperties{.cycleCount = 142, .rawMaxCapacity = 50'000'000, .designCapacity = 57'000'000}));
  auto charge = supply("BAT0", {{"charge_full", "4000000"}, {"charge_full_design", "5000000"}});
  EXPECT_EQ(batteryHealth(charge), (BatteryProperties{.rawMaxCapacity = 4'000'000, .designCapacity = 5'000'000}));

  struct Case {
    const char* status;
    const char* current;
    std::int64_t milliamperes;
  } cases[] = {{"Discharging", "1200000", -1200}, {"Charging", "-800000", 800}, {"Full", "-5000", -5}};
  // The status sets the sign whatever the driver reports: discharging is negative and charging
  // positive. Full keeps the driver's sign, so -5000 microamperes become -5 milliamperes. Voltage
  // goes from microvolts to millivolts.
  for (const auto& c : cases) {
    auto live =
        batteryLive(supply("BAT0", {{"status", c.status}, {"current_now", c.current}, {"voltage_now", "12500000"}}));
    EXPECT_EQ(live.amperage, c.milliamperes) << c.status;
    EXPECT_EQ(live.voltage, 12500);
  }
  // Energy-reporting batteries give power, not current.
  auto live = batteryLive(supply("BAT0", {{"status", "Discharging"},
                                          {"power_now", "15000000"},
                                          {"voltage_now", "12000000"},
                                          {"temp", "305"},
                                          {"time_to_empty_avg", "7200"}}));
  // 15 W / 12 V = 1.25 A, negative while discharging.
  EXPECT_EQ(live.amperage, -1250);
  // Tenths of a degree become hundredths: 305 * 10 = 3050.
  EXPECT_EQ(live.temperature, 3050);
  EXPECT_EQ(live.avgTimeToEmpty, 120);
  // The supply has no capacity or cycle attributes, so only the live readings are filled.
  EXPECT_FALSE(live.hasHealth());
  EXPECT_TRUE(live.hasLive());
}

TEST(PowerSupply, AdapterRating) {
  auto usb = supply("ucsi-source-psy-USBC000:001",
                    {{"type", "USB"}, {"online", "1"}, {"voltage_max", "20000000"}, {"current_max", "3250000"}});
  // 20 V * 3.25 A = 65 W. The AC entry is online too but gives no voltage or current, so the USB
  // one supplies the figure.
  EXPECT_DOUBLE_EQ(*onlineAdapterWatts({supply("AC", {{"type", "Mains"}, {"online", "1"}}), usb}), 65);
  usb.attributes["online"] = "0";
  EXPECT_EQ(onlineAdapterWatts({usb}), std::nullopt);
}

}  // namespace power_supply_tests
}  // namespace ombrelith::platform
