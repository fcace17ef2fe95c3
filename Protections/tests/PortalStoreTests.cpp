/*
 * Checks how per-app camera and microphone answers travel from a D-Bus permission store into the
 * readings of LiveSecurity. A small sd-bus service on a private bus answers Lookup from fixed
 * data, and one lookup function queries it before the service starts, while it runs, and through
 * LiveSecurity. The order matters, because the first query needs a bus without the store.
 */
#include <gtest/gtest.h>

#include "Protections/LiveSecurity.h"
#include "Testing/FakeBusService.h"
#include "Testing/PrivateBus.h"

namespace ombrelith::protections {
namespace {

// The permission store's "devices" table: the camera has two answers, the
// microphone none yet (the store then answers NotFound).
int lookup(sd_bus_message* message, void*, sd_bus_error* error) {
  const char* table = nullptr;
  const char* id = nullptr;
  if (sd_bus_message_read(message, "ss", &table, &id) < 0) return -EINVAL;
  if (std::string(table) != "devices" || std::string(id) != "camera")
    return sd_bus_error_set(error, "org.freedesktop.portal.Error.NotFound", "No entry");
  sd_bus_message* reply = nullptr;
  sd_bus_message_new_method_return(message, &reply);
  // Containers are opened and closed in the order of the signature a{sas}v. Below, the 1 is the
  // number of strings in the array, and "b" is the type held by the variant.
  sd_bus_message_open_container(reply, 'a', "{sas}");
  for (const auto& [app, answer] : {std::pair{"org.example.Chat", "yes"}, std::pair{"org.example.Spy", "no"}}) {
    sd_bus_message_open_container(reply, 'e', "sas");
    sd_bus_message_append(reply, "s", app);
    sd_bus_message_append(reply, "as", 1, answer);
    sd_bus_message_close_container(reply);
  }
  sd_bus_message_close_container(reply);
  sd_bus_message_append(reply, "v", "b", 0);
  const int sent = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return sent;
}

// sd-bus keeps a pointer to this table instead of copying it, so it has static storage. The
// signatures must match what lookup reads and appends.
const sd_bus_vtable storeTable[] = {SD_BUS_VTABLE_START(0),
                                    SD_BUS_METHOD("Lookup", "ss", "a{sas}v", lookup, 0), SD_BUS_VTABLE_END};

TEST(PortalStoreTest, CameraAndMicrophoneDecisionsComeFromThePermissionStore) {
  if (!testing::PrivateBus::isInstalled()) GTEST_SKIP() << "dbus-daemon is not installed";
  testing::PrivateBus bus;
  ASSERT_TRUE(bus.isUp());

  // No store on the bus: nothing, so every kind is unreadable.
  const auto lookupAt = livePortalLookup(bus.address());
  EXPECT_EQ(lookupAt("camera"), std::nullopt);

  testing::FakeBusService service(bus.address(), "org.freedesktop.impl.portal.PermissionStore", [](sd_bus* c) {
    sd_bus_add_object_vtable(c, nullptr, "/org/freedesktop/impl/portal/PermissionStore",
                             "org.freedesktop.impl.portal.PermissionStore", storeTable, nullptr);
  });
  ASSERT_TRUE(service.isReady());
  using Table = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(lookupAt("camera"), (Table{{"org.example.Chat", {"yes"}}, {"org.example.Spy", {"no"}}}));
  // NotFound becomes an empty table, whereas an absent store gave nullopt: no decisions yet is not
  // the same as unreadable.
  EXPECT_EQ(lookupAt("microphone"), Table{});

  LiveSecurity security(
      "/h", {}, "unix:path=/nonexistent/bus", [](auto&&...) { return std::optional<std::string>(); }, lookupAt);
  const auto reading = security.permissions();
  const auto* read = std::get_if<core::PermissionsReading::Read>(&reading.value);
  ASSERT_TRUE(read);
  // Two from the camera and none from the microphone, whose empty table also keeps it out of
  // unreadable below.
  ASSERT_EQ(read->permissions.size(), 2u);
  EXPECT_TRUE(read->permissions[0].allowed);
  EXPECT_FALSE(read->permissions[1].allowed);
  EXPECT_TRUE(read->unreadable.empty());
}

}  // namespace
}  // namespace ombrelith::protections
