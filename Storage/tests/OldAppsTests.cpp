/*
 * Checks how OldApps finds two kinds of clutter: older duplicates of installed apps, and Library
 * entries left by apps that are gone. The tests lay out a Machine in a temporary folder, write
 * bundles into it with makeApp, and fill in its registry, its process table and its history of
 * recorded apps. environment() then hands the finders a snapshot of those tables, so a table must
 * be filled before the call, while changes on disk are still seen afterwards. The lists that come
 * back are compared as sets of paths, with order and details checked apart, and the single-path
 * checks isRemovableCopy and isLeftover are held against the same machines.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "Storage/OldApps.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace old_apps_tests {

namespace fs = std::filesystem;
using testing::TestFolder;

// In seconds, the unit that Machine::age() takes: 180 * day is 15,552,000.
constexpr double day = 86'400;

// Tests fill this by position and leave off the tail, so {"com.vendor.paint", "1.0"} sets id and
// version and the rest keep their defaults. A field put in the middle would silently shift the
// values in those lists.
struct AppFixture {
  std::string id;
  // Without a value the key is left out of the Info.plist altogether, which is how a bundle with
  // no version is made.
  std::optional<std::string> version;
  std::optional<std::string> build;
  std::string name;        // CFBundleName when not empty
  std::string executable;  // CFBundleExecutable when not empty
  std::size_t bytes = 0;   // payload inside the bundle
};

// Keys and values go in unescaped and in the order given, so they must not contain characters that
// XML reserves, such as < or &.
std::string plist(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string body;
  for (const auto& [key, value] : entries) body += "<key>" + key + "</key><string>" + value + "</string>";
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body + "</dict></plist>\n";
}

// Creates the parent folders too, so a bundle can be placed at any depth or inside another bundle.
// Each stream is a temporary that closes at the end of its statement, so both files are complete
// on disk when this returns.
void makeApp(const fs::path& bundle, const AppFixture& app) {
  std::vector<std::pair<std::string, std::string>> entries;
  // An empty identifier writes no CFBundleIdentifier key, rather than a key with an empty value.
  if (!app.id.empty()) entries.emplace_back("CFBundleIdentifier", app.id);
  if (!app.name.empty()) entries.emplace_back("CFBundleName", app.name);
  if (!app.executable.empty()) entries.emplace_back("CFBundleExecutable", app.executable);
  if (app.version) entries.emplace_back("CFBundleShortVersionString", *app.version);
  if (app.build) entries.emplace_back("CFBundleVersion", *app.build);
  entries.emplace_back("LSMinimumSystemVersion", "13.0");  // never empty, even without an identifier
  fs::create_directories(bundle / "Contents/MacOS");
  std::ofstream(bundle / "Contents/Info.plist") << plist(entries);
  // The file is called "payload" whatever app.executable says: that field reaches only the plist.
  // With bytes at 0 an empty file is still made.
  std::ofstream(bundle / "Contents/MacOS/payload") << std::string(app.bytes, 'x');
}

// A machine laid out as the finders expect, inside a temporary folder: the
// system's /Applications, a home folder with its Library, a registry and a
// process table that the test fills in. Its clock runs well ahead of the
// files' real times, so a file ages by setting its modification time; a
// file left alone is older than any minimum age.
struct Machine {
  // Must stay the first member: the paths below are initialised from it in the order of
  // declaration, and library in turn needs home.
  TestFolder t;
  fs::path home = t / "home";
  fs::path applications = t / "Applications";
  fs::path library = home / "Library";
  // Bundle identifier to the copies the registry reports for it. The paths need not exist on disk.
  std::map<std::string, std::vector<fs::path>> registry;
  std::vector<std::string> inUse;
  std::vector<core::RecordedApp> recorded;
  // Cut to a whole second because age() stores whole seconds, which lets a test compare
  // lastChanged for equality. A file just written is about 400 days old by this clock, well past
  // the 180 days at which entries start to count as leftovers.
  core::Date now = core::dateFromReference(std::floor(core::referenceSeconds(core::ReferenceClock::now())) + 400 * day);

  // Only these two folders exist from the start. The user's Applications, Downloads, Desktop and
  // the places inside Library appear when a test makes them, so the finders also have to cope with
  // folders that are missing.
  Machine() {
    fs::create_directories(applications);
    fs::create_directories(library);
  }

  // Copies the tables instead of referring to them. A test that changes registry, inUse or
  // recorded afterwards has to call this again for the change to count.
  OldAppsEnvironment environment() const {
    OldAppsEnvironment e;
    e.home = home;
    e.installedFolders = {applications, home / "Applications", t / "System/Applications"};
    e.copyFolders = {applications, home / "Applications"};
    e.looseCopyFolders = {home / "Downloads", home / "Desktop"};
    e.backgroundFolders = {library / "LaunchAgents", t / "Library/LaunchDaemons"};
    // The map is copied into the closure, which therefore holds no reference to the Machine. An
    // identifier without an entry yields an empty list, and the lookup minds letter case.
    e.launchServicesCopies = [registry = registry](const std::string& id) {
      const auto it = registry.find(id);
      return it == registry.end() ? std::vector<fs::path>{} : it->second;
    };
    e.inUsePaths = [inUse = inUse] { return inUse; };
    e.recordedApps = recorded;
    e.now = now;
    return e;
  }

  // Sets the modification time of a path and of everything below it.
  void age(const fs::path& path, double seconds) const {
    // Counted back from the machine's clock, not the real one: an age of 200 days gives a time 200
    // days ahead of the real present, because now lies 400 days ahead.
    const double unix = core::ReferenceClock::toUnixSeconds(now) - seconds;
    const timespec when{static_cast<time_t>(unix), 0};
    // The first entry is the access time and the second the modification time; both get the same
    // value.
    const timespec times[2] = {when, when};
    // Stamps a link itself and leaves its target alone.
    const auto touch = [&](const fs::path& p) { ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW); };
    // symlink_status does not follow links, so a link to a folder is not walked and nothing
    // outside the given path is aged.
    if (fs::is_directory(fs::symlink_status(path)))
      for (const auto& entry : fs::recursive_directory_iterator(path)) touch(entry.path());
    // The iterator yields what lies below a folder but not the folder, so the path needs its own
    // call; for a plain file this is the only one.
    touch(path);
  }
};

// A set, so that comparisons do not depend on the finder's order; tests that care about order look
// at the list itself.
std::set<std::string> paths(const std::vector<OldAppCopy>& copies) {
  std::set<std::string> out;
  for (const auto& c : copies) out.insert(c.path);
  return out;
}

std::set<std::string> paths(const std::vector<AppSupportLeftover>& leftovers) {
  std::set<std::string> out;
  for (const auto& l : leftovers) out.insert(l.path);
  return out;
}

// Old app copies.

TEST(OldApps, NumericVersionOrder) {
  // Path, identifier and names are the same in each case, so the outcome can rest only on version
  // and build.
  const auto bundle = [](std::optional<std::string> version, std::optional<std::string> build) {
    return OldApps::AppBundle{"/A.app", "com.vendor.a", "A", "A", std::nullopt, std::move(version), std::move(build)};
  };
  // Most pairs appear both ways round, since isNewer is strict: of two different bundles one is
  // newer, and of two equal ones neither is. "1.10" beats "1.9" because 10 is more than 9, though
  // plain text order says the opposite. The build is what decides once the versions are equal.
  const struct {
    OldApps::AppBundle a, b;
    bool newer;
  } cases[] = {
      {bundle("1.10", {}), bundle("1.9", {}), true},      {bundle("1.9", {}), bundle("1.10", {}), false},
      {bundle("1.0", {}), bundle({}, "500"), true},  // a version beats none
      {bundle({}, "500"), bundle("1.0", {}), false},      {bundle("2.0", "100"), bundle("2.0", "99"), true},
      {bundle("2.0", "99"), bundle("2.0", "100"), false}, {bundle("2.0", "7"), bundle("2.0", {}), true},
      {bundle("2.0", {}), bundle("2.0", "7"), false},     {bundle("2.0", "7"), bundle("2.0", "7"), false},
      {bundle("2.01", {}), bundle("2.1", {}), false},  // digit runs compare by value
  };
  for (const auto& c : cases)
    EXPECT_EQ(OldApps::isNewer(c.a, c.b), c.newer)
        << c.a.version.value_or("-") << "/" << c.a.build.value_or("-") << " vs " << c.b.version.value_or("-") << "/"
        << c.b.build.value_or("-");
  // The result is read by its sign. The text before the digits is equal here, so 9 against 10
  // settles it.
  EXPECT_LT(OldApps::compareNumeric("Build 9", "Build 10"), 0);
  EXPECT_EQ(OldApps::compareNumeric("1.0.0", "1.0.0"), 0);
  // Fields in order: path, identifier, name, version, kept path, kept version, size. Two missing
  // versions count as the same, one missing version does not. The outer parentheses keep the macro
  // from splitting the braces at their commas.
  EXPECT_TRUE((OldAppCopy{"/x", "i", "n", {}, "/y", {}, 0}.isSameVersion()));
  EXPECT_TRUE((OldAppCopy{"/x", "i", "n", "1.10", "/y", "1.10", 0}.isSameVersion()));
  EXPECT_FALSE((OldAppCopy{"/x", "i", "n", "1.9", "/y", "1.10", 0}.isSameVersion()));
  EXPECT_FALSE((OldAppCopy{"/x", "i", "n", "1.9", "/y", {}, 0}.isSameVersion()));
}

TEST(OldApps, ReadsBundlesAndWalksOnlyWhereAppsLie) {
  Machine m;
  const auto& apps = m.applications;
  makeApp(apps / "Editor.app", {"com.vendor.editor", "3.1", "310", "Editor Pro", "editor"});
  makeApp(apps / "Tools/Deep/Deeper/Found.app", {"com.vendor.found"});  // three levels below
  makeApp(apps / "A/B/C/D/TooDeep.app", {"com.vendor.toodeep"});        // four levels below
  // Host.app gets no Info.plist of its own, so it yields no bundle, and its name alone must keep
  // the walk from going in to Inner.app.
  makeApp(apps / "Host.app/Contents/Helpers/Inner.app", {"com.vendor.inner"});
  makeApp(apps / "Kit.framework/Versions/A/Hidden.app", {"com.vendor.hidden"});
  makeApp(apps / ".Secret.app", {"com.vendor.secret"});
  // Neither a missing identifier nor one without a dot makes a usable bundle.
  makeApp(apps / "NoID.app", {""});
  makeApp(apps / "OneLabel.app", {"vendor"});
  makeApp(m.t / "elsewhere/Linked.app", {"com.vendor.linked"});
  // One link leads straight to a bundle and the next to a folder that holds it. Following either
  // would bring in com.vendor.linked.
  fs::create_symlink(m.t / "elsewhere/Linked.app", apps / "Linked.app");
  fs::create_symlink(m.t / "elsewhere", apps / "LinkedFolder");
  // The ending is matched without regard to letter case, so this one is found.
  makeApp(apps / "UPPER.APP", {"com.vendor.upper"});

  std::set<std::string> ids;
  // The 3 is the number of folder levels the walk may go down: Tools/Deep/Deeper is three, so
  // Found.app is reached, while A/B/C/D is four and TooDeep.app is not.
  for (const auto& b : OldApps::bundles(apps, 3)) ids.insert(b.bundleID);
  EXPECT_EQ(ids, (std::set<std::string>{"com.vendor.editor", "com.vendor.found", "com.vendor.upper"}));

  const auto editor = OldApps::AppBundle::read(apps / "Editor.app");
  ASSERT_TRUE(editor);
  // The third field comes from CFBundleName and the fourth is the bundle's file name without its
  // ending, which is why the fixture makes them differ.
  EXPECT_EQ(*editor, (OldApps::AppBundle{(apps / "Editor.app").string(), "com.vendor.editor", "Editor Pro", "Editor",
                                         "editor", "3.1", "310"}));
  // Identifier, name and executable in lower case. Copies are told apart by these three, as the
  // Mail and Chat fixtures of the next test show.
  EXPECT_EQ(editor->copyKey(), "com.vendor.editor|editor pro|editor");
  EXPECT_FALSE(OldApps::AppBundle::read(apps / "Linked.app"));

  // Being below a given folder is not enough: a bundle nested in another bundle does not count as
  // inside. Lying in one folder of the list suffices, and folders match by whole path components,
  // so ApplicationsOld is not taken for Applications.
  EXPECT_FALSE(OldApps::isInside((apps / "Host.app/Contents/Helpers/Inner.app").string(), {apps}));
  EXPECT_TRUE(OldApps::isInside((apps / "Editor.app").string(), {m.home, apps}));
  EXPECT_FALSE(OldApps::isInside((m.t / "ApplicationsOld/Editor.app").string(), {apps}));
  // Letter case is ignored, but the match has to end at a path component: "/Apps/Foo.application"
  // begins with "/Apps/Foo.app" and still is another file.
  EXPECT_TRUE(OldApps::isInUse("/Apps/Foo.app", {"/apps/foo.app/Contents/MacOS/foo"}));
  EXPECT_FALSE(OldApps::isInUse("/Apps/Foo.app", {"/Apps/Foo.application"}));
}

TEST(OldApps, ChoosesTheCopyThatStays) {
  Machine m;
  const auto user = m.home / "Applications";
  // Same version in both folders: the system folder's copy stays.
  makeApp(m.applications / "Notes.app", {"com.vendor.notes", "2.0", {}, "", "", 1000});
  // The larger payload makes this the biggest of the listed copies, which the order check at the
  // end relies on.
  makeApp(user / "Notes.app", {"com.vendor.notes", "2.0", {}, "", "", 9000});
  // Same folder, same version: the shorter path stays.
  makeApp(m.applications / "Paint.app", {"com.vendor.paint", "1.0"});
  makeApp(m.applications / "Old/Paint.app", {"com.vendor.paint", "1.0"});
  // Newer versions and builds win wherever they are.
  makeApp(m.applications / "Draw.app", {"com.vendor.draw", "1.9"});
  // Compared as text, 1.9 would win and the wrong copy would be listed.
  makeApp(user / "Draw.app", {"com.vendor.draw", "1.10"});
  makeApp(m.applications / "Play.app", {"com.vendor.play", "3.0", "99"});
  // Equal versions leave the choice to the build, 100 against 99, again by value and not as text.
  makeApp(user / "Play.app", {"com.vendor.play", "3.0", "100"});
  // Separate apps: another executable, or a single copy. Letter case alone
  // does not part two copies.
  makeApp(m.applications / "Mail.app", {"com.vendor.mail", "1.0", {}, "", "mail"});
  // The identifier, name and version match those of the other Mail.app, so the executable alone
  // makes this a separate app.
  makeApp(user / "Mail.app", {"com.vendor.mail", "1.0", {}, "", "mailer"});
  makeApp(m.applications / "Chat.app", {"com.vendor.chat", "1.0", {}, "Chat"});
  makeApp(user / "Chat.app", {"com.vendor.CHAT", "0.9", {}, "CHAT"});
  makeApp(m.applications / "Solo.app", {"com.vendor.solo"});
  // Never grouped.
  makeApp(m.applications / "Safari.app", {"com.apple.Safari", "1"});
  // Version and folders are laid out as for Notes.app, whose second copy is listed, so only the
  // identifiers can keep these three pairs out.
  makeApp(user / "Safari.app", {"com.apple.Safari", "1"});
  makeApp(m.applications / "Shell.app", {"com.github.Electron", "1"});
  makeApp(user / "Shell.app", {"com.github.Electron", "1"});
  makeApp(m.applications / "Sample.app", {"com.example.sample", "1"});
  makeApp(user / "Sample.app", {"com.example.sample", "1"});

  const auto copies = OldApps::oldCopies(m.environment());
  // Gives access by path, while copies keeps the finder's order for the check below.
  std::map<std::string, OldAppCopy> byPath;
  for (const auto& c : copies) byPath.emplace(c.path, c);
  EXPECT_EQ(paths(copies),
            (std::set<std::string>{(user / "Notes.app").string(), (m.applications / "Old/Paint.app").string(),
                                   (m.applications / "Draw.app").string(), (m.applications / "Play.app").string(),
                                   (user / "Chat.app").string()}));
  const auto& notes = byPath.at((user / "Notes.app").string());
  EXPECT_EQ(notes.keptPath, (m.applications / "Notes.app").string());
  EXPECT_TRUE(notes.isSameVersion());
  // A lower bound only, as the bundle holds its Info.plist besides the 9000 bytes of payload.
  EXPECT_GE(notes.size, 9000u);
  EXPECT_EQ(byPath.at((m.applications / "Draw.app").string()).keptVersion, "1.10");
  EXPECT_FALSE(byPath.at((m.applications / "Draw.app").string()).isSameVersion());
  EXPECT_EQ(byPath.at((m.applications / "Play.app").string()).keptPath, (user / "Play.app").string());

  // Largest first, equal sizes in path order.
  ASSERT_FALSE(copies.empty());
  EXPECT_EQ(copies.front().path, (user / "Notes.app").string());
  // Compares neighbours, starting at the second. The strict comparison of paths also rules out the
  // same copy being listed twice in a row.
  for (std::size_t i = 1; i < copies.size(); ++i)
    EXPECT_TRUE(copies[i - 1].size > copies[i].size ||
                (copies[i - 1].size == copies[i].size && copies[i - 1].path < copies[i].path));
}

TEST(OldApps, RunningCopiesAndCopiesFoundThroughTheRegistry) {
  Machine m;
  const auto user = m.home / "Applications";
  const auto downloads = m.home / "Downloads";
  // A running copy stays even when another copy is newer; the newer one is
  // not listed, the older and equal ones that are not running are.
  makeApp(m.applications / "Term.app", {"com.vendor.term", "2.0"});
  makeApp(user / "Term.app", {"com.vendor.term", "3.0"});
  makeApp(m.applications / "Old/Term.app", {"com.vendor.term", "1.0"});
  makeApp(downloads / "Term.app", {"com.vendor.term", "2.0"});
  // Downloads is no Applications folder, so the registry is what leads to that copy. The second
  // path has no bundle yet; one is made near the end of the test.
  m.registry["com.vendor.term"] = {downloads / "Term.app", m.t / "elsewhere/Term.app"};
  // Paths in the process table need not exist: makeApp writes no file of this name, and the bundle
  // is recognised as a prefix of the path.
  m.inUse = {(m.applications / "Term.app/Contents/MacOS/term").string()};
  // The only running copy lies in Downloads: nothing of that app is listed.
  makeApp(m.applications / "Viewer.app", {"com.vendor.viewer", "1.0"});
  makeApp(user / "Viewer.app", {"com.vendor.viewer", "1.0"});
  makeApp(downloads / "Viewer.app", {"com.vendor.viewer", "0.5"});
  m.registry["com.vendor.viewer"] = {downloads / "Viewer.app"};
  // Added to the table and not assigned, so that Term.app goes on running.
  m.inUse.push_back((downloads / "Viewer.app/Contents/MacOS/viewer").string());
  // A copy on the Desktop with no copy in the Applications folders is never
  // looked for.
  makeApp(m.home / "Desktop/Lone.app", {"com.vendor.lone", "1.0"});
  makeApp(m.home / "Desktop/Lone 2.app", {"com.vendor.lone", "1.0"});
  m.registry["com.vendor.lone"] = {m.home / "Desktop/Lone.app", m.home / "Desktop/Lone 2.app"};

  // Taken once, after all the set-up, and used for the later checks as well. Its process table is
  // fixed, but bundles made or removed after this line are still seen.
  const auto env = m.environment();
  const auto copies = OldApps::oldCopies(env);
  EXPECT_EQ(paths(copies),
            (std::set<std::string>{(m.applications / "Old/Term.app").string(), (downloads / "Term.app").string()}));
  // The running 2.0 is named as the copy that stays, although 3.0 exists.
  for (const auto& c : copies) EXPECT_EQ(c.keptPath, (m.applications / "Term.app").string());

  // Checked again right before removal.
  const std::string kept = (m.applications / "Term.app").string();
  const std::string old = (m.applications / "Old/Term.app").string();
  // The one call of this group that may succeed: the copy is older, has the same identity, is not
  // running, lies in a known folder and its kept partner is there. Each call below breaks one of
  // these conditions.
  EXPECT_TRUE(OldApps::isRemovableCopy(old, kept, env));
  EXPECT_FALSE(OldApps::isRemovableCopy(kept, kept, env));
  EXPECT_FALSE(OldApps::isRemovableCopy((user / "Term.app").string(), kept, env));  // newer than the kept copy
  EXPECT_FALSE(OldApps::isRemovableCopy(old, (m.applications / "Viewer.app").string(), env));  // another app
  auto running = m.environment();
  // Replaces the whole process table with the old copy's own path, which shows that the bundle
  // itself counts as in use and not just files inside it.
  running.inUsePaths = [old] { return std::vector<std::string>{old}; };
  EXPECT_FALSE(OldApps::isRemovableCopy(old, kept, running));
  // Same identifier and an older version, so its place is the only thing left to refuse it for.
  makeApp(m.t / "elsewhere/Term.app", {"com.vendor.term", "1.0"});
  EXPECT_FALSE(OldApps::isRemovableCopy((m.t / "elsewhere/Term.app").string(), kept, env));  // outside the folders
  // The same call with the same environment succeeded above. Once the copy meant to stay is gone,
  // it has to fail.
  fs::remove_all(m.applications / "Term.app");
  EXPECT_FALSE(OldApps::isRemovableCopy(old, kept, env));
}

// Leftovers of removed apps.

TEST(OldApps, OwnersOfLibraryEntries) {
  using P = OldApps::LeftoverPlace;
  // The place decides how a name is read, so the same name can have an owner in one place and none
  // in another. In the by-host place ".plist" goes first and then a last label that looks like a
  // host identifier: "com.vendor.deadbeef.plist" gives "com.vendor", since "deadbeef" consists of
  // hexadecimal digits.
  const struct {
    std::string name;
    P place;
    std::optional<std::string> owner;
  } cases[] = {
      {"com.vendor.tool", P::applicationSupport, "com.vendor.tool"},
      {"Example Tool", P::caches, "Example Tool"},
      {".DS_Store", P::caches, std::nullopt},
      {"com.vendor.tool.plist", P::preferences, "com.vendor.tool"},
      {"com.vendor.tool", P::preferences, std::nullopt},
      {"com.vendor.tool.0A1B2C3D-1111-2222-3333-444455556666.plist", P::preferencesByHost, "com.vendor.tool"},
      {"com.vendor.deadbeef.plist", P::preferencesByHost, "com.vendor"},
      {"com.vendor.tool.plist", P::preferencesByHost, std::nullopt},  // "tool" is no host identifier
      {"com.vendor.tool.host.plist", P::preferencesByHost, std::nullopt},
      {"nohost.plist", P::preferencesByHost, std::nullopt},
      {"com.vendor.tool.binarycookies", P::cookies, "com.vendor.tool"},
      {"Cookies.plist", P::cookies, std::nullopt},
      {"com.vendor.tool.binarycookies", P::httpStorages, "com.vendor.tool"},
      {"com.vendor.tool", P::httpStorages, "com.vendor.tool"},
      {"com.vendor.tool.savedState", P::savedState, "com.vendor.tool"},
      {"com.vendor.tool", P::savedState, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(OldApps::owner(c.name, c.place), c.owner) << c.name;

  // At least three labels are needed, the first a known lower-case one such as "com" or "io". An
  // empty label, one with a space and one that starts with a digit are refused, while a digit at
  // the end is fine.
  const struct {
    std::string text;
    bool reverseDNS;
  } ids[] = {{"com.vendor.tool", true},  {"io.vendor.tool.helper", true},
             {"com.vendor", false},      {"local.vendor.tool", false},
             {"Com.vendor.tool", false}, {"com.vendor.2tool", false},
             {"com.vendor.tool2", true}, {"com..tool", false},
             {"com.ven dor.tool", false}};
  for (const auto& c : ids) EXPECT_EQ(OldApps::isReverseDNS(c.text), c.reverseDNS) << c.text;
  // The first two labels in lower case stand for the vendor. A name with a single label has no
  // family.
  EXPECT_EQ(OldApps::family("com.Vendor.tool"), "com.vendor");
  EXPECT_EQ(OldApps::family("tool"), std::nullopt);
  EXPECT_TRUE(OldApps::isIgnoredID("com.apple.safari"));
  EXPECT_TRUE(OldApps::isIgnoredID("io.sentry.client"));
  EXPECT_FALSE(OldApps::isIgnoredID("com.vendor.tool"));
}

// The "NSWindow Frame" key is where AppKit keeps a window's position, and it serves as the sign of
// an app with windows. "LastRun" alone would not do, as the test of evidence below shows.
std::string windowPreferences() {
  return plist({{"NSWindow Frame Main", "10 10 800 600 0 0 1920 1080"}, {"LastRun", "yes"}});
}

TEST(OldApps, PreferencesOfAGoneAppWithWindowsAgeIntoALeftover) {
  // The limit is inclusive: an entry exactly 180 days old already counts.
  const struct {
    const char* label;
    double ageDays;
    bool leftover;
  } ages[] = {{"200 days", 200, true}, {"exactly 180 days", 180, true}, {"100 days", 100, false}};
  for (const auto& c : ages) {
    Machine m;
    const auto file = m.library / "Preferences/com.vendor.tool.plist";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << windowPreferences();
    // Has to follow the write, which would set the time anew. These ages are under 400 days, so
    // the stamped times lie after the file's real creation time and decide lastChanged by
    // themselves.
    m.age(file, c.ageDays * day);
    const auto found = OldApps::leftovers(m.environment());
    // Stops the test on a wrong count, so that front() below never meets an empty list.
    ASSERT_EQ(found.size(), c.leftover ? 1u : 0u) << c.label;
    if (!c.leftover) continue;
    const auto& l = found.front();
    EXPECT_EQ(l.path, file.string());
    EXPECT_EQ(l.kind, UninstallItem::Kind::preferences);
    EXPECT_EQ(l.owner, "com.vendor.tool");
    // Nothing was recorded in this machine's history, so there is no name to show; the owner comes
    // from the file name alone.
    EXPECT_EQ(l.appName, std::nullopt);
    EXPECT_FALSE(l.matchedByName);
    EXPECT_TRUE(l.tickedByDefault);
    EXPECT_EQ(l.fileCount, 1);
    EXPECT_EQ(l.lastChanged, m.now - core::ReferenceClock::duration(c.ageDays * day));
    EXPECT_TRUE(OldApps::isLeftover(file.string(), m.environment()));
  }
}

TEST(OldApps, AnyTraceOfTheAppOrItsVendorKeepsItsFiles) {
  // The first case shows that the folder is a leftover when nothing else is there, so whatever a
  // later setUp adds is what keeps it. The registry case names a bundle that was never created:
  // its entry is enough.
  const struct {
    const char* label;
    std::function<void(Machine&)> setUp;
    bool leftover;
  } cases[] = {
      {"nothing of the vendor", [](Machine&) {}, true},
      {"another app of the vendor installed",
       [](Machine& m) { makeApp(m.applications / "Other.app", {"com.vendor.other"}); }, false},
      {"the app itself installed under the user's folder",
       [](Machine& m) { makeApp(m.home / "Applications/Tool.app", {"com.vendor.tool"}); }, false},
      {"a helper nested in an installed app",
       [](Machine& m) {
         // The suite belongs to another vendor, so only the identifier of the nested helper can
         // keep the folder.
         makeApp(m.applications / "Suite.app", {"org.suite.main"});
         makeApp(m.applications / "Suite.app/Contents/Library/LoginItems/Helper.app", {"com.vendor.tool"});
       },
       false},
      {"a launch agent of the vendor",
       [](Machine& m) {
         fs::create_directories(m.library / "LaunchAgents");
         // The text is no property list and holds no identifier, so the vendor has to be
         // recognised from the file's name.
         std::ofstream(m.library / "LaunchAgents/com.vendor.other.plist") << "agent";
       },
       false},
      {"a running copy outside the Applications folders",
       [](Machine& m) {
         makeApp(m.t / "mnt/Tool.app", {"com.vendor.tool"});
         // Where the file system minds letter case, the first path leads to no bundle. The search
         // must go on to the second and read the identifier there.
         m.inUse = {(m.t / "mnt/Tool.APP/Contents/MacOS/tool").string(),
                    (m.t / "mnt/Tool.app/Contents/MacOS/tool").string()};
       },
       false},
      {"a copy the registry knows", [](Machine& m) { m.registry["com.vendor.tool"] = {m.t / "Volumes/Tool.app"}; },
       false},
      {"a file inside is open",
       [](Machine& m) { m.inUse = {(m.library / "Application Support/com.vendor.tool/db").string()}; }, false},
      {"it is a process's current folder",
       [](Machine& m) { m.inUse = {(m.library / "Application Support/com.vendor.tool").string()}; }, false},
  };
  for (const auto& c : cases) {
    Machine m;
    const auto folder = m.library / "Application Support/com.vendor.tool";
    fs::create_directories(folder);
    std::ofstream(folder / "db") << "data";
    // The evidence that an app with windows used the identifier. Without it the first case would
    // find no leftover either, and the others would prove nothing.
    fs::create_directories(m.library / "Saved Application State/com.vendor.tool.savedState");
    // Runs before environment() is called, because the tables it changes are copied there.
    c.setUp(m);
    const auto found = paths(OldApps::leftovers(m.environment()));
    EXPECT_EQ(found.contains(folder.string()), c.leftover) << c.label;
    EXPECT_EQ(OldApps::isLeftover(folder.string(), m.environment()), c.leftover) << c.label;
  }
}

TEST(OldApps, EvidenceThatARealAppWithWindowsUsedTheIdentifier) {
  const struct {
    const char* label;
    std::function<void(Machine&)> setUp;
    bool leftover;
  } cases[] = {
      {"no evidence", [](Machine&) {}, false},
      {"preferences without window frames",
       [](Machine& m) {
         std::ofstream(m.library / "Preferences/com.vendor.tool.plist") << plist({{"LastRun", "yes"}});
       },
       false},
      {"split view frames",
       [](Machine& m) {
         // Frames of a split view count as window evidence just as those of a window do.
         std::ofstream(m.library / "Preferences/com.vendor.tool.plist")
             << plist({{"NSSplitView Subview Frames Main", "0 0 10 10"}});
       },
       true},
      {"history recorded it as an app",
       [](Machine& m) {
         // The last field says whether the entry was recorded as an app. The capitals show that
         // history is matched by identifier without regard to letter case.
         m.recorded = {{"Tool", "COM.vendor.tool", true}};
       },
       true},
      {"history recorded it, not as an app",
       [](Machine& m) {
         m.recorded = {{"tool", "com.vendor.tool", false}};
       },
       false},
      {"window state was saved",
       [](Machine& m) { fs::create_directories(m.library / "Saved Application State/com.vendor.tool.savedState"); },
       true},
      {"the recorded app's name is installed",
       [](Machine& m) {
         // The recorded name ties the identifier to "Tool", and an installed app of that name
         // keeps the cache even though its own identifier and vendor differ.
         m.recorded = {{"Tool", "com.vendor.tool", true}};
         makeApp(m.applications / "Tool.app", {"org.other.tool"});
       },
       false},
  };
  for (const auto& c : cases) {
    Machine m;
    fs::create_directories(m.library / "Caches/com.vendor.tool");
    // Made before setUp, as some of the cases write a file straight into it.
    fs::create_directories(m.library / "Preferences");
    c.setUp(m);
    const auto found = OldApps::leftovers(m.environment());
    // Searches for the cache folder in particular, because the preferences or the saved state that
    // a case adds may be listed as well.
    const auto it = std::find_if(found.begin(), found.end(), [&](const AppSupportLeftover& l) {
      return l.path == (m.library / "Caches/com.vendor.tool").string();
    });
    EXPECT_EQ(it != found.end(), c.leftover) << c.label;
    // A name can come only from history, so the cases that rely on window frames or saved state
    // are not asked for one.
    if (it != found.end() && !m.recorded.empty()) {
      EXPECT_EQ(it->appName, "Tool") << c.label;
    }
  }
}

TEST(OldApps, FoldersNamedAfterAGoneAppWaitForTheUser) {
  Machine m;
  m.recorded = {{"Photo Lab", "com.lab.photo", false},
                {"Photo Lab", "com.lab.photolab", true},
                {"Support", "com.other.support", true},
                {"Tiny", "com.other.tiny", true},
                {"Prefs App", "com.prefs.app", true}};
  // Of the six folders only the two called Photo Lab may come back. "Unknown App" is in no record,
  // and for "Support", "Tiny" and the WebKit folder the record is not enough.
  for (const char* name : {"Application Support/Photo Lab", "Logs/Photo Lab", "Application Support/Support",
                           "Caches/Tiny", "WebKit/Prefs App", "Application Support/Unknown App"})
    fs::create_directories(m.library / name);
  const auto found = OldApps::leftovers(m.environment());
  EXPECT_EQ(paths(found), (std::set<std::string>{(m.library / "Application Support/Photo Lab").string(),
                                                 (m.library / "Logs/Photo Lab").string()}));
  for (const auto& l : found) {
    // A folder's name is weaker evidence than an identifier, so such an entry is listed but left
    // unticked, and its owner is the name itself.
    EXPECT_TRUE(l.matchedByName);
    EXPECT_FALSE(l.tickedByDefault);
    EXPECT_EQ(l.appName, "Photo Lab");
    EXPECT_EQ(l.owner, "Photo Lab");
  }
  // Installed again under another file name, or its vendor present: gone no more.
  makeApp(m.applications / "Photo Lab.app", {"org.someone.else"});
  EXPECT_TRUE(OldApps::leftovers(m.environment()).empty());
  // Taken away again so that the next check depends on the vendor alone: com.lab.sketch shares the
  // family "com.lab" with the recorded com.lab.photolab.
  fs::remove_all(m.applications / "Photo Lab.app");
  makeApp(m.applications / "Sketch.app", {"com.lab.sketch"});
  EXPECT_TRUE(OldApps::leftovers(m.environment()).empty());
}

TEST(OldApps, LeftoversAreMeasuredWholeAndSortedLargestFirst) {
  Machine m;
  // The records supply the evidence that each identifier belonged to an app. The last one has it
  // too, yet its cache folder must stay off the list because identifiers of the system are
  // ignored.
  m.recorded = {{"A", "com.alpha.tool", true},
                {"B", "com.beta.tool", true},
                {"C", "com.gamma.tool", true},
                {"S", "com.apple.system", true}};
  const auto alpha = m.library / "Application Support/com.alpha.tool";
  fs::create_directories(alpha / "sub");
  for (const char* name : {"zeta", "alpha", "beta", ".hidden", "gamma", "delta"})
    std::ofstream(alpha / name) << std::string(5000, 'a');
  std::ofstream(alpha / "sub/inner") << "x";
  const auto beta = m.library / "Caches/com.beta.tool";
  const auto gamma = m.library / "Logs/com.gamma.tool";
  fs::create_directories(beta);
  fs::create_directories(gamma);
  fs::create_directories(m.library / "Caches/com.apple.system");
  // Comes after all the writing, which would renew the times. It puts them about 600 days before
  // the real present, so the files' creation times are the later ones.
  m.age(alpha, 1000 * day);

  const auto found = OldApps::leftovers(m.environment());
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].path, alpha.string());
  EXPECT_EQ(found[0].fileCount, 7);  // the hidden file and the one in "sub" too
  EXPECT_GE(found[0].size, 6u * 5000);
  // The first four visible names in alphabetical order: "sub" and "zeta" come after them, and
  // ".hidden" is left out here although it was counted above.
  EXPECT_EQ(found[0].contents, (std::vector<std::string>{"alpha", "beta", "delta", "gamma"}));
  // Creation times count too: the files were made when the test ran, long
  // after the modification times set above.
  struct statx birth {};
  // Not every file system records creation times. The mask tells whether this one does; if not,
  // the modification time is the only one to go by and the age is exact.
  if (::statx(AT_FDCWD, alpha.c_str(), 0, STATX_BTIME, &birth) == 0 && (birth.stx_mask & STATX_BTIME))
    EXPECT_GT(found[0].lastChanged, m.now - core::ReferenceClock::duration(1000 * day));
  else
    EXPECT_EQ(found[0].lastChanged, m.now - core::ReferenceClock::duration(1000 * day));
  EXPECT_EQ(found[1].path, beta.string());  // equal sizes in path order
  EXPECT_EQ(found[2].path, gamma.string());
  // Only a direct entry of a Library place can be a leftover, neither the place itself nor a
  // folder further down in an entry.
  EXPECT_FALSE(OldApps::isLeftover((m.library / "Caches").string(), m.environment()));
  EXPECT_FALSE(OldApps::isLeftover((alpha / "sub").string(), m.environment()));

  // A link is never a leftover, whatever it points at.
  fs::create_directory_symlink(alpha, m.library / "Caches/com.delta.tool");
  // Gives the link's identifier the same evidence as the others have, so that being a link is the
  // only reason to refuse it.
  m.recorded.push_back({"D", "com.delta.tool", true});
  EXPECT_FALSE(OldApps::isLeftover((m.library / "Caches/com.delta.tool").string(), m.environment()));
}

TEST(OldApps, APartlyUnreadableFolderIsNoLeftover) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: folder permissions do not stop root";
  Machine m;
  m.recorded = {{"A", "com.alpha.tool", true}};
  const auto alpha = m.library / "Application Support/com.alpha.tool";
  fs::create_directories(alpha / "locked");
  std::ofstream(alpha / "locked/secret") << "s";
  // Done after the file inside is written, since a folder without permissions takes no new files.
  fs::permissions(alpha / "locked", fs::perms::none);
  EXPECT_TRUE(OldApps::leftovers(m.environment()).empty());
  // With the folder readable again the same entry is listed, so the lock alone had kept it out.
  fs::permissions(alpha / "locked", fs::perms::owner_all);
  EXPECT_EQ(OldApps::leftovers(m.environment()).size(), 1u);
}

TEST(OldApps, CleanupScopeAdmitsLibraryEntriesAndAppCopies) {
  const auto scope = OldApps::cleanupScope("/home/ada");
  // In Library an entry has to lie directly in a known place: the place itself, anything deeper
  // and the unlisted Containers are refused. App copies may lie in subfolders, as in
  // Desktop/Stuff, but only below the Applications folders, Downloads and Desktop. A path with
  // ".." is not admitted, though it starts with /Applications.
  const struct {
    const char* path;
    bool admitted;
  } cases[] = {
      {"/home/ada/Library/Caches/com.vendor.tool", true},
      {"/home/ada/Library/Preferences/ByHost/com.vendor.tool.0A1B2C3D.plist", true},
      {"/home/ada/Library/Caches/com.vendor.tool/inner", false},
      {"/home/ada/Library/Caches", false},
      {"/home/ada/Library/Containers/com.vendor.tool", false},
      {"/Applications/Old/Tool.app", true},
      {"/home/ada/Applications/Tool.app", true},
      {"/home/ada/Downloads/Tool.app", true},
      {"/home/ada/Desktop/Stuff/Tool.app", true},
      {"/home/ada/Documents/Tool.app", false},
      {"/Applications/../etc", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.contains(c.path), c.admitted) << c.path;
}

}  // namespace old_apps_tests
}  // namespace ombrelith::storage
