/*
 * Checks how installed packages and language runtimes are read, and which commands are run to
 * upgrade them. The parsing tests turn the output of package tools into records. The
 * LiveInstalledSoftware tests inject a function in place of starting programs, so they can record
 * the arguments and choose the answer, while the files and links in a temporary folder decide
 * which tools appear to be present.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "Projects/InstalledSoftwareParsing.h"
#include "Projects/LiveInstalledSoftware.h"
#include "Testing/TestFolder.h"

namespace ombrelith::projects {
namespace installed_software_tests {

namespace Parsing = InstalledSoftwareParsing;
using Origin = core::InstalledSoftware::Origin;

TEST(InstalledSoftwareParsing, FormulaeAndCasks) {
  auto items = Parsing::installed(R"({
    "formulae": [
      {"name": "python@3.12", "installed": [{"version": "3.12.1", "installed_on_request": false},
                                            {"version": "3.12.4", "installed_on_request": true}],
       "linked_keg": "3.12.1", "outdated": true, "versions": {"stable": "3.12.5"}},
      {"name": "wget", "installed": [{"version": "1.24"}], "outdated": true, "versions": {},
       "disabled": true, "disable_reason": "unmaintained", "deprecated": true, "deprecation_reason": "x"},
      {"name": "empty", "installed": []},
      {"name": "noversion", "installed": [{"installed_on_request": true}]},
      {"name": 7, "installed": [{"version": "1"}]}
    ],
    "casks": [
      {"token": "firefox", "installed": "120.0", "outdated": true, "auto_updates": true, "version": "121.0"},
      {"token": "iterm2", "installed": "3.4", "outdated": true, "version": "3.5"}
    ]})");
  ASSERT_EQ(items.size(), 4u);
  // The linked version wins over the newer 3.12.4 that is installed beside it.
  EXPECT_EQ(items[0].version, "3.12.1");
  EXPECT_EQ(items[0].latest, "3.12.5");
  // One install on request is enough, even though the linked version came as a dependency.
  EXPECT_TRUE(items[0].onRequest);
  EXPECT_EQ(items[0].runtime, (core::Runtime{core::Runtime::Kind::python, "3.12"}));
  // Marked as outdated, but no stable version is named, so there is nothing to offer.
  EXPECT_FALSE(items[1].latest);
  // When a formula is both disabled and deprecated, disabled and its reason take precedence.
  EXPECT_EQ(items[1].deprecation, (core::InstalledSoftware::Deprecation{true, "unmaintained"}));
  EXPECT_EQ(items[2].origin, Origin::homebrewCask);
  EXPECT_FALSE(items[2].latest);  // updates itself
  EXPECT_EQ(items[3].latest, "3.5");
  EXPECT_TRUE(Parsing::installed("not json").empty());
  // Valid JSON of the wrong shape gives an empty list too.
  EXPECT_TRUE(Parsing::installed("[]").empty());
}

TEST(InstalledSoftwareParsing, VulnerabilityReports) {
  // Without "findings" there is no report at all, which must stay distinct from a report that
  // found nothing, checked next.
  EXPECT_FALSE(Parsing::vulnerabilityScan(R"({"skipped_formulae": ["a"]})"));
  auto empty = Parsing::vulnerabilityScan(R"({"findings": [], "skipped_formulae": ["a", 3]})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->found.empty());
  EXPECT_EQ(empty->skipped, std::vector<std::string>{"a"});
  auto scan = Parsing::vulnerabilityScan(R"({"findings": [
      {"formula": "openssl", "vulnerabilities": [{"id": "CVE-1", "severity": "HIGH", "summary": "s"}, {"summary": "no id"}]},
      {"formula": "openssl", "vulnerabilities": [{"id": "CVE-2"}]}]})");
  ASSERT_TRUE(scan);
  // Two findings for the same formula are joined: CVE-1 and CVE-2 stay, and the entry without an
  // id is dropped.
  ASSERT_EQ(scan->found.at("openssl").size(), 2u);
  EXPECT_EQ(scan->found.at("openssl")[0].severity, core::Vulnerability::Severity::high);
  EXPECT_EQ(scan->found.at("openssl")[1].severity, core::Vulnerability::Severity::unknown);
}

TEST(InstalledSoftwareParsing, LinesVersionsAndCommands) {
  // Only a line of exactly name, old version, arrow and new version is taken. The warning has a
  // word too many in front, the last line one too many behind.
  EXPECT_EQ(Parsing::upgradeLines("==> Upgrading 2 outdated packages:\nfoo 1.2 -> 1.3\n\nWarning: foo 1 -> 2\n"
                                  "foo 1.2 -> 1.3 extra\n"),
            std::vector<std::string>{"foo 1.2 → 1.3"});
  EXPECT_EQ(Parsing::cleanVersion("v20.11.1"), "20.11.1");
  // A folder that does not start with a dotted number is no version: "3" and "20" alone are
  // refused just like the words.
  for (auto folder : {"system", "latest", "3", "20", "v"}) EXPECT_FALSE(Parsing::cleanVersion(folder)) << folder;
  EXPECT_EQ(Parsing::kind("nodejs"), core::Runtime::Kind::node);
  auto node = Parsing::runtime("20.11.1", core::Runtime::Kind::node, Origin::asdf);
  ASSERT_TRUE(node);
  // The tool's own name has to come back here: asdf says "nodejs" for node, and mise below says
  // "postgres" for postgresql.
  EXPECT_EQ(Parsing::updateCommand(*node), "asdf install nodejs latest");
  auto postgres = Parsing::runtime("16.2", core::Runtime::Kind::postgresql, Origin::mise);
  EXPECT_EQ(Parsing::updateCommand(*postgres), "mise use --global postgres@latest");
  core::InstalledSoftware hostile;
  hostile.name = "x; rm -rf ~";
  // The name reaches a shell command, so it is quoted as a single word.
  EXPECT_EQ(Parsing::updateCommand(hostile), "brew upgrade 'x; rm -rf ~'");
}

struct BrewCall {
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
};

TEST(LiveInstalledSoftware, UpgradesExactlyWhatWasConfirmed) {
  testing::TestFolder folder;
  const auto brew = folder.write("brew", "#!/bin/sh\n");
  // The file only has to be there and be executable; the function passed below answers in its
  // place, so the script never runs.
  std::filesystem::permissions(brew, std::filesystem::perms::owner_all);
  std::vector<BrewCall> calls;
  LiveInstalledSoftware source(folder.path().string(), brew.string(),
                               [&](const std::string&, const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& environment, std::chrono::seconds) {
                                 calls.push_back({arguments, environment});
                                 // More text than is kept: the result is checked further down to
                                 // hold exactly upgradeOutputKept characters.
                                 return std::optional<LiveInstalledSoftware::Finished>({0, std::string(3000, 'x')});
                               });
  // Refused before anything runs, because "brew upgrade" without names would upgrade every
  // outdated package.
  auto nothing = source.upgrade({{}, core::dateFromReference(0)});
  EXPECT_FALSE(nothing.succeeded);
  EXPECT_TRUE(calls.empty());
  // Names that look like options are refused, although "--" would already keep them from being
  // read as such.
  EXPECT_FALSE(source.upgrade({{"-v"}, core::dateFromReference(0)}).succeeded);
  EXPECT_FALSE(source.upgrade({{"--force"}, core::dateFromReference(0)}).succeeded);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(source.upgradePlan({}).empty());
  EXPECT_TRUE(calls.empty());

  auto done = source.upgrade({{"wget", "python@3.12"}, core::dateFromReference(0)});
  EXPECT_TRUE(done.succeeded);
  EXPECT_EQ(done.output.size(), LiveInstalledSoftware::upgradeOutputKept);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].arguments, (std::vector<std::string>{"upgrade", "--", "wget", "python@3.12"}));
  // The upgrade itself runs with the package manager's own settings.
  EXPECT_EQ(std::count(calls[0].environment.begin(), calls[0].environment.end(), "HOMEBREW_NO_AUTO_UPDATE=1"), 0);
  // The plan is a dry run, and unlike the upgrade it switches automatic updating off.
  source.upgradePlan({"wget"});
  EXPECT_EQ(calls[1].arguments, (std::vector<std::string>{"upgrade", "--dry-run", "--", "wget"}));
  EXPECT_EQ(std::count(calls[1].environment.begin(), calls[1].environment.end(), "HOMEBREW_NO_AUTO_UPDATE=1"), 1);
}

TEST(LiveInstalledSoftware, WithoutHomebrewOnlyVersionManagersAnswer) {
  testing::TestFolder home;
  home.write(".pyenv/versions/3.12.1/bin/python", "");
  std::filesystem::create_directory_symlink("3.12.1", home.path() / ".pyenv/versions/3.12");
  home.write(".local/share/mise/installs/node/20.11.1/bin/node", "");
  std::filesystem::create_directory_symlink("20.11.1", home.path() / ".local/share/mise/installs/node/20.11");
  // A tool that matches no known runtime is skipped, even with a proper version folder.
  home.write(".local/share/mise/installs/unknown-tool/1.0.0/x", "");
  int runs = 0;
  LiveInstalledSoftware source(
      home.path().string(), (home.path() / "no-brew").string(),
      [&](auto&&...) -> std::optional<LiveInstalledSoftware::Finished> {
        ++runs;
        return std::nullopt;
      },
      (home.path() / "no-dpkg-query").string());
  auto items = source.inventory();
  // With neither brew nor dpkg-query at the given paths, no program may be started at all.
  EXPECT_EQ(runs, 0);
  std::vector<std::string> seen;
  for (const auto& item : items) seen.push_back(item.name + " " + item.version);
  // Sorted because the order in which a folder lists its entries is not fixed.
  std::sort(seen.begin(), seen.end());
  // The pyenv link is a version of its own; mise's alias link is skipped.
  EXPECT_EQ(seen, (std::vector<std::string>{"node 20.11.1", "python 3.12", "python 3.12.1"}));
  EXPECT_FALSE(source.vulnerabilities());
  // The refusal is a plain failure with empty output, not an error to handle separately.
  EXPECT_EQ(source.upgrade({{"wget"}, core::dateFromReference(0)}), (core::UpgradeResult{false, ""}));
  EXPECT_EQ(LiveInstalledSoftware::homebrewVersion("Homebrew 4.4.2\nHomebrew/homebrew-core\n"), "4.4.2");
  EXPECT_FALSE(LiveInstalledSoftware::homebrewVersion("brew 4.4.2\n"));
}

TEST(LiveInstalledSoftware, TheSystemsPythonAndRubyAtTheirPackagedVersions) {
  testing::TestFolder folder;
  const auto query = folder.write("dpkg-query", "#!/bin/sh\n");
  std::filesystem::permissions(query, std::filesystem::perms::owner_all);
  // Each answer is the package's status, a tab and its version.
  std::map<std::string, std::string> packages{{"python3", "install ok installed\t3.11.2-1+b1\n"},
                                              {"ruby", "install ok installed\t1:3.1\n"}};
  std::vector<std::vector<std::string>> asked;
  LiveInstalledSoftware source(
      folder.path().string(), (folder.path() / "no-brew").string(),
      [&](const std::string& program, const std::vector<std::string>& arguments, const std::vector<std::string>&,
          std::chrono::seconds) -> std::optional<LiveInstalledSoftware::Finished> {
        EXPECT_EQ(program, query.string());
        asked.push_back(arguments);
        // The package name is the last argument; a package missing from the map is answered with
        // exit status 1.
        auto found = packages.find(arguments.back());
        if (found == packages.end()) return LiveInstalledSoftware::Finished{1, ""};
        return LiveInstalledSoftware::Finished{0, found->second};
      },
      query.string());
  auto runtimes = source.appleRuntimes();
  ASSERT_EQ(runtimes.size(), 2u);
  EXPECT_EQ(runtimes[0].name, "python3");
  // The Debian revision "-1+b1" is cut off, and the cycle below keeps the first two numbers, 3.11.
  EXPECT_EQ(runtimes[0].version, "3.11.2");
  EXPECT_EQ(runtimes[0].origin, core::InstalledSoftware::Origin::apple);
  ASSERT_TRUE(runtimes[0].runtime);
  EXPECT_EQ(runtimes[0].runtime->cycle, "3.11");
  EXPECT_EQ(runtimes[1].name, "ruby");
  // The epoch "1:" in front is not part of the version.
  EXPECT_EQ(runtimes[1].version, "3.1");
  // The package name goes after "--": it is never read as an option.
  EXPECT_EQ(asked.front()[asked.front().size() - 2], "--");

  // Removed with its configuration kept, or never installed: no runtime.
  packages["python3"] = "deinstall ok config-files\t3.11.2-1+b1\n";
  // Python now has a version but the wrong status, while Ruby has no entry, so both ways of being
  // absent are covered.
  packages.erase("ruby");
  EXPECT_TRUE(source.appleRuntimes().empty());

  struct Case {
    const char* output;
    std::optional<std::string> version;
  };
  // The suffix "+dfsg-1" is cut off, and a lone "3" is too short for a version. The last text is
  // split in two because a hex escape takes in all hex digits that follow, and would swallow the
  // 3.
  for (const auto& c :
       {Case{"install ok installed\t2.7.18+dfsg-1\n", "2.7.18"}, Case{"install ok installed\t3\n", std::nullopt},
        Case{"install ok installed", std::nullopt}, Case{"", std::nullopt},
        Case{"install ok installed\t\xff"
             "3.1\n",
             std::nullopt}})
    EXPECT_EQ(LiveInstalledSoftware::installedPackageVersion(c.output), c.version) << c.output;
}

}  // namespace installed_software_tests
}  // namespace ombrelith::projects
