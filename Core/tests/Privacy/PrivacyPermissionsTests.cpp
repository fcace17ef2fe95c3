/*
 * Checks how entries of the macOS privacy database are named, identified and compared. Service
 * names map to a smaller set of permission kinds, and each kind has a raw text and an anchor for
 * its settings pane. Single permissions are then gathered in a reading, which also differs from
 * having no access at all. The security settings follow the same rule that a missing value is not
 * a negative one.
 */
#include <gtest/gtest.h>

#include "Core/Privacy/PrivacyPermissions.h"
#include "Core/Privacy/SecuritySettings.h"
#include "Testing/RecordChecks.h"

namespace ombrelith::core {
namespace privacy_permissions_tests {

using K = PermissionKind;

TEST(PrivacyPermissions, ServiceNamesOfThePrivacyDatabase) {
  struct Case {
    std::string_view service;
    std::optional<K> kind;
  };
  // Several services can share a kind: posting events counts as accessibility, and the three
  // folder and two volume services all count as files. Only a whole name matches, so a trailing
  // space or the bare prefix gives nothing.
  const Case cases[] = {
      {"kTCCServiceCamera", K::camera},
      {"kTCCServiceMicrophone", K::microphone},
      {"kTCCServiceScreenCapture", K::screenRecording},
      {"kTCCServiceSystemPolicyAllFiles", K::fullDiskAccess},
      {"kTCCServiceAccessibility", K::accessibility},
      {"kTCCServicePostEvent", K::accessibility},
      {"kTCCServiceListenEvent", K::inputMonitoring},
      {"kTCCServiceAppleEvents", K::automation},
      {"kTCCServiceSystemPolicyDesktopFolder", K::files},
      {"kTCCServiceSystemPolicyDocumentsFolder", K::files},
      {"kTCCServiceSystemPolicyDownloadsFolder", K::files},
      {"kTCCServiceSystemPolicyRemovableVolumes", K::files},
      {"kTCCServiceSystemPolicyNetworkVolumes", K::files},
      // Services that are not shown, other letter case, parts of names.
      {"kTCCServiceBluetoothAlways", std::nullopt},
      {"kTCCServiceAddressBook", std::nullopt},
      {"kTCCServiceCalendar", std::nullopt},
      {"kTCCServicecamera", std::nullopt},
      {"KTCCSERVICECAMERA", std::nullopt},
      {"kTCCServiceCamera ", std::nullopt},
      {"kTCCServiceSystemPolicy", std::nullopt},
      {"Camera", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(permissionKind(c.service), c.kind) << c.service;
}

TEST(PrivacyPermissions, KindsAnchorsAndPerUserList) {
  auto all = allCases<K>();
  // A new kind changes this count, and the first and last entries below catch a change at either
  // end of the order.
  EXPECT_EQ(all.size(), 8u);
  EXPECT_EQ(all.front(), K::camera);
  EXPECT_EQ(all.back(), K::files);
  EXPECT_EQ(toString(K::fullDiskAccess), "fullDiskAccess");
  EXPECT_EQ(fromString<K>("screenRecording"), K::screenRecording);
  EXPECT_EQ(fromString<K>("ScreenRecording"), std::nullopt);
  // Anchors do not follow the kind's own name: screenRecording uses "ScreenCapture", as the
  // database service does.
  EXPECT_EQ(settingsAnchor(K::screenRecording), "Privacy_ScreenCapture");
  EXPECT_EQ(settingsAnchor(K::inputMonitoring), "Privacy_ListenEvent");
  EXPECT_EQ(settingsAnchor(K::files), "Privacy_FilesAndFolders");
  EXPECT_EQ(std::vector<K>(perUserPermissionKinds.begin(), perUserPermissionKinds.end()),
            (std::vector<K>{K::camera, K::microphone, K::automation, K::files}));
}

TEST(PrivacyPermissions, IdentityAndEquality) {
  AppPermission camera{K::camera, "us.zoom.xos", false, true, dateFromReference(800000000), std::nullopt};
  // The identity joins kind, app and target with colons. The last colon stays when there is no
  // target.
  EXPECT_EQ(camera.id(), "camera:us.zoom.xos:");
  AppPermission later = camera;
  later.changed = dateFromReference(800000001);
  EXPECT_NE(camera, later);
  // The date is left out of the identity, so an entry whose date changes is still the same entry,
  // though no longer equal.
  EXPECT_EQ(camera.id(), later.id());
  AppPermission undated = camera;
  undated.changed.reset();
  EXPECT_NE(camera, undated);

  AppPermission control{K::automation, "/usr/local/bin/tool", true, true, std::nullopt, "com.apple.Terminal"};
  EXPECT_EQ(control.id(), "automation:/usr/local/bin/tool:com.apple.Terminal");

  // A database that was read and held nothing must not look like one that could not be opened.
  EXPECT_NE(PermissionsReading::read({}, {}), PermissionsReading::noAccess());
  // The set of kinds counts in equality even when the permissions are the same.
  EXPECT_NE(PermissionsReading::read({camera}, {}), PermissionsReading::read({camera}, {K::fullDiskAccess}));
  testing::expectEveryFieldCounts(PermissionsReading::read({camera}, {K::files}));
}

TEST(SecuritySettings, AbsentIsNotOff) {
  SecuritySettings unread;
  SecuritySettings off;
  // Each setting is optional: absent means it was not read, false means it was read as off. Both
  // equality and the hash have to keep them apart.
  off.firewall = false;
  EXPECT_NE(unread, off);
  EXPECT_NE(std::hash<SecuritySettings>{}(unread), std::hash<SecuritySettings>{}(off));
  SecuritySettings same;
  same.firewall = false;
  EXPECT_EQ(off, same);
}

}  // namespace privacy_permissions_tests
}  // namespace ombrelith::core
