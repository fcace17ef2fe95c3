/*
 * Checks how property-list output about a disk is parsed into a description, how that description
 * decides whether a drive is external, and how descriptions compare and hash. Stored sample
 * outputs cover whole XML and binary documents, while short hand-written bodies cover one field at
 * a time. A document that cannot be read gives no description, whereas a field that cannot be read
 * only falls back to its own default.
 */
#include <gtest/gtest.h>

#include "Core/Devices/DiskDescription.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace disk_description_tests {

std::string fixture(std::string_view name) {
  return testing::TestFolder::read(std::filesystem::path(OMBRELITH_FIXTURES_DIR) / "disks" / name);
}

// The body is inserted as it is, without escaping, so it has to be well-formed XML itself.
std::string plistXML(std::string_view dictBody) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>)") +
         std::string(dictBody) + "</dict>\n</plist>\n";
}

TEST(DiskInfo, ReadsDiskUtilityOutputXMLAndBinary) {
  auto exfat = DiskInfo::parse(fixture("external-exfat.plist"));
  // Stops the test before the dereferences below, which would be undefined on an empty result.
  ASSERT_TRUE(exfat);
  EXPECT_EQ(*exfat, (DiskInfo{"5F4E3D2C-1B0A-3F9E-8D7C-6B5A4F3E2D1C", "T7", "ExFAT", "Samsung PSSD T7", "USB", false,
                              "Not Supported", std::nullopt}));
  EXPECT_TRUE(exfat->isExternalDrive());

  // An APFS volume: the synthesized container has an empty media name, and
  // only the first physical store counts.
  auto apfs = DiskInfo::parse(fixture("external-apfs-volume.bplist"));
  ASSERT_TRUE(apfs);
  EXPECT_EQ(*apfs, (DiskInfo{"0C9B8A7F-6E5D-4C3B-2A19-08F7E6D5C4B3", "Backup", "APFS", std::nullopt, "USB", false,
                             "Not Supported", "disk5s2"}));
  EXPECT_TRUE(apfs->isExternalDrive());
  EXPECT_EQ(apfs->withModel("WD Elements 25A3").model, "WD Elements 25A3");
  // Passing no model removes it again, and the result equals the description as parsed, so
  // withModel returns a changed copy and leaves the original alone.
  EXPECT_EQ(apfs->withModel("WD Elements 25A3").withModel(std::nullopt), *apfs);

  // A cut-off output (the tool ran out of time) gives no description.
  EXPECT_EQ(DiskInfo::parse(fixture("truncated.plist")), std::nullopt);
}

TEST(DiskInfo, FieldsFallBackOneByOne) {
  // Internal is the one field whose default is not absent: unless the output clearly says
  // otherwise, a disk counts as internal and so never as an external drive.
  const DiskInfo allDefaults{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             std::nullopt, true,         std::nullopt, std::nullopt};
  struct Case {
    const char* what;
    std::string body;
    DiskInfo expected;
  };
  // Starts each expectation from the defaults, so a case shows just the fields that its body
  // changes.
  auto with = [&](auto change) {
    DiskInfo d = allDefaults;
    change(d);
    return d;
  };
  // A value of the wrong type is treated like a missing one: the text "false" does not make a disk
  // external. The physical stores are read as a whole, so one entry that is not a dictionary
  // discards the list, even when the first entry is usable.
  const Case cases[] = {
      {"empty dictionary", "", allDefaults},
      {"Internal as text counts as internal",
       "<key>Internal</key><string>false</string><key>BusProtocol</key><string>USB</string>",
       with([](DiskInfo& d) { d.connection = "USB"; })},
      {"empty name and model are absent, an empty UUID stays",
       "<key>VolumeName</key><string></string><key>MediaName</key><string></string>"
       "<key>VolumeUUID</key><string></string>",
       with([](DiskInfo& d) { d.volumeUUID = ""; })},
      {"file-system type when the name is no text",
       "<key>FilesystemName</key><integer>5</integer><key>FilesystemType</key><string>msdos</string>",
       with([](DiskInfo& d) { d.format = "msdos"; })},
      {"texts unchanged",
       "<key>VolumeName</key><string> My Disk </string><key>SMARTStatus</key><string>Verified</string>",
       with([](DiskInfo& d) {
         d.name = " My Disk ";
         d.smartStatus = "Verified";
       })},
      {"stores not all dictionaries",
       "<key>APFSPhysicalStores</key><array><dict><key>APFSPhysicalStore</key><string>disk3s2</string></dict>"
       "<string>disk4s2</string></array>",
       allDefaults},
      {"first store without the key", "<key>APFSPhysicalStores</key><array><dict/></array>", allDefaults},
      {"stores empty", "<key>APFSPhysicalStores</key><array/>", allDefaults},
  };
  for (const auto& c : cases) {
    auto parsed = DiskInfo::parse(plistXML(c.body));
    ASSERT_TRUE(parsed) << c.what;
    EXPECT_EQ(*parsed, c.expected) << c.what;
  }
  // The top level must be a dictionary. An empty dictionary still gives a description with
  // defaults, but an array, plain text or no input at all gives none.
  EXPECT_FALSE(DiskInfo::parse(R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)"));
  EXPECT_FALSE(DiskInfo::parse("Could not find disk: disk9s1\n"));
  EXPECT_FALSE(DiskInfo::parse(""));
}

TEST(DiskInfo, ExternalOnlyWhenNotInternalOnARealBus) {
  struct Case {
    bool isInternal;
    std::optional<std::string> connection;
    bool external;
  };
  // All three conditions must hold: not internal, a connection that is known, and one that is
  // neither "Disk Image" nor "Virtual Interface". Other connection texts are accepted, so the
  // lower-case variant counts as a real bus.
  const Case cases[] = {
      {false, "USB", true},         {false, "Thunderbolt", true}, {true, "USB", false},
      {false, std::nullopt, false}, {false, "Disk Image", false}, {false, "Virtual Interface", false},
      {false, "disk image", true},  // the comparison is exact
  };
  for (const auto& c : cases) {
    DiskInfo d;
    d.isInternal = c.isInternal;
    d.connection = c.connection;
    EXPECT_EQ(d.isExternalDrive(), c.external) << c.connection.value_or("(none)") << " internal " << c.isInternal;
  }
  // The same rule from parsed text: a real boolean false is what clears the internal default.
  EXPECT_TRUE(DiskInfo::parse(plistXML("<key>Internal</key><false/><key>BusProtocol</key><string>USB</string>"))
                  ->isExternalDrive());
}

TEST(DiskInfo, EqualityAndHashingTellAbsentFromEmpty) {
  DiskInfo a, b;
  b.volumeUUID = "";
  EXPECT_NE(a, b);
  // Different values may in general share a hash, but this pair is required to differ; an absent
  // field must therefore feed the hash something other than an empty text does.
  EXPECT_NE(std::hash<DiskInfo>{}(a), std::hash<DiskInfo>{}(b));
  b.volumeUUID.reset();
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<DiskInfo>{}(a), std::hash<DiskInfo>{}(b));
}

}  // namespace disk_description_tests
}  // namespace ombrelith::core
