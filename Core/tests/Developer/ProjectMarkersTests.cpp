/*
 * Checks how a project's languages and runtime version are worked out from the names and texts of
 * its marker files. ProjectMarkers holds the rules and is tested through Tree, which keeps folders
 * in memory, answers file reads and records which paths were asked for. ProjectFolders applies the
 * same rules to a real folder tree: collect lists the folders, readFile fetches texts, and inspect
 * yields the combined result. The fixture for it plants links, skipped folders and too deep
 * folders that must not affect that result. The final test covers how project summaries are
 * ordered and compared.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "Core/Developer/ProjectFolders.h"
#include "Core/Developer/ProjectGlance.h"
#include "Core/Developer/ProjectMarkers.h"
#include "Testing/TestFolder.h"

namespace ombrelith::core {
namespace project_markers_tests {

using L = ProjectLanguage;
using Languages = std::vector<L>;

TEST(ProjectMarkers, LanguagesFollowTheMarkerOrder) {
  struct Case {
    // Holds the names found in one folder. No file is opened for this step, so names alone must
    // give the answer.
    std::set<std::string> names;
    Languages expected;
  };
  // Results come in one fixed language order, not in the order of the names: CMakeLists.txt,
  // Cargo.toml and Package.swift give C and C++, Rust, Swift. An Xcode project counts as Swift
  // unless there is an Objective-C source and no sign of Swift, and tsconfig.json turns
  // package.json from JavaScript into TypeScript. Names must match by case, so cargo.toml gives
  // nothing.
  const Case cases[] = {
      {{"App.xcodeproj", "main.m"}, {L::objectiveC}},
      {{"App.xcodeproj", "main.m", "AppDelegate.swift"}, {L::swift}},
      {{"App.xcworkspace"}, {L::swift}},
      {{"Package.swift", "App.xcodeproj", "main.m"}, {L::swift}},
      {{"Package.swift", "Cargo.toml", "CMakeLists.txt"}, {L::cAndCPP, L::rust, L::swift}},
      {{"package.json", "tsconfig.json"}, {L::typeScript}},
      {{"package.json"}, {L::javaScript}},
      {{".nvmrc"}, {L::javaScript}},
      {{"deno.json"}, {L::typeScript}},
      {{"build.gradle", "settings.gradle.kts"}, {L::java, L::kotlin}},
      {{"build.gradle.kts"}, {L::kotlin}},
      {{".python-version"}, {L::python}},
      {{".ruby-version"}, {L::ruby}},
      {{"requirements.txt", "Gemfile"}, {L::python, L::ruby}},
      {{"cargo.toml"}, {}},
      {{"src", "README.md"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const auto& n : c.names) label += n + " ";
    EXPECT_EQ(ProjectMarkers::languages(c.names), c.expected) << label;
  }
  // Parsing takes the enumerator's own spelling, while title gives the text for display, so the
  // two cannot be exchanged.
  EXPECT_EQ(fromString<L>("Swift"), std::nullopt);
  EXPECT_EQ(fromString<L>("cAndCPP"), L::cAndCPP);
  EXPECT_EQ(title(L::cAndCPP), "C and C++");
  EXPECT_EQ(title(L::objectiveC), "Objective-C");
  EXPECT_TRUE(ProjectMarkers::skippedFolders().contains("build"));
  EXPECT_TRUE(ProjectMarkers::skippedFolders().contains("Pods"));
  // Folder names are compared by case: build is skipped and Build is not.
  EXPECT_FALSE(ProjectMarkers::skippedFolders().contains("Build"));
  EXPECT_FALSE(ProjectMarkers::skippedFolders().contains(".build"));
}

TEST(ProjectMarkers, CleanVersion) {
  using std::nullopt;
  // Outer white space is trimmed and inner spaces stay. Forty characters are accepted and 41
  // refused. Words such as nightly and lts/hydrogen pass, but node and system say nothing about a
  // version and give none. Quotes, brackets, braces and @ are refused, which keeps unexpanded
  // placeholders and lists out. The \xff literal is split in two because a hex escape would
  // otherwise take the following 3 as one more digit.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {"3.12  \n", "3.12"},
      {" ~> 3.1 ", "~> 3.1"},
      {"v20.11.0", "v20.11.0"},
      {">=3.0.0 <4.0.0", ">=3.0.0 <4.0.0"},
      {"lts/hydrogen", "lts/hydrogen"},
      {"nightly", "nightly"},
      {"node", nullopt},
      {"system", nullopt},
      {"", nullopt},
      {"\t\n", nullopt},
      {std::string(41, '1'), nullopt},
      {std::string(40, '1'), std::string(40, '1')},
      {"3.1@x", nullopt},
      {"${java.version}", nullopt},
      {"3.(1)", nullopt},
      {"\"3.1\"", nullopt},
      {"[\"3.11\", \"3.12\"]", nullopt},
      {"\xff"
       "3.1",
       nullopt},             // not UTF-8
      {"\u0663", "\u0663"},  // a digit of another script
      {nullopt, nullopt},
  };
  for (const auto& [in, out] : cases) {
    // The view borrows the text stored in cases, which outlives the call. A missing value stays
    // distinct from an empty one, though both give none.
    auto view = in ? std::optional<std::string_view>(*in) : std::nullopt;
    EXPECT_EQ(ProjectMarkers::cleanVersion(view), out) << in.value_or("(none)");
  }
}

// A project held in memory: folders and their files' texts.
struct Tree {
  // The order of insertion is the order in which inspect receives the folders, and the search for
  // a version depends on it.
  std::vector<MarkerFolder> folders;
  std::map<std::string, std::string> files;  // relative path -> text
  // Logs each path the rules try to read, found or not, so a test can prove that nothing else was
  // opened.
  std::vector<std::string> asked;

  // Adds one folder: each entry of contents becomes both a listed name and a readable text, while
  // more adds names that have no text. The root has an empty path, so its files are keyed without
  // a slash, as in package.json against web/package.json. Returning the tree lets calls be
  // chained.
  Tree& folder(std::string path, std::map<std::string, std::string> contents, std::set<std::string> more = {}) {
    MarkerFolder f{path, std::move(more)};
    for (auto& [name, text] : contents) {
      f.names.insert(name);
      files[path.empty() ? name : path + "/" + name] = text;
    }
    folders.push_back(std::move(f));
    return *this;
  }
  // Each call runs the rules again and appends to asked without clearing it, and runtime() goes
  // through here too. A test that checks asked exactly should inspect once.
  ProjectInspection inspect() {
    return ProjectMarkers::inspect(folders, [this](const std::string& p) -> std::optional<std::string> {
      asked.push_back(p);
      auto found = files.find(p);
      if (found == files.end()) return std::nullopt;
      return found->second;
    });
  }
  std::optional<ProjectRuntimeVersion> runtime() { return inspect().runtime; }
};

// The file is given by its bare name, without the folder it was found in, so web/.nvmrc is
// expected as .nvmrc.
ProjectRuntimeVersion version(std::string runtime, std::string version, std::string file) {
  return {std::move(runtime), std::move(version), std::move(file)};
}

TEST(ProjectMarkers, RuntimeVersionsFromMarkerFiles) {
  using std::nullopt;
  struct Case {
    const char* label;
    // File names with their texts. An empty text still lists the name, which is how a row with an
    // empty requirements.txt or pom.xml marks its language without offering a version.
    std::map<std::string, std::string> root;
    std::optional<ProjectRuntimeVersion> expected;
  };
  // Some unusable values let the search go on: the word node in .nvmrc leads to package.json, a
  // toolchain table without a channel leads to Cargo.toml, and a list in .mise.toml leads to
  // mise.toml. Others end it: toolchain default hides the go 1.21 line, nodejs system hides the
  // node 20 line, and a Gemfile's file form hides the later ruby call. A change to the order of
  // lookups has to keep the two kinds apart.
  const Case cases[] = {
      {"nvmrc", {{"package.json", "{}"}, {".nvmrc", "20.11.0\n"}}, version("Node", "20.11.0", ".nvmrc")},
      {"nvmrc comment", {{".nvmrc", "# pinned\nlts/iron   # current lts\n"}}, version("Node", "lts/iron", ".nvmrc")},
      {"nvmrc word, then package.json",
       {{".nvmrc", "node"}, {"package.json", R"({"engines":{"node":">=18"}})"}},
       version("Node", ">=18", "package.json")},
      {"volta before engines",
       {{"package.json", R"({"volta":{"node":"20.11.1"},"engines":{"node":">=18"}})"}},
       version("Node", "20.11.1", "package.json")},
      {"engines node a number", {{"package.json", R"({"engines":{"node":18}})"}}, nullopt},
      {"package.json not JSON", {{"package.json", R"({"engines":)"}}, nullopt},
      {"package.json an array", {{"package.json", R"([{"engines":{"node":"18"}}])"}}, nullopt},
      {"Package.swift",
       {{"Package.swift", "// swift-tools-version:5.9\nimport PackageDescription\n"}},
       version("Swift tools", "5.9", "Package.swift")},
      {"Package.swift semicolon",
       {{"Package.swift", "// swift-tools-version: 6.0; (experimental)\n"}},
       version("Swift tools", "6.0", "Package.swift")},
      {"Package.swift import first", {{"Package.swift", "import Foundation\n// swift-tools-version:5.9\n"}}, nullopt},
      {"Package.swift blank first", {{"Package.swift", "   \n// swift-tools-version:5.9\n"}}, nullopt},
      {"swift-version first",
       {{"Package.swift", "// swift-tools-version:5.9\n"}, {".swift-version", "5.10\n"}},
       version("Swift", "5.10", ".swift-version")},
      {"rust-toolchain.toml",
       {{"Cargo.toml", ""}, {"rust-toolchain.toml", "[toolchain]\nchannel = \"1.77.2\"\n"}},
       version("Rust", "1.77.2", "rust-toolchain.toml")},
      {"rust-toolchain plain",
       {{"Cargo.toml", ""}, {"rust-toolchain", "stable\n"}},
       version("Rust", "stable", "rust-toolchain")},
      {"rust-toolchain table without channel",
       {{"Cargo.toml", "rust-version = \"1.70\"\n"},
        {"rust-toolchain.toml", "[toolchain]\ncomponents = [\"clippy\"]\n"}},
       version("Rust", "1.70", "Cargo.toml")},
      {"go.mod toolchain",
       {{"go.mod", "module x\n\ngo 1.21\n\ntoolchain go1.22.3\n"}},
       version("Go", "1.22.3", "go.mod")},
      {"go.mod go line", {{"go.mod", "module x\ngo 1.21\n"}}, version("Go", "1.21", "go.mod")},
      {"go.mod toolchain decides", {{"go.mod", "module x\ngo 1.21\ntoolchain default\n"}}, nullopt},
      {"tool-versions key order",
       {{"package.json", "{}"}, {".tool-versions", "node 18.0.0\nnodejs 20.1.0\n"}},
       version("Node", "20.1.0", ".tool-versions")},
      {"tool-versions first line wins",
       {{"requirements.txt", ""}, {".tool-versions", "python 3.11.4 3.10.0\npython 3.9.1\n"}},
       version("Python", "3.11.4", ".tool-versions")},
      {"tool-versions first key decides",
       {{"package.json", "{}"}, {".tool-versions", "nodejs system\nnode 20\n"}},
       nullopt},
      {"mise tools table",
       {{"package.json", "{}"}, {"mise.toml", "[env]\nnode = \"1\"\n[tools]\nnode = \"22\"\n"}},
       version("Node", "22", "mise.toml")},
      {"version file before tool files",
       {{"requirements.txt", ""},
        {"mise.toml", "[tools]\npython = [\"3.11\", \"3.12\"]\n"},
        {".python-version", "3.10\n"}},
       version("Python", "3.10", ".python-version")},
      {"mise list value then tool-versions",
       {{"requirements.txt", ""},
        {".mise.toml", "[tools]\npython = ['3.11']\n"},
        {"mise.toml", "[tools]\npython='3.12'"}},
       version("Python", "3.12", "mise.toml")},
      {"pyproject",
       {{"pyproject.toml", "[project]\nrequires-python = \">=3.9\"\n"}},
       version("Python", ">=3.9", "pyproject.toml")},
      {"pyproject unquoted", {{"pyproject.toml", "requires-python = >=3.9\n"}}, nullopt},
      {"runtime.txt",
       {{"requirements.txt", ""}, {"runtime.txt", "python-3.11.4\n"}},
       version("Python", "3.11.4", "runtime.txt")},
      {"Gemfile", {{"Gemfile", "source 'x'\nruby '~> 3.2.0'\n"}}, version("Ruby", "~> 3.2.0", "Gemfile")},
      {"Gemfile file form", {{"Gemfile", "ruby file: \".ruby-version\"\nruby(\"3.1\")\n"}}, nullopt},
      {"sdkmanrc", {{"pom.xml", ""}, {".sdkmanrc", "java=21.0.2-tem\n"}}, version("Java", "21.0.2-tem", ".sdkmanrc")},
      {"sdkmanrc spaced", {{"pom.xml", ""}, {".sdkmanrc", "java = 21.0.2-tem\n"}}, nullopt},
      {"pom release",
       {{"pom.xml", "<properties><maven.compiler.release>17</maven.compiler.release></properties>"}},
       version("Java", "17", "pom.xml")},
      {"pom property reference", {{"pom.xml", "<java.version>${jdk}</java.version>"}}, nullopt},
      {"pubspec",
       {{"pubspec.yaml", "environment:\n  sdk: '>=3.0.0 <4.0.0'\n"}},
       version("Dart", ">=3.0.0 <4.0.0", "pubspec.yaml")},
      {"pubspec flutter word", {{"pubspec.yaml", "dependencies:\n  sdk: flutter\n"}}, nullopt},
      {"composer", {{"composer.json", R"({"require":{"php":"^8.2"}})"}}, version("PHP", "^8.2", "composer.json")},
      {"mix.exs",
       {{"mix.exs", "  def project do\n    [app: :x,\n     elixir: \"~> 1.15\",\n"}},
       version("Elixir", "~> 1.15", "mix.exs")},
      {"mix.exs inline list", {{"mix.exs", "  def project, do: [elixir: \"~> 1.15\"]\n"}}, nullopt},
      {"zig", {{"build.zig", ""}, {".zig-version", "0.13.0"}}, version("Zig", "0.13.0", ".zig-version")},
      {"rust without version, node with",
       {{"Cargo.toml", "[package]\n"}, {".nvmrc", "20"}},
       version("Node", "20", ".nvmrc")},
  };
  for (const auto& c : cases) {
    Tree t;
    // A new tree for each row keeps files of one case from reaching the next.
    t.folder("", c.root);
    EXPECT_EQ(t.runtime(), c.expected) << c.label;
  }
}

TEST(ProjectMarkers, XcodeProjectTakesTheHighestSwiftVersion) {
  Tree t;
  // The Xcode project is given as a bare name. Its inner file is added by hand on the next line,
  // because it belongs to a subfolder that the folder listing does not show.
  t.folder("ios", {}, {"App.xcodeproj", "main.swift"});
  // Versions are compared part by part as numbers, so 5.10 beats 5.9, which would win as text or
  // as a decimal. The quotes around one value are dropped.
  t.files["ios/App.xcodeproj/project.pbxproj"] =
      "\t\t\t\tSWIFT_VERSION = 5.0;\n\t\t\t\tSWIFT_VERSION = \"5.10\";\n\t\t\t\tSWIFT_VERSION = 5.9;\n";
  // The reported file is the project bundle, not the project.pbxproj inside it.
  EXPECT_EQ(t.runtime(), version("Swift", "5.10", "App.xcodeproj"));
  // One read serves all three settings, and the Swift source is never opened.
  EXPECT_EQ(t.asked, std::vector<std::string>{"ios/App.xcodeproj/project.pbxproj"});
}

TEST(ProjectMarkers, InspectCombinesFoldersAndAsksOnlyForListedFiles) {
  Tree sub;
  // The root holds no marker, so the languages of all the folders below are combined.
  sub.folder("", {{"README.md", "# x"}})
      .folder("web", {{"package.json", "{}"}, {".nvmrc", "20"}})
      .folder("api/server", {{"go.mod", "go 1.22\n"}})
      .folder("api", {{"Cargo.toml", "[package]\n"}});
  auto found = sub.inspect();
  // Rust leads although its folder was added last, because the language order decides and not the
  // folder order.
  EXPECT_EQ(found.languages, (Languages{L::rust, L::javaScript, L::go}));
  // Rust is tried first, but api/Cargo.toml states no version, so JavaScript comes next and
  // web/.nvmrc answers. The version in go.mod is therefore not the one reported.
  EXPECT_EQ(found.runtime, version("Node", "20", ".nvmrc"));
  // Files are never probed for on the chance that they exist: every path asked for must come from
  // a listed name.
  for (const auto& p : sub.asked) EXPECT_TRUE(sub.files.contains(p)) << p;

  // The root's languages win; the folders below add none, but are searched
  // for a version in the caller's order.
  Tree rooted;
  rooted.folder("", {{"Cargo.toml", ""}})
      .folder("web", {{"package.json", "{}"}})
      .folder("crate", {{"Cargo.toml", "rust-version = \"1.75\""}});
  found = rooted.inspect();
  EXPECT_EQ(found.languages, Languages{L::rust});
  // The root's Cargo.toml is empty, so the one in crate supplies the version.
  EXPECT_EQ(found.runtime, version("Rust", "1.75", "Cargo.toml"));

  Tree cpp;
  cpp.folder("", {{"CMakeLists.txt", "project(x)"}});
  found = cpp.inspect();
  EXPECT_EQ(found.languages, Languages{L::cAndCPP});
  EXPECT_EQ(found.runtime, std::nullopt);
  // C and C++ have no version source here, so not even CMakeLists.txt is read.
  EXPECT_TRUE(cpp.asked.empty());

  // With no folders at all the result is the default one, not a failure.
  EXPECT_EQ(Tree{}.inspect(), ProjectInspection{});
}

// The same rules over a real folder tree, with the traps a project folder
// can hold.
class ProjectFoldersOnDisk : public ::testing::Test {
 protected:
  testing::TestFolder folder;
  // Built from folder, so it has to stay declared after it: members are initialised in the order
  // of declaration.
  std::filesystem::path root = folder / "project";

  // Only project is ever inspected. The outside folder lies next to it, and its Node 14.0.0 and
  // Ruby 3.3 would show up in the results if a link were followed.
  void SetUp() override {
    folder.write("project/README.md", "hello");
    folder.write("project/web/package.json", R"({"engines":{"node":">=18"}})");
    folder.write("project/api/Cargo.toml", "[package]\nrust-version = \"1.79\"\n");
    folder.write("project/api/deep/deeper/go.mod", "go 1.22\n");  // three levels down: not listed
    // Dependency and repository folders are left out of the listing, so this package.json must not
    // add a folder.
    folder.write("project/node_modules/x/package.json", "{}");
    folder.write("project/.git/config", "");
    folder.write("outside/.nvmrc", "14.0.0\n");
    folder.write("outside/lib/Gemfile", "ruby '3.3'\n");
  }
};

TEST_F(ProjectFoldersOnDisk, ListsAtMostTheFolderLimitBelowTheRoot) {
  // api, web and api/deep are below the root; a limit of two keeps two.
  ProjectFolders::Limits limits;
  limits.folders = 2;
  auto folders = ProjectFolders::collect(root, limits);
  ASSERT_TRUE(folders);
  EXPECT_EQ(folders->size(), 3u);  // the root and two below it
}

TEST_F(ProjectFoldersOnDisk, ListsFoldersAndReadsMarkersWithoutFollowingLinks) {
  // A marker that is a link to a file outside: its name counts, its text is
  // never read.
  std::filesystem::create_symlink(folder / "outside/.nvmrc", root / "web/.nvmrc");
  // A link to a folder outside is listed by name and never entered.
  std::filesystem::create_symlink(folder / "outside/lib", root / "lib");

  auto folders = ProjectFolders::collect(root);
  ASSERT_TRUE(folders);
  std::vector<std::string> paths;
  for (const auto& f : *folders) paths.push_back(f.path);
  // Folders come level by level and by name within a level, so web precedes api/deep. A folder is
  // listed even when it holds no marker, as api/deep shows.
  EXPECT_EQ(paths, (std::vector<std::string>{"", "api", "web", "api/deep"}));
  EXPECT_TRUE(folders->front().names.contains("lib"));
  // Index 2 is web, by the order checked above.
  EXPECT_TRUE(folders->at(2).names.contains(".nvmrc"));

  // Refused in turn are a file that is a link, a file reached through a linked folder, a path
  // climbing out with .., an absolute path, and a folder. All of them give no text, just as a
  // missing file would.
  EXPECT_EQ(ProjectFolders::readFile(root, "web/.nvmrc"), std::nullopt);
  EXPECT_EQ(ProjectFolders::readFile(root, "lib/Gemfile"), std::nullopt);
  EXPECT_EQ(ProjectFolders::readFile(root, "../outside/.nvmrc"), std::nullopt);
  EXPECT_EQ(ProjectFolders::readFile(root, "/etc/passwd"), std::nullopt);
  EXPECT_EQ(ProjectFolders::readFile(root, "web"), std::nullopt);
  EXPECT_EQ(ProjectFolders::readFile(root, "README.md"), "hello");
  // The limit shortens the text to its first three bytes and does not reject the longer file.
  EXPECT_EQ(ProjectFolders::readFile(root, "README.md", 3), "hel");

  auto found = ProjectFolders::inspect(root);
  ASSERT_TRUE(found);
  // Ruby is absent because the linked lib was not entered, and Go because its go.mod lies too
  // deep.
  EXPECT_EQ(found->languages, (Languages{L::rust, L::javaScript}));
  // The linked .nvmrc reads as nothing, so package.json decides; but Rust
  // comes first.
  EXPECT_EQ(found->runtime, version("Rust", "1.79", "Cargo.toml"));

  // A root that cannot be opened gives no list, which differs from a list holding only an empty
  // root.
  EXPECT_EQ(ProjectFolders::collect(folder / "missing"), std::nullopt);
}

TEST_F(ProjectFoldersOnDisk, AnUnreadableFolderIsSkipped) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root, which reads every folder whatever its mode";
  ASSERT_EQ(::chmod((root / "api").c_str(), 0), 0);
  // Both calls run and the mode is put back before anything is asserted. A failing ASSERT returns
  // from the test at once and would leave the folder locked.
  auto folders = ProjectFolders::collect(root);
  auto found = ProjectFolders::inspect(root);
  ::chmod((root / "api").c_str(), 0755);
  ASSERT_TRUE(folders);
  std::vector<std::string> paths;
  for (const auto& f : *folders) paths.push_back(f.path);
  // Losing api also loses api/deep beneath it, while the rest of the listing goes on.
  EXPECT_EQ(paths, (std::vector<std::string>{"", "web"}));
  // The name comes from reading the root, which does not need access to the folder itself.
  EXPECT_TRUE(folders->front().names.contains("api"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->languages, Languages{L::javaScript});
  // With api unreadable there is no Rust to come first, so the Node range from package.json is
  // reported.
  EXPECT_EQ(found->runtime, version("Node", ">=18", "package.json"));
}

TEST_F(ProjectFoldersOnDisk, ARootThatIsALinkIsNotListed) {
  std::filesystem::create_symlink(root, folder / "alias");
  // The link leads to a complete project with a README.md, so the link alone is the reason for the
  // refusal.
  EXPECT_EQ(ProjectFolders::collect(folder / "alias"), std::nullopt);
  EXPECT_EQ(ProjectFolders::readFile(folder / "alias", "README.md"), std::nullopt);
}

TEST(ProjectGlance, SortedByLastWorkThenRoot) {
  // Makes a summary in which only the root and the time of last work vary. No time is passed on as
  // no date, whereas NAN becomes a date that is not a number.
  auto glance = [](std::string root, std::optional<double> worked) {
    return ProjectGlance{root,         root,         {},
                         std::nullopt, std::nullopt, worked ? std::optional(dateFromReference(*worked)) : std::nullopt};
  };
  const double now = 800'000'000;
  // The input is deliberately out of order and includes a tie, undated projects and a date that is
  // not a number.
  auto sorted = ProjectGlance::sorted({glance("/never", std::nullopt), glance("/yesterday", now - 86'400),
                                       glance("/hour", now - 3600), glance("/b/zeta", std::nullopt),
                                       glance("/b/alpha", std::nullopt), glance("/nan", NAN),
                                       glance("/same/b", now - 7200), glance("/same/a", now - 7200)});
  std::vector<std::string> roots;
  for (const auto& g : sorted) roots.push_back(g.root);
  // The latest work comes first, and equal times are ordered by root, so /same/a precedes /same/b.
  // NAN is treated as undated: compared directly it would be neither before nor after any date,
  // and the sort would have no consistent order. The undated ones follow at the end, by root.
  EXPECT_EQ(roots, (std::vector<std::string>{"/hour", "/same/a", "/same/b", "/yesterday", "/b/alpha", "/b/zeta", "/nan",
                                             "/never"}));
  EXPECT_TRUE(ProjectGlance::sorted({}).empty());
  auto a = glance("/a", now), b = a;
  // The size takes part in equality although the id rests on the root alone, so two summaries of
  // one project can differ.
  b.sizeBytes = 10;
  EXPECT_NE(a, b);
  EXPECT_EQ(a.id(), "/a");
}

}  // namespace project_markers_tests
}  // namespace ombrelith::core
