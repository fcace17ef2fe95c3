/*
 * Checks the rules behind the app list with plain values: searching, ranking, totals, row figures,
 * open rows, menus, and the split of a browser's processes into groups. Small builders make the
 * apps and processes, and the rules receive the processes in a map keyed by app id. A search
 * yields a match, which then filters apps and processes and decides which rows open on their own.
 * The split reads process arguments through a cache, and a counting reader reveals which processes
 * were asked for.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <cmath>
#include <map>

#include "Core/Records/ProcessArgumentReading.h"
#include "UI/Shared/Apps/AppListActions.h"
#include "UI/Shared/Apps/AppListRules.h"

namespace ombrelith::ui {
namespace app_list_rules_tests {

using core::AppAggregate;
using core::AppIdentity;
using core::Metric;
using core::ProcessSample;

// Fills in the processor figure and a process count of 1. Other figures stay as the struct makes
// them, so a test about graphics or energy sets its own.
AppAggregate app(std::string id, std::string name, double cpu, std::optional<std::string> bundleID = std::nullopt,
                 AppIdentity::Kind kind = AppIdentity::Kind::app) {
  AppAggregate aggregate;
  aggregate.app = {std::move(id), std::move(name), std::move(bundleID), "/usr/share/applications/x.desktop", kind};
  aggregate.cpuPercent = cpu;
  aggregate.processCount = 1;
  return aggregate;
}

// The app id goes into the sample alone; the caller must also file the sample under the same id in
// the map.
ProcessSample process(std::int32_t pid, std::string appID, std::string name, double cpu = 0) {
  ProcessSample sample;
  sample.pid = pid;
  sample.app = std::move(appID);
  sample.name = std::move(name);
  sample.cpuPercent = cpu;
  return sample;
}

// Keeps the order of the apps, so comparing the result also checks the ranking.
std::vector<std::string> ids(const std::vector<AppAggregate>& apps) {
  std::vector<std::string> out;
  for (const auto& a : apps) out.push_back(a.app.id);
  return out;
}

TEST(AppListSearch, ReadsAProcessIdOnlyFromASignedRunOfDigitsWithin32Bits) {
  // Digits are read as decimal even after a leading zero: "0123" is 123. 2147483648 is one past
  // the largest 32-bit value and gives no id, while the smallest value is still accepted. It is
  // written as a subtraction because 2147483648 doesn't fit an int before the minus applies.
  const struct {
    std::string text;
    std::optional<std::int32_t> pid;
  } cases[] = {
      {"0123", 123},
      {"+123", 123},
      {"-7", -7},
      {"12 3", std::nullopt},
      {"0x1F", std::nullopt},
      {"2147483648", std::nullopt},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"+", std::nullopt},
      {"--7", std::nullopt},
      {"١٢", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(AppListRules::searchedPID(c.text), c.pid) << c.text;
}

// The text 123 occurs here as a whole process id in `web`, inside the name of `code`, and at the
// start of the longer id 123456, so one search tells these cases apart.
struct Sample {
  std::vector<AppAggregate> apps{app("web", "Web Browser", 10), app("code", "Code Editor 123", 5),
                                 app("files", "Files", 1)};
  ProcessesByApp processes{
      {"web", {process(500, "web", "web", 6), process(123, "web", "renderer", 4), process(600, "web", "gpu", 0)}},
      {"code", {process(123456, "code", "code")}},
      {"files", {process(700, "files", "nautilus")}},
  };
};

TEST(AppListSearch, FindsAppsByNameAndByTheirProcessesNamesAndIds) {
  Sample s;
  // Blank text means no search at all, which is not the same as a search that finds nothing: the
  // first gives no match, the second an empty one that hides all rows.
  EXPECT_FALSE(AppListRules::match(" \n\t", s.apps, s.processes));
  // 123 finds the browser through a process id and the editor by its name.
  auto found = AppListRules::match("123", s.apps, s.processes);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->appIDs, (std::set<std::string>{"web", "code"}));
  // `code` was found by its name and so has no entry here, which leaves its processes unfiltered.
  EXPECT_EQ(found->pidsByApp, (std::map<std::string, std::set<std::int32_t>>{{"web", {123}}}));
  // A name match: no entry of pids, all its processes shown, row closed.
  found = AppListRules::match("FILES", s.apps, s.processes);
  // Upper and lower case are treated alike: "FILES" finds "Files".
  EXPECT_EQ(found->appIDs, std::set<std::string>{"files"});
  EXPECT_TRUE(found->pidsByApp.empty());
  EXPECT_EQ(AppListRules::processes("files", s.processes, Metric::cpu, found).size(), 1u);
  // Through a process name only: only that process is shown.
  found = AppListRules::match("rend", s.apps, s.processes);
  // "rend" occurs in "renderer", process 123. Processes 500 and 600 of the same app are left out.
  const auto shown = AppListRules::processes("web", s.processes, Metric::cpu, found);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.front().pid, 123);
  // Nothing found: a match with no ids, so no rows.
  found = AppListRules::match("zzz", s.apps, s.processes);
  ASSERT_TRUE(found);
  EXPECT_TRUE(AppListRules::visibleApps(s.apps, Metric::cpu, found).empty());
  // App ids take no part.
  EXPECT_TRUE(AppListRules::match("code Editor", s.apps, s.processes)->appIDs.contains("code"));
  EXPECT_FALSE(AppListRules::match("web ", s.apps, s.processes)->appIDs.contains("files"));
}

TEST(AppListOrder, RanksByFigureThenNameInNumericOrderThenId) {
  std::vector<AppAggregate> apps{app("b", "App 10", 5), app("a", "App 2", 5), app("z", "Same", 1), app("y", "Same", 1),
                                 app("gpu", "Zero", 0)};
  apps[4].gpuPercent = 0;
  // `a` and `b` tie at 5, and "App 2" precedes "App 10" because the digits compare as numbers;
  // letter by letter it would be the other way round. `y` and `z` tie on name too, so the id
  // decides.
  EXPECT_EQ(ids(AppListRules::visibleApps(apps, Metric::cpu, std::nullopt)),
            (std::vector<std::string>{"a", "b", "y", "z", "gpu"}));
  // Without a value an app comes after every app whose value is 0.
  EXPECT_EQ(ids(AppListRules::visibleApps(apps, Metric::gpu, std::nullopt)).front(), "gpu");
  // A metric with no per-app figures: name order.
  EXPECT_EQ(ids(AppListRules::visibleApps(apps, Metric::fanSpeed, std::nullopt)),
            (std::vector<std::string>{"a", "b", "y", "z", "gpu"}));
}

TEST(AppListOrder, SortsProcessesByFigureAbsentAsMinusOne) {
  ProcessesByApp processes{{"a", {process(1, "a", "one", 1), process(2, "a", "two", 9), process(3, "a", "three", 4)}}};
  processes["a"][0].gpuPercent = 0;
  std::vector<std::int32_t> pids;
  for (const auto& p : AppListRules::processes("a", processes, Metric::cpu, std::nullopt)) pids.push_back(p.pid);
  // The processor figures 1, 9 and 4 belong to processes 1, 2 and 3, so the largest first gives 2,
  // 3, 1.
  EXPECT_EQ(pids, (std::vector<std::int32_t>{2, 3, 1}));
  // Process 1 has a recorded 0 and the other two have nothing. Counting as -1, they rank below it.
  EXPECT_EQ(AppListRules::processes("a", processes, Metric::gpu, std::nullopt).front().pid, 1);
}

TEST(AppListTotal, SumsEnergyImpactOnlyAndIsZeroWithoutAny) {
  std::vector<AppAggregate> apps{app("a", "A", 1), app("b", "B", 1)};
  // An energy total exists even when no app has a figure, and is then 0. Other metrics have no
  // total at all, as the processor check below shows.
  EXPECT_EQ(AppListRules::total(apps, Metric::energyImpact), 0.0);
  EXPECT_EQ(AppListRules::total({}, Metric::energyImpact), 0.0);
  EXPECT_FALSE(AppListRules::total(apps, Metric::cpu));
  apps[0].energyImpact = 30;
  apps[1].energyImpact = 10;
  EXPECT_EQ(AppListRules::total(apps, Metric::energyImpact), 40.0);
}

TEST(AppListRowFigure, ShowsTheMetricsOwnFigureOrAShareOfTheTotal) {
  const struct {
    std::optional<double> value;
    Metric metric;
    std::optional<double> total;
    std::string text;
  } cases[] = {
      {42.4, Metric::cpu, std::nullopt, "42%"},
      {std::nullopt, Metric::gpu, std::nullopt, "\u2013"},
      {std::nullopt, Metric::fanSpeed, std::nullopt, "\u2013"},
      {10, Metric::energyImpact, 40.0, "25%"},
      {10, Metric::energyImpact, 0.0, "0%"},
      {std::nullopt, Metric::energyImpact, 0.0, "\u2013"},
      {0.1, Metric::energyImpact, 40.0, "<1%"},
  };
  // With a total, the figure is a share: 10 of 40 is 25%, and 0.1 of 40 is 0.25%, shown as "<1%".
  // A total of 0 gives "0%" without dividing, and a missing value stays a dash whatever the total.
  for (const auto& c : cases)
    EXPECT_EQ(AppListRules::rowFigure(c.value, c.metric, c.total), c.text) << core::toString(c.metric);
}

TEST(AppListOpenRows, OpenOnTheirOwnDuringASearchUntilClosedAndKeepWhatTheUserOpened) {
  AppListOpenRows rows;
  // `web` has an entry of process ids, so it was found through a process; `files` has none, so it
  // was found by name.
  AppListMatch byProcess{{"web", "files"}, {{"web", {123}}}};
  EXPECT_FALSE(rows.isExpanded("web", std::nullopt));
  EXPECT_TRUE(rows.isExpanded("web", byProcess));     // found through a process
  EXPECT_FALSE(rows.isExpanded("files", byProcess));  // found by its name
  // Closing a row that the search opened holds for this search. searchChanged() forgets it, and
  // the row opens again.
  rows.setExpanded(false, "web");
  EXPECT_FALSE(rows.isExpanded("web", byProcess));
  rows.searchChanged();
  EXPECT_TRUE(rows.isExpanded("web", byProcess));
  // Opened by the user: open in later searches and after the search.
  rows.setExpanded(true, "files");
  EXPECT_TRUE(rows.isExpanded("files", byProcess));
  EXPECT_TRUE(rows.isExpanded("files", std::nullopt));
  // Closing a row that the user opened takes back that choice, also outside a search.
  rows.setExpanded(false, "files");
  EXPECT_FALSE(rows.isExpanded("files", std::nullopt));
}

TEST(AppListActions, GetInfoOpensTheSmallestPidAndQuitTakesEveryPid) {
  ProcessesByApp processes{{"a", {process(812, "a", "x"), process(90, "a", "y"), process(4051, "a", "z")}}};
  // The smallest id and not the first: 90 stands second in the list. An app without processes in
  // the map has no answer.
  EXPECT_EQ(AppListRules::smallestPID("a", processes), 90);
  EXPECT_FALSE(AppListRules::smallestPID("none", processes));
  // The ids keep the order of the samples and are not sorted.
  EXPECT_EQ(AppListRules::pids("a", processes), (std::vector<std::int32_t>{812, 90, 4051}));
}

// ---- Menus --------------------------------------------------------------------------

std::vector<std::string> texts(const std::vector<AppListMenuItem>& items) {
  std::vector<std::string> out;
  // Writes dividers as "--" and marks disabled items with "(off)", so a single comparison covers
  // wording, state and order.
  for (const auto& item : items) out.push_back(item.isDivider() ? "--" : (item.enabled ? "" : "(off) ") + item.text);
  return out;
}

TEST(AppListMenus, EachKindOfRowOffersItsItemsInOrder) {
  // A setting of the whole program, equal to the id of `self` below. The last line of the test
  // clears it so that later tests don't inherit it.
  QGuiApplication::setDesktopFileName("app.ombrelith.Ombrelith");
  const auto system = AppIdentity::system();
  const auto others = AppIdentity::otherUsers();
  const AppIdentity self{"app.ombrelith.Ombrelith", "Ombrelith", "app.ombrelith.Ombrelith", "/x.desktop",
                         AppIdentity::Kind::app};
  const AppIdentity bare{"exe:/opt/tool", "tool", std::nullopt, "", AppIdentity::Kind::other};
  const AppIdentity ordinary{"org.gnome.Nautilus", "Files", "org.gnome.Nautilus", "/x.desktop", AppIdentity::Kind::app};
  const auto systemNote = AppListActions::quitNote(system);
  const struct {
    AppIdentity app;
    bool muted;
    std::vector<std::string> items;
  } cases[] = {
      {system, false, {"(off) " + systemNote, "--", "History…", "Connections…"}},
      {others,
       false,
       {"(off) Other people's processes can't be quit from Ombrelith.", "--", "Get Info…", "History…", "Connections…"}},
      {self,
       false,
       {"(off) This is Ombrelith", "--", "Get Info…", "History…", "Connections…", "Show in Files", "--",
        "Mute Alerts for Ombrelith"}},
      {bare,
       false,
       {"Quit tool…", "Force Quit tool…", "--", "Get Info…", "History…", "Connections…", "--", "Mute Alerts for tool"}},
      {ordinary,
       true,
       {"Quit Files…", "Force Quit Files…", "--", "Get Info…", "History…", "Connections…", "Show in Files", "--",
        "Unmute Alerts for Files"}},
  };
  // The rows differ by what the app is: the system's offers no Get Info, `bare` has no desktop
  // file and no Show in Files, and Ombrelith can't be quit but can be muted. The `muted` flag
  // turns the last item into Unmute.
  for (const auto& c : cases) EXPECT_EQ(texts(AppListActions::appMenu(c.app, c.muted)), c.items) << c.app.id;
  EXPECT_NE(systemNote.find("processes can't be quit from Ombrelith."), std::string::npos);

  // Swipe actions: force quit first, only where quitting is offered.
  EXPECT_EQ(texts(AppListActions::swipeActions(ordinary)), (std::vector<std::string>{"Force Quit", "Quit"}));
  EXPECT_TRUE(AppListActions::swipeActions(self).empty());
  EXPECT_TRUE(AppListActions::swipeActions(others).empty());

  // Process rows: the quit items, or the note of their app's kind.
  const auto sample = process(42, "org.gnome.Nautilus", "nautilus");
  EXPECT_EQ(texts(AppListActions::processMenu(sample, ordinary)),
            (std::vector<std::string>{"Quit “nautilus”…", "Force Quit “nautilus”…", "--", "Get Info…"}));
  EXPECT_EQ(texts(AppListActions::processMenu(sample, others)).front(),
            "(off) Other people's processes can't be quit from Ombrelith.");
  // Unlike Ombrelith's app row, one of its process rows does offer to quit.
  EXPECT_EQ(texts(AppListActions::processMenu(sample, self)).front(), "Quit “nautilus”…");
  QGuiApplication::setDesktopFileName(QString());
}

// ---- Browser split ------------------------------------------------------------------

class CountingReader : public core::ProcessArgumentReading {
 public:
  std::vector<std::string> arguments(std::int32_t pid) override {
    // Counted before the lookup, so a request for a process missing from the table is recorded
    // too. That process gets an empty list.
    ++reads[pid];
    auto found = table.find(pid);
    return found != table.end() ? found->second : std::vector<std::string>{};
  }
  std::map<std::int32_t, std::vector<std::string>> table;
  std::map<std::int32_t, int> reads;
};

TEST(BrowserSplit, NeedsFourProcessesAndAPageProcess) {
  CountingReader reader;
  ProcessArgumentsCache cache;
  const auto browser = app("web", "Browser", 0, "com.google.Chrome");
  // Has a page process, but with three processes is one short of the four needed.
  ProcessesByApp three{{"web",
                        {process(1, "web", "Browser"), process(2, "web", "Browser Helper (Renderer)"),
                         process(3, "web", "Browser Helper")}}};
  EXPECT_FALSE(BrowserSplitRules::split(browser, three, Metric::cpu, cache, reader));
  // Enough processes this time, but none is a page process.
  ProcessesByApp noPages{{"web",
                          {process(1, "web", "Browser"), process(2, "web", "Browser Helper (GPU)"),
                           process(3, "web", "Browser Helper"), process(4, "web", "Browser Helper (GPU)")}}};
  EXPECT_FALSE(BrowserSplitRules::split(app("web", "Browser", 0), noPages, Metric::cpu, cache, reader));
  // Both refusals came without reading any arguments.
  EXPECT_TRUE(reader.reads.empty());

  ProcessesByApp four{{"web",
                       {process(1, "web", "Browser", 2), process(2, "web", "Browser Helper (Renderer)", 5),
                        process(3, "web", "Browser Helper (Renderer)", 1), process(4, "web", "Browser Helper", 1)}}};
  // Processes 3 and 4 are told apart by these arguments. Process 2 has no entry, so its name, with
  // "(Renderer)" in it, is what makes it a tab.
  reader.table[3] = {"--extension-process"};
  reader.table[4] = {"--utility-sub-type=network.mojom.NetworkService"};
  const auto split = BrowserSplitRules::split(browser, four, Metric::cpu, cache, reader);
  ASSERT_TRUE(split);
  EXPECT_TRUE(split->isBrowser);
  // Main, pages, extensions and network, with one process in each.
  ASSERT_EQ(split->groups.size(), 4u);
  EXPECT_EQ(split->groups.front().kind, core::BrowserProcessKind::pages);
  EXPECT_EQ(BrowserSplitRules::label(four["web"][2], *split), "Extension");
  EXPECT_EQ(BrowserSplitRules::label(four["web"][1], *split), "Tab");
  EXPECT_FALSE(BrowserSplitRules::label(four["web"][0], *split));
  // Read once per process: a second pass takes them from the cache.
  BrowserSplitRules::split(browser, four, Metric::cpu, cache, reader);
  EXPECT_EQ(reader.reads[4], 1);
  // Asked with contains(), because reads[1] would itself add an entry. The main process, named
  // like the app, was not read here.
  EXPECT_FALSE(reader.reads.contains(1));
}

TEST(BrowserSplit, ReplacesTheCacheOnceAPassLeavesMoreThan2000Entries) {
  CountingReader reader;
  ProcessArgumentsCache cache;
  std::vector<ProcessSample> many;
  for (std::int32_t pid = 1; pid <= 2000; ++pid) many.push_back(process(pid, "a", "X Helper"));
  cache.arguments(many, reader);
  EXPECT_EQ(cache.size(), 2000u);  // 2,000 are kept
  // Process 5000 is new and 7 is already cached, so the cache grows from 2,000 to 2,001 entries
  // and passes the limit.
  const std::vector<ProcessSample> next{process(5000, "a", "X Helper"), process(7, "a", "X Helper")};
  const auto pass = cache.arguments(next, reader);
  EXPECT_EQ(pass.size(), 2u);
  EXPECT_EQ(cache.size(), 2u);  // 2,001: only this pass's entries remain
  // A pid reused by a process of another name is read again.
  cache.arguments({process(7, "a", "Other Helper")}, reader);
  // Process 7 was read in the first pass, taken from the cache in the second, and read again under
  // its new name in the third.
  EXPECT_EQ(reader.reads[7], 2);
}

TEST(BrowserSplit, SplitsLinuxBrowsersByTheirArguments) {
  CountingReader reader;
  ProcessArgumentsCache cache;
  // All six processes share one name, so the arguments alone separate them. No --type means the
  // main process, and a zygote counts as utility. The more specific flag wins: a renderer with
  // --extension-process is an extension, and a utility with the network sub-type is network.
  reader.table = {
      {10, {"/opt/google/chrome/chrome"}},
      {11, {"/opt/google/chrome/chrome", "--type=zygote"}},
      {12, {"/opt/google/chrome/chrome", "--type=renderer", "--renderer-client-id=4"}},
      {13, {"/opt/google/chrome/chrome", "--type=renderer", "--extension-process"}},
      {14, {"/opt/google/chrome/chrome", "--type=gpu-process"}},
      {15, {"/opt/google/chrome/chrome", "--type=utility", "--utility-sub-type=network.mojom.NetworkService"}},
  };
  ProcessesByApp processes{{"google-chrome", {}}};
  // The process id doubles as the processor figure, which gives the samples different values from
  // 10 to 15.
  for (std::int32_t pid = 10; pid <= 15; ++pid)
    processes["google-chrome"].push_back(process(pid, "google-chrome", "chrome", pid));
  const auto chrome = app("google-chrome", "Google Chrome", 0, "google-chrome");
  const auto split = BrowserSplitRules::split(chrome, processes, Metric::cpu, cache, reader);
  ASSERT_TRUE(split);
  EXPECT_TRUE(split->isBrowser);
  EXPECT_EQ(split->mainName, "chrome");
  std::map<core::BrowserProcessKind, std::int64_t> counts;
  for (const auto& group : split->groups) counts[group.kind] = group.count;
  using K = core::BrowserProcessKind;
  EXPECT_EQ(counts,
            (std::map<K, std::int64_t>{
                {K::main, 1}, {K::utility, 1}, {K::pages, 1}, {K::extensions, 1}, {K::gpu, 1}, {K::network, 1}}));
  // Index 2 is process 12, the plain renderer. Index 0 is the main process, which gets no label.
  EXPECT_EQ(BrowserSplitRules::label(processes["google-chrome"][2], *split), "Tab");
  EXPECT_FALSE(BrowserSplitRules::label(processes["google-chrome"][0], *split));

  // Firefox: the content processes' type is their last argument.
  ProcessArgumentsCache firefoxCache;
  CountingReader firefoxReader;
  const std::vector<std::string> content{"/usr/lib/firefox-esr/firefox-esr",
                                         "-contentproc",
                                         "-childID",
                                         "1",
                                         "-isForBrowser",
                                         "{b1}",
                                         "2000",
                                         "true",
                                         "tab"};
  firefoxReader.table = {{20, {"/usr/lib/firefox-esr/firefox-esr"}}, {21, content}, {22, content}, {23, content}};
  // Changes the last argument of one copy, so process 23 is no longer a tab and the pages group
  // counts just 21 and 22.
  firefoxReader.table[23].back() = "socket";
  ProcessesByApp firefox{{"firefox-esr", {}}};
  for (std::int32_t pid = 20; pid <= 23; ++pid)
    firefox["firefox-esr"].push_back(process(pid, "firefox-esr", "firefox-esr", 1));
  const auto firefoxSplit = BrowserSplitRules::split(app("firefox-esr", "Firefox ESR", 0, "firefox-esr"), firefox,
                                                     Metric::cpu, firefoxCache, firefoxReader);
  ASSERT_TRUE(firefoxSplit);
  EXPECT_EQ(firefoxSplit->groups.front().kind, K::pages);
  EXPECT_EQ(firefoxSplit->groups.front().count, 2);

  // An app whose processes all bear different names, none a page process by
  // name, is not read at all.
  CountingReader untouched;
  ProcessesByApp plain{
      {"tool", {process(1, "tool", "a"), process(2, "tool", "b"), process(3, "tool", "c"), process(4, "tool", "d")}}};
  // Four processes meet the minimum, so their number is not why the split is refused. The cache
  // used here holds ids 10 to 15 and none of these, so it couldn't hide a read from the counter.
  EXPECT_FALSE(BrowserSplitRules::split(app("tool", "Tool", 0), plain, Metric::cpu, cache, untouched));
  EXPECT_TRUE(untouched.reads.empty());
}

}  // namespace app_list_rules_tests
}  // namespace ombrelith::ui
