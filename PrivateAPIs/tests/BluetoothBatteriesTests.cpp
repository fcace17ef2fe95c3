#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <systemd/sd-bus.h>

#include "PrivateAPIs/BluetoothBatteries.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::privateapis {
namespace bluetooth_batteries_tests {

using BB = BluetoothBatteries;
using Reading = BB::Reading;
using Levels = std::vector<std::optional<std::int64_t>>;

// The list has to hold exactly four slots, for single, left, right and case. Values outside 1 to
// 100 drop out one by one: 80, 0 and 45 in the last three give left 80, no right and case 45. When
// no slot survives there is no reading at all.
TEST(BluetoothBatteries, ReadingsFromRawLevels) {
  struct Case {
    const char* name;
    Levels levels;
    std::optional<Reading> reading;
  } cases[] = {
      {"one battery", {55, {}, {}, {}}, Reading{"addr", "Dev", 55, {}, {}, {}}},
      {"earbuds with one bud flat", {{}, 80, 0, 45}, Reading{"addr", "Dev", {}, 80, {}, 45}},
      {"the bounds", {1, 100, {}, {}}, Reading{"addr", "Dev", 1, 100, {}, {}}},
      {"out of range", {101, -1, {}, 30}, Reading{"addr", "Dev", {}, {}, {}, 30}},
      {"only a flat battery", {0, {}, {}, {}}, std::nullopt},
      {"no level", {{}, {}, {}, {}}, std::nullopt},
      {"three levels", {50, 50, 50}, std::nullopt},
      {"five levels", {50, 50, 50, 50, 50}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Reading::make("addr", "Dev", c.levels), c.reading) << c.name;
}

// A device object as the Bluetooth service lists it.
BB::BusObject deviceObject(const std::string& path, BB::Properties device,
                           std::optional<std::int64_t> percentage = std::nullopt) {
  BB::BusObject object{path, {}};
  device.emplace("Adapter", std::string("/org/bluez/hci0"));
  device.emplace("Trusted", true);
  object.interfaces["org.bluez.Device1"] = std::move(device);
  object.interfaces["org.freedesktop.DBus.Properties"] = {};
  // Without a percentage the battery interface is missing altogether, which differs from a level
  // of 0.
  if (percentage)
    object.interfaces["org.bluez.Battery1"] = {{"Percentage", *percentage}, {"Source", std::string("HFP")}};
  return object;
}

// Of the eleven devices five give a reading: they are paired, connected and have a level from 1 to
// 100. The expected list keeps the input order. For the first one the alias wins over the name.
TEST(BluetoothBatteries, ReadingsFromTheManagedObjects) {
  const std::vector<BB::BusObject> objects{
      {"/org/bluez", {{"org.bluez.AgentManager1", {}}, {"org.bluez.ProfileManager1", {}}}},
      {"/org/bluez/hci0", {{"org.bluez.Adapter1", {{"Address", std::string("5C:F3:70:00:00:01")}, {"Powered", true}}}}},
      deviceObject("/org/bluez/hci0/dev_AC_80_0A_11_22_33",
                   {{"Address", std::string("AC:80:0A:11:22:33")}, {"Name", std::string("WH-1000XM4")},
                    {"Alias", std::string("Kim's headphones")}, {"Icon", std::string("audio-headset")},
                    {"Paired", true}, {"Connected", true}},
                   80),
      // Connected, but no level reported.
      deviceObject("/org/bluez/hci0/dev_F4_73_35_00_00_01",
                   {{"Address", std::string("F4:73:35:00:00:01")}, {"Alias", std::string("MX Master 3")},
                    {"Paired", true}, {"Connected", true}}),
      // Paired with a level, not connected.
      deviceObject("/org/bluez/hci0/dev_E8_06_88_00_00_02",
                   {{"Address", std::string("E8:06:88:00:00:02")}, {"Alias", std::string("Keyboard K380")},
                    {"Paired", true}, {"Connected", false}},
                   60),
      // Connected with a level, never paired.
      deviceObject("/org/bluez/hci0/dev_00_1A_7D_00_00_03",
                   {{"Address", std::string("00:1A:7D:00:00:03")}, {"Paired", false}, {"Connected", true}}, 70),
      // A flat battery and one past the range give no reading.
      deviceObject("/org/bluez/hci0/dev_00_1A_7D_00_00_04",
                   {{"Address", std::string("00:1A:7D:00:00:04")}, {"Paired", true}, {"Connected", true}}, 0),
      deviceObject("/org/bluez/hci0/dev_00_1A_7D_00_00_05",
                   {{"Address", std::string("00:1A:7D:00:00:05")}, {"Paired", true}, {"Connected", true}}, 101),
      // Without an alias the name serves; without either, the address.
      deviceObject("/org/bluez/hci0/dev_00_1A_7D_00_00_06",
                   {{"Address", std::string("00:1A:7D:00:00:06")}, {"Name", std::string("Trackpad")},
                    {"Paired", true}, {"Connected", true}},
                   35),
      deviceObject("/org/bluez/hci0/dev_00_1A_7D_00_00_07",
                   {{"Address", std::string("00:1A:7D:00:00:07")}, {"Paired", true}, {"Connected", true}}, 12),
      // No address: the name stands for both; with neither, "?".
      deviceObject("/org/bluez/hci0/dev_x", {{"Alias", std::string("Pen")}, {"Paired", true}, {"Connected", true}}, 90),
      deviceObject("/org/bluez/hci0/dev_y", {{"Paired", true}, {"Connected", true}}, 91),
      // Properties of unexpected types count as missing.
      deviceObject("/org/bluez/hci0/dev_z",
                   {{"Address", std::int64_t{7}}, {"Alias", std::monostate{}}, {"Paired", std::int64_t{1}},
                    {"Connected", true}},
                   50),
  };
  EXPECT_EQ(BB::readings(objects), (std::vector<Reading>{
                                       {"AC:80:0A:11:22:33", "Kim's headphones", 80, {}, {}, {}},
                                       {"00:1A:7D:00:00:06", "Trackpad", 35, {}, {}, {}},
                                       {"00:1A:7D:00:00:07", "00:1A:7D:00:00:07", 12, {}, {}, {}},
                                       {"Pen", "Pen", 90, {}, {}, {}},
                                       {"?", "Bluetooth device", 91, {}, {}, {}},
                                   }));
  // Indexes follow the list above: 1 is the adapter, which is no device, and 3 is the connected
  // device without a level, whose four empty slots explain why it has no reading.
  EXPECT_EQ(BB::device(objects[1]), std::nullopt);
  EXPECT_EQ(BB::device(objects[3]), (BB::Device{true, "F4:73:35:00:00:01", "MX Master 3", Levels(4)}));
}

// The callback stands for the authorization check. Once it says no, the result is empty, and the
// counter shows it was called a single time.
TEST(BluetoothBatteries, NotAuthorizedAsksNothing) {
  int asked = 0;
  EXPECT_TRUE(BB::readings([&] {
                ++asked;
                return false;
              }).empty());
  EXPECT_EQ(asked, 1);
}

// A stand-in for the Bluetooth service on a private bus: answers
// GetManagedObjects, with objects or with an error.
class FakeService {
 public:
  // The filter gets a raw pointer to this object, which therefore must not move while the service
  // runs. Passing no slot ties the filter's lifetime to the bus.
  FakeService(const std::string& address, bool fails)
      : fails_(fails), service_(address, "org.bluez", [this](sd_bus* bus) {
          sd_bus_add_filter(bus, nullptr, &FakeService::answer, this);
        }) {}
  bool isReady() const { return service_.isReady(); }

 private:
  // Returning 0 passes the message on to other handlers, and 1 marks it as handled, so calls other
  // than GetManagedObjects are left to the bus library.
  static int answer(sd_bus_message* call, void* self, sd_bus_error*) {
    auto* service = static_cast<FakeService*>(self);
    if (!sd_bus_message_is_method_call(call, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects")) return 0;
    sd_bus* bus = sd_bus_message_get_bus(call);
    if (service->fails_) {
      sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.ServiceUnknown",
                                 "The name org.bluez was not provided by any .service files");
    } else {
      sd_bus_message* reply = nullptr;
      sd_bus_message_new_method_return(call, &reply);
      // The reply is a nested map: object path to interface name to property name to variant. In
      // an append call an array is written as its count followed by its elements, and a variant as
      // its type followed by its value, so the counts must be changed along with the entries.
      sd_bus_message_open_container(reply, 'a', "{oa{sa{sv}}}");
      sd_bus_message_append(reply, "{oa{sa{sv}}}", "/org/bluez/hci0", 1, "org.bluez.Adapter1", 2, "Address", "s",
                            "5C:F3:70:00:00:01", "Powered", "b", 1);
      sd_bus_message_open_container(reply, 'e', "oa{sa{sv}}");
      sd_bus_message_append(reply, "o", "/org/bluez/hci0/dev_AC_80_0A_11_22_33");
      sd_bus_message_open_container(reply, 'a', "{sa{sv}}");
      // Nine properties follow, in wire types that the reader has to widen (n, u), treat as text
      // (o) or leave empty (as, a{qv}).
      sd_bus_message_append(reply, "{sa{sv}}", "org.bluez.Device1", 9, "Address", "s", "AC:80:0A:11:22:33", "Alias",
                            "s", "Kim's headphones", "Paired", "b", 1, "Connected", "b", 1, "RSSI", "n",
                            static_cast<std::int16_t>(-58), "Class", "u", static_cast<std::uint32_t>(2360344),
                            "Adapter", "o", "/org/bluez/hci0", "UUIDs", "as", 2,
                            "0000110b-0000-1000-8000-00805f9b34fb", "0000110e-0000-1000-8000-00805f9b34fb",
                            "ManufacturerData", "a{qv}", 1, static_cast<std::uint16_t>(76), "ay", 2, 0x10, 0x05);
      sd_bus_message_append(reply, "{sa{sv}}", "org.bluez.Battery1", 2, "Percentage", "y",
                            static_cast<std::uint8_t>(80), "Source", "s", "HFP");
      // Closed from the inside out: interface map, device entry, object list. Each open needs its
      // close before the message can be sent.
      sd_bus_message_close_container(reply);
      sd_bus_message_close_container(reply);
      sd_bus_message_close_container(reply);
      sd_bus_send(bus, reply, nullptr);
      sd_bus_message_unref(reply);
    }
    return 1;
  }

  // Declared before service_, so it is set before the setup callback can run.
  bool fails_;
  ombrelith::testing::FakeBusService service_;
};

// A private bus with the stand-in on it, and the connection the reader uses.
struct ServiceOnABus {
  // Members are destroyed in reverse order: the connection closes first, then the service, and the
  // daemon they both use goes last.
  ombrelith::testing::PrivateBus daemon;
  std::optional<FakeService> service;
  std::optional<platform::Bus> bus;

  explicit ServiceOnABus(bool fails) {
    if (!daemon.isUp()) return;
    service.emplace(daemon.address(), fails);
    if (auto opened = platform::Bus::at(daemon.address()); opened && service->isReady())
      bus.emplace(std::move(*opened));
  }
};

TEST(BluetoothBatteries, ManagedObjectsOverTheBus) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ServiceOnABus fake(false);
  ASSERT_TRUE(fake.bus) << "the private bus or its Bluetooth stand-in did not start";
  auto objects = BB::managedObjects(*fake.bus);
  ASSERT_TRUE(objects) << objects.error().describe();
  ASSERT_EQ(objects->size(), 2u);
  EXPECT_EQ((*objects)[0], (BB::BusObject{"/org/bluez/hci0",
                                          {{"org.bluez.Adapter1",
                                            {{"Address", std::string("5C:F3:70:00:00:01")}, {"Powered", true}}}}}));
  const auto& device = (*objects)[1].interfaces.at("org.bluez.Device1");
  // The 16-bit and 32-bit numbers both arrive as 64-bit integers, and the object path as a plain
  // string.
  EXPECT_EQ(device.at("RSSI"), BB::PropertyValue(std::int64_t{-58}));
  EXPECT_EQ(device.at("Class"), BB::PropertyValue(std::int64_t{2360344}));
  EXPECT_EQ(device.at("Adapter"), BB::PropertyValue(std::string("/org/bluez/hci0")));
  // at would throw on a missing key, so these two checks also prove that the property is kept by
  // name with an empty value.
  EXPECT_EQ(device.at("UUIDs"), BB::PropertyValue());  // not a type this reader keeps
  EXPECT_EQ(device.at("ManufacturerData"), BB::PropertyValue());
  EXPECT_EQ(BB::readings(*objects), (std::vector<Reading>{{"AC:80:0A:11:22:33", "Kim's headphones", 80, {}, {}, {}}}));
}

TEST(BluetoothBatteries, AServiceThatAnswersAnError) {
  if (!ombrelith::testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  ServiceOnABus fake(true);
  ASSERT_TRUE(fake.bus) << "the private bus or its Bluetooth stand-in did not start";
  auto objects = BB::managedObjects(*fake.bus);
  ASSERT_FALSE(objects);
  EXPECT_THAT(objects.error().describe(),
              ::testing::EndsWith(": The name org.bluez was not provided by any .service files"));
}

// What is connected varies, so this checks what should hold for any reading: an address and at
// least one level. With no readings the loop body doesn't run and the test passes.
TEST(BluetoothBatteries, ThisMachinesBluetooth) {
  if (!BB::isAuthorized())
    GTEST_SKIP() << "no Bluetooth service (org.bluez) on a system bus here";
  for (const auto& reading : BB::readings()) {
    EXPECT_FALSE(reading.address.empty());
    EXPECT_TRUE(reading.single || reading.left || reading.right || reading.caseLevel);
  }
}

}  // namespace bluetooth_batteries_tests
}  // namespace ombrelith::privateapis
