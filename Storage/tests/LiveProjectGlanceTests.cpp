/*
 * Checks the source that lists development projects with their languages, runtime, last work and
 * size. glances finds the projects, hands a first list without sizes to its callback, then
 * measures the projects in list order and reports again as sizes come in. markerFolders and
 * readText, which look at a project's folders and read its small text files, are checked alone.
 * The measuring function, the clock and the stop token can be passed in, so pacing and stopping
 * are tested without real waiting.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "Storage/LiveProjectGlance.h"
#include "Testing/TestFolder.h"

namespace ombrelith::storage {
namespace live_project_glance_tests {

namespace fs = std::filesystem;
using core::MarkerFolder;
using core::ProjectGlance;
using core::ProjectLanguage;
using testing::TestFolder;

std::vector<std::string> paths(const std::vector<MarkerFolder>& folders) {
  std::vector<std::string> out;
  for (const auto& f : folders) out.push_back(f.path);
  return out;
}

// Sets the modification time of a folder and everything directly in it.
void touchAll(const fs::path& folder, fs::file_time_type when) {
  for (const auto& entry : fs::directory_iterator(folder)) fs::last_write_time(entry.path(), when);
  // The folder's own time must be set too, because creating the files in it has just moved that
  // time to the present.
  fs::last_write_time(folder, when);
}

// A clock that moves on by `step` each time it is read.
LiveProjectGlance::Clock steppingClock(std::chrono::milliseconds step) {
  // The closure keeps its own time, so it has to be mutable. Time passes by being read and not by
  // waiting, which means that an extra reading of the clock in glances would change when lists are
  // reported.
  return [step, now = std::chrono::steady_clock::time_point{}]() mutable { return now += step; };
}

TEST(LiveProjectGlance, MarkerFoldersListThreeLevelsAndSkipWhatSaysNothingOfTheProject) {
  TestFolder t;
  const fs::path root = t / "app";
  t.write("app/package.json", "{}");
  // Goes deeper than the three levels listed, counting the root as the first: deep appears as a
  // name within src/lib but isn't opened.
  t.write("app/src/lib/deep/more/x.ts", "");
  t.write("app/node_modules/left-pad/package.json", "{}");
  t.write("app/build/out.o", "");
  t.write("app/.github/workflows/ci.yml", "");
  t.write("app/Demo.app/Contents/Info.plist", "");
  t.write("app/Demo.xcodeproj/project.pbxproj", "");
  t.write("elsewhere/Cargo.toml", "");
  // The target holds a Cargo.toml, which would pass for part of this project if links to folders
  // were followed.
  fs::create_directory_symlink(t / "elsewhere", root / "linked");

  const auto folders = LiveProjectGlance::markerFolders(root.string());
  // Paths are relative to the project, so the root itself is the empty string.
  EXPECT_EQ(paths(folders), (std::vector<std::string>{"", "src", "src/lib"}));
  // Skipped folders still count by name in their parent's listing.
  EXPECT_EQ(folders[0].names, (std::set<std::string>{".github", "Demo.app", "Demo.xcodeproj", "build", "linked",
                                                     "node_modules", "package.json", "src"}));
  EXPECT_EQ(folders[2].names, std::set<std::string>{"deep"});

  // Even a missing root gives one entry without names, so a caller can rely on the first element.
  EXPECT_EQ(LiveProjectGlance::markerFolders((t / "missing").string()),
            (std::vector<MarkerFolder>{MarkerFolder{"", {}}}));
}

TEST(LiveProjectGlance, MarkerFoldersStopAfterThreeHundredBelowTheRoot) {
  TestFolder t;
  // The zeros make the order by name match the order by number, f000 to f304, five more than the
  // limit allows.
  for (int i = 0; i < 305; ++i)
    fs::create_directories(t / "p" /
                           ("f" +
                            std::string(i < 10    ? "00"
                                        : i < 100 ? "0"
                                                  : "") +
                            std::to_string(i)) /
                           "inner");
  const auto folders = LiveProjectGlance::markerFolders((t / "p").string());
  // The root and 300 folders below it. That the last one is f299 and no inner folder appears shows
  // that a whole level is taken before the next one starts.
  ASSERT_EQ(folders.size(), 301u);
  EXPECT_EQ(folders[1].path, "f000");
  EXPECT_EQ(folders.back().path, "f299");
}

TEST(LiveProjectGlance, ReadTextTakesOnlyTheFirstMebibyteOfValidText) {
  TestFolder t;
  const std::size_t mib = 1u << 20;
  t.write("plain", "18.17.0\n");
  t.write("empty", "");
  // A lone byte e9 is Latin-1 and not valid UTF-8, so the file is refused as a whole.
  t.write("latin1", "caf\xe9");
  t.write("large", std::string(mib + 10, 'a'));
  // The two-byte letter starts at the last byte within the limit, so the text read ends in half a
  // character and doesn't count as valid.
  t.write("cut", std::string(mib - 1, 'a') + "\xc3\xa9");  // "é" split by the limit
  fs::create_symlink(t / "plain", t / "link");
  fs::create_directory(t / "folder");
  // Opening a pipe for reading normally blocks until a writer comes, so a reader that didn't guard
  // against it would hang here.
  ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);

  EXPECT_EQ(LiveProjectGlance::readText((t / "plain").string()), "18.17.0\n");
  // A file that is too long is cut at the limit and not refused.
  EXPECT_EQ(LiveProjectGlance::readText((t / "large").string()), std::string(mib, 'a'));
  // An empty file gives no text instead of an empty one, and the link is refused although its
  // target can be read.
  for (const char* none : {"empty", "latin1", "cut", "link", "folder", "fifo", "missing"})
    EXPECT_EQ(LiveProjectGlance::readText((t / none).string()), std::nullopt) << none;
  EXPECT_EQ(LiveProjectGlance::readText("plain"), std::nullopt);  // not an absolute path
}

TEST(LiveProjectGlance, ListsProjectsNewestFirstThenSizesThem) {
  TestFolder t;
  t.write("Developer/web/package.json", "{}");
  t.write("Developer/web/.nvmrc", "18.17.0\n");
  t.write("Developer/web/index.js", std::string(20'000, 'x'));
  t.write("Developer/tool/Cargo.toml", "[package]\nname = \"tool\"\n");
  const auto now = fs::file_time_type::clock::now();
  // Must come after the writes, which would otherwise set the times anew. web is two days old and
  // tool one hour, so tool leads although it was written last and sorts first by name as well.
  touchAll(t / "Developer/web", now - std::chrono::hours(48));
  touchAll(t / "Developer/tool", now - std::chrono::hours(1));

  std::vector<std::vector<ProjectGlance>> updates;
  // The empty second argument leaves the measuring to the source itself, so the sizes below come
  // from the real files.
  LiveProjectGlance source(t.path().string(), {}, steppingClock(std::chrono::milliseconds(100)));
  const auto list = source.glances([&](const std::vector<ProjectGlance>& l) { updates.push_back(l); });

  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].root, (t / "Developer/tool").string());
  EXPECT_EQ(list[0].name, "tool");
  EXPECT_EQ(list[0].languages, std::vector<ProjectLanguage>{ProjectLanguage::rust});
  EXPECT_EQ(list[1].name, "web");
  EXPECT_EQ(list[1].languages, std::vector<ProjectLanguage>{ProjectLanguage::javaScript});
  ASSERT_TRUE(list[1].runtime);
  EXPECT_EQ(list[1].runtime->version, "18.17.0");
  EXPECT_EQ(list[1].runtime->file, ".nvmrc");
  ASSERT_TRUE(list[0].lastWorked && list[1].lastWorked);
  EXPECT_GT(*list[0].lastWorked, *list[1].lastWorked);
  ASSERT_TRUE(list[1].sizeBytes);
  EXPECT_GE(*list[1].sizeBytes, 20'000u);

  // Sizing took less than half a second: one list before it, one after.
  ASSERT_EQ(updates.size(), 2u);
  // The first list goes out before any project is measured, so that something can be shown while
  // sizing runs.
  for (const auto& g : updates[0]) EXPECT_FALSE(g.sizeBytes) << g.name;
  // The last list reported is the same as the one returned.
  EXPECT_EQ(updates[1], list);
}

TEST(LiveProjectGlance, NoProjectsReportsTheEmptyListTwice) {
  TestFolder t;
  int calls = 0;
  // The callback runs before and after sizing even with nothing to size, so whoever waits for the
  // final list still gets it.
  const auto list = LiveProjectGlance(t.path().string()).glances([&](const std::vector<ProjectGlance>& l) {
    ++calls;
    EXPECT_TRUE(l.empty());
  });
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(calls, 2);
}

// Five projects, each measured by a stand-in that counts.
struct FiveProjects {
  TestFolder t;
  // The projects differ in nothing but their names, so the tests below count them and don't rely
  // on which comes first.
  FiveProjects() {
    for (int i = 1; i <= 5; ++i) t.write("Developer/p" + std::to_string(i) + "/go.mod", "module p\n");
  }
};

TEST(LiveProjectGlance, InterimListsComeAtMostEveryHalfSecond) {
  FiveProjects f;
  int measured = 0;
  std::vector<int> sizedPerUpdate;
  LiveProjectGlance source(
      f.t.path().string(), [&](const std::string&) { return std::optional<std::uint64_t>(++measured); },
      steppingClock(std::chrono::milliseconds(300)));
  source.glances([&](const std::vector<ProjectGlance>& l) {
    sizedPerUpdate.push_back(
        static_cast<int>(std::ranges::count_if(l, [](auto& g) { return g.sizeBytes.has_value(); })));
  });
  // One step of 300 ms is less than half a second and two make 600 ms, so a list goes out after
  // every second measurement. The final list with five sizes comes regardless of the time passed.
  EXPECT_EQ(sizedPerUpdate, (std::vector<int>{0, 2, 4, 5}));
}

TEST(LiveProjectGlance, StopLetsTheMeasurementUnderWayFinishAndNoOtherStart) {
  FiveProjects f;
  std::stop_source stop;
  int measured = 0;
  LiveProjectGlance source(f.t.path().string(), [&](const std::string&) -> std::optional<std::uint64_t> {
    // The stop arrives while the third measurement is running. Its result is still kept, and the
    // fourth never starts.
    if (++measured == 3) stop.request_stop();
    return measured == 2 ? std::nullopt : std::optional<std::uint64_t>(0);  // the second cannot be measured
  });
  std::vector<ProjectGlance> last;
  const auto list = source.glances([&](const std::vector<ProjectGlance>& l) { last = l; }, stop.get_token());

  EXPECT_EQ(measured, 3);
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0].sizeBytes, 0u);
  // A project that can't be measured stays without a size and doesn't end the run. The zero before
  // it is a real result and must not be confused with that.
  EXPECT_EQ(list[1].sizeBytes, std::nullopt);
  EXPECT_EQ(list[2].sizeBytes, 0u);
  EXPECT_EQ(list[3].sizeBytes, std::nullopt);
  EXPECT_EQ(list[4].sizeBytes, std::nullopt);
  // The callback gets a final list after a stop too, including the size that came in last.
  EXPECT_EQ(last, list);
}

}  // namespace live_project_glance_tests
}  // namespace ombrelith::storage
