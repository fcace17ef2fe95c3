/*
 * Checks how an application's installed version is found from its desktop entry. The first test
 * feeds text straight to the parsers for the dpkg status, metainfo and snap.yaml formats. The
 * second builds one tree with several package managers side by side and asks an
 * InstalledVersionIndex, which has to find the entry, work out which manager owns it and take the
 * version from that manager's own files.
 */
#include <gtest/gtest.h>

#include "Platform/InstalledVersions.h"
#include "Testing/TestFolder.h"

namespace ombrelith::platform {
namespace installed_versions_tests {

using Source = InstalledVersion::Source;

TEST(InstalledVersions, ReadsTheDatabases) {
  // Three stanzas: "gone" still has a version but is left out because its status is not installed,
  // and the last one parses despite its CRLF line ends and the lack of a closing blank line.
  const auto versions = parseDpkgStatus(
      "Package: gedit\nStatus: install ok installed\nVersion: 43.2-2\nDescription: x\n continued\n\n"
      "Package: gone\nStatus: deinstall ok config-files\nVersion: 1.0\n\n"
      "Package: firefox-esr\r\nStatus: install ok installed\r\nVersion: 115.3.1esr-1~deb12u1\r\n");
  EXPECT_EQ(versions, (std::map<std::string, std::string>{{"firefox-esr", "115.3.1esr-1~deb12u1"},
                                                          {"gedit", "43.2-2"}}));

  // The first release listed wins, so 1.4.1 is given and not 1.4, and either kind of quote is
  // accepted.
  EXPECT_EQ(metainfoReleaseVersion("<component><releases>\n<release date='2024-01-02' version='1.4.1'/>"
                                   "<release version=\"1.4\"/></releases></component>"),
            "1.4.1");
  EXPECT_EQ(metainfoReleaseVersion("<releases></releases>"), std::nullopt);
  EXPECT_EQ(metainfoReleaseVersion("<release date=\"2024\"/>"), std::nullopt);

  // The quotes and the trailing comment are dropped, and the indented version under apps does not
  // replace the top-level one.
  EXPECT_EQ(snapYamlVersion("name: code\nversion: '1.85.1' # comment\napps:\n  code:\n    version: 2\n"), "1.85.1");
  EXPECT_EQ(snapYamlVersion("name: x\n"), std::nullopt);
}

// One fixture tree holding each kind of installation: a Debian package's
// entry, a flatpak's exported entry, a snap's, and an entry nobody owns.
TEST(InstalledVersions, AnswersFromTheManagerThatOwnsTheEntry) {
  ombrelith::testing::TestFolder root;
  const auto system = root / "usr/share";
  const auto flatpak = root / "var/lib/flatpak/exports/share";
  const auto snapDesktop = root / "var/lib/snapd/desktop/applications";
  // The Version key of a desktop entry names the Desktop Entry specification it follows, not the
  // application's release, so 1.5 must not turn up in the answer.
  root.write("usr/share/applications/org.gnome.gedit.desktop", "[Desktop Entry]\nName=Text Editor\nVersion=1.5\n");
  root.write("usr/share/applications/loose.desktop", "[Desktop Entry]\nName=Loose\n");
  // The list's file name carries an architecture, "gedit:amd64", while the status file says just
  // "gedit"; the lookup succeeds only if the two are matched without that suffix.
  root.write("var/lib/dpkg/info/gedit:amd64.list",
             "/usr\n" + (system / "applications/org.gnome.gedit.desktop").string() + "\n");
  root.write("var/lib/dpkg/info/other.list", "/usr/bin/other\n");
  root.write("var/lib/dpkg/status", "Package: gedit\nStatus: install ok installed\nVersion: 43.2-2\n");
  root.write("var/lib/flatpak/exports/share/applications/org.example.App.desktop", "[Desktop Entry]\nName=App\n");
  root.write("var/lib/flatpak/app/org.example.App/current/active/files/share/metainfo/org.example.App.metainfo.xml",
             "<component><releases><release version=\"2.0\"/></releases></component>");
  root.write("var/lib/snapd/desktop/applications/code_code.desktop", "[Desktop Entry]\nName=Code\n");
  root.write("snap/code/current/meta/snap.yaml", "name: code\nversion: 1.85.1\n");

  InstalledVersionPlaces places;
  places.dataFolders = {flatpak, root / "var/lib/snapd/desktop", system};
  places.dpkgStatus = root / "var/lib/dpkg/status";
  places.dpkgInfo = root / "var/lib/dpkg/info";
  places.snapRoot = root / "snap";
  places.snapDesktop = snapDesktop;
  InstalledVersionIndex index(places);
  EXPECT_EQ(index.version("org.gnome.gedit"), (InstalledVersion{"43.2-2", Source::dpkg}));
  EXPECT_EQ(index.version("org.example.App"), (InstalledVersion{"2.0", Source::flatpak}));
  // The entry code_code belongs to the snap "code", whose version is read from
  // code/current/meta/snap.yaml under the snap root.
  EXPECT_EQ(index.version("code_code"), (InstalledVersion{"1.85.1", Source::snap}));
  EXPECT_EQ(index.version("loose"), std::nullopt);     // no package owns it
  EXPECT_EQ(index.version("missing"), std::nullopt);   // no entry at all
  EXPECT_EQ(index.version("../escape"), std::nullopt);

  // Answers hold for the index's life: a package removed meanwhile still
  // reads as it did, a new index sees it gone.
  std::filesystem::remove(root / "var/lib/dpkg/status");
  EXPECT_EQ(index.version("org.gnome.gedit"), (InstalledVersion{"43.2-2", Source::dpkg}));
  // The list file still names gedit as the owner, but with the status file gone there is no
  // version to give.
  EXPECT_EQ(InstalledVersionIndex(places).version("org.gnome.gedit"), std::nullopt);
}

}  // namespace installed_versions_tests
}  // namespace ombrelith::platform
