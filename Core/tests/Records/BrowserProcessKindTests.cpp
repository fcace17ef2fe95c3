/*
 * Checks how a browser's processes are sorted into kinds such as pages, extensions, GPU and
 * network, and how those kinds are summed into ranked groups. classify() goes by the process name
 * and, where that does not settle the kind, by the command-line arguments. mainName() works out
 * what the main process is called, and groups() has to apply both to a list of samples. The rules
 * are tried on macOS helper names and on Linux command lines, where the role stands in the
 * arguments.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Core/Records/BrowserProcessKind.h"

namespace ombrelith::core {
namespace browser_process_kind_tests {

using K = BrowserProcessKind;
using Args = std::vector<std::string>;

TEST(BrowserProcessKind, ClassifiesByNameThenArguments) {
  struct Case {
    const char* name;
    Args arguments;
    std::optional<K> kind;
  };
  // The order of the rules shows where name and arguments disagree. "Safari Web Content" stays a
  // page despite the extension flag, because its name already decides, while a "(Renderer)" helper
  // becomes an extension only by the exact flag, so "--extension-process=1" leaves it a page. An
  // unknown suffix such as "(Alerts)" gives no kind, whereas a bare "Helper" falls back to
  // utility. Names are case-sensitive: "browser" is not the main process "Browser".
  const Case cases[] = {
      {"Safari Web Content", {"--extension-process"}, K::pages},
      {"com.apple.WebKit.WebContent", {}, K::pages},
      {"com.apple.WebKit.GPU", {}, K::gpu},
      {"Safari Graphics and Media", {}, K::gpu},
      {"com.apple.WebKit.Networking", {}, K::network},
      {"Safari Networking", {}, K::network},
      {"Browser", {}, K::main},
      {"Browser Helper (Renderer)", {"--type=renderer", "--extension-process"}, K::extensions},
      {"Browser Helper (Renderer)", {"--type=renderer", "--extension-process=1"}, K::pages},
      {"Browser Helper (GPU)", {}, K::gpu},
      {"Browser Helper (Plugin)", {}, K::plugins},
      {"Browser Helper (Alerts)", {}, std::nullopt},
      {"Browser Helper", {}, K::utility},
      {"Browser Helper", {"--type=utility", "--utility-sub-type=network.mojom.NetworkService"}, K::network},
      {"Browser Helper", {"--type=utility", "--utility-sub-type=storage.mojom.StorageService"}, K::utility},
      {"browser", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BrowserProcessRules::classify(c.name, c.arguments, "Browser"), c.kind);
  }
  // The main name wins over the suffix rules.
  EXPECT_EQ(BrowserProcessRules::classify("Odd Helper", {}, "Odd Helper"), K::main);
}

TEST(BrowserProcessKind, NeedsArgumentsOnlyForRenderersAndGenericHelpers) {
  // These two names leave the kind open: a renderer may be a page or an extension, and a plain
  // helper may be network or utility. The other two are settled by name, so a caller can spare
  // itself reading their arguments.
  EXPECT_TRUE(BrowserProcessRules::needsArguments("Browser Helper (Renderer)"));
  EXPECT_TRUE(BrowserProcessRules::needsArguments("Browser Helper"));
  EXPECT_FALSE(BrowserProcessRules::needsArguments("Browser Helper (GPU)"));
  EXPECT_FALSE(BrowserProcessRules::needsArguments("Browser"));
}

TEST(BrowserProcessKind, MainNameIsTheAppNameOrAHelpersPrefix) {
  // The app's name wins if a process bears it. Otherwise the part before " Helper" is taken, but
  // only if a process of that name is in the list too: the third case has "Browser Helper" without
  // "Browser" and so falls back to the app's name.
  EXPECT_EQ(BrowserProcessRules::mainName({"Browser Helper (GPU)", "Browser"}, "Browser App"), "Browser");
  EXPECT_EQ(BrowserProcessRules::mainName({"Browser App", "Browser"}, "Browser App"), "Browser App");
  EXPECT_EQ(BrowserProcessRules::mainName({"Other Helper", "Browser Helper"}, "Browser App"), "Browser App");
  EXPECT_EQ(BrowserProcessRules::mainName({}, "Browser App"), "Browser App");
}

// Only the CPU figure varies between samples. No network figure is set, which the tie test below
// uses to get equal values under another metric.
ProcessSample sample(std::int32_t pid, std::string name, double cpu) {
  ProcessSample s;
  s.pid = pid;
  s.app = "browser";
  s.name = std::move(name);
  s.cpuPercent = cpu;
  s.footprintBytes = 1000;
  return s;
}

TEST(BrowserProcessKind, GroupsRankByValueThenKindText) {
  std::vector<ProcessSample> samples{sample(1, "Browser", 10),
                                     sample(2, "Browser Helper (Renderer)", 5),
                                     sample(3, "Browser Helper (Renderer)", 20),
                                     sample(4, "Browser Helper (GPU)", 15),
                                     sample(5, "Browser Helper (Alerts)", 1),
                                     sample(6, "Browser Helper", 0)};
  // Only pid 3 has known arguments, so it counts as an extension, while pid 2, with the same name,
  // stays a page.
  std::unordered_map<std::int32_t, Args> args{{3, {"--extension-process"}}};
  // No sample is called "Browser App", so the main name has to be derived as "Browser" from the
  // helpers. The "(Alerts)" process, which classify() gives no kind, is not lost but counted under
  // utility, making 2 processes with 1 + 0 = 1 percent.
  auto rows = BrowserProcessRules::groups(samples, "Browser App", Metric::cpu, args);
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows,
            (std::vector<BrowserProcessGroup>{
                {K::extensions, 1, 20}, {K::gpu, 1, 15}, {K::main, 1, 10}, {K::pages, 1, 5}, {K::utility, 2, 1}}));

  // Equal values come out in the kinds' text order; a figure the metric does
  // not have adds nothing.
  auto tied = BrowserProcessRules::groups({sample(1, "Browser", 0), sample(2, "Browser Helper (Renderer)", 0),
                                           sample(3, "Browser Helper (GPU)", 0), sample(4, "Browser Helper (GPU)", 0)},
                                          "Browser", Metric::netIn, {});
  ASSERT_TRUE(tied);
  EXPECT_EQ(*tied, (std::vector<BrowserProcessGroup>{{K::gpu, 2, 0}, {K::main, 1, 0}, {K::pages, 1, 0}}));
}

TEST(BrowserProcessKind, GroupsAreAbsentWithoutABreakdownToShow) {
  // Three processes are too few for a breakdown, even though a main process and a page are among
  // them.
  auto three = std::vector{sample(1, "Browser", 1), sample(2, "Browser Helper (Renderer)", 1), sample(3, "x", 1)};
  EXPECT_EQ(BrowserProcessRules::groups(three, "Browser", Metric::cpu, {}), std::nullopt);
  // Enough processes, but only main and utility ones: without pages there is nothing to show.
  auto noPages = std::vector{sample(1, "Browser", 1), sample(2, "Browser Helper", 1), sample(3, "Browser Helper", 1),
                             sample(4, "Browser Helper", 1)};
  EXPECT_EQ(BrowserProcessRules::groups(noPages, "Browser", Metric::cpu, {}), std::nullopt);
  // Every process is a page, so there would be a single group and nothing to break down.
  auto onlyPages = std::vector{sample(1, "Safari Web Content", 1), sample(2, "Safari Web Content", 1),
                               sample(3, "Safari Web Content", 1), sample(4, "Safari Web Content", 1)};
  EXPECT_EQ(BrowserProcessRules::groups(onlyPages, "Safari", Metric::cpu, {}), std::nullopt);
}

TEST(BrowserProcessKind, NotANumberRanksLastAndZeroSignsHashAlike) {
  // The main process has no valid figure and must come after even the GPU group's 0. NaN compares
  // false with everything, so ranking by a plain comparison would give the sort an inconsistent
  // order; it needs a place of its own.
  auto rows =
      BrowserProcessRules::groups({sample(1, "Browser", std::nan("")), sample(2, "Browser Helper (Renderer)", 3),
                                   sample(3, "Browser Helper (GPU)", 0), sample(4, "Browser Helper (GPU)", 0)},
                                  "Browser", Metric::cpu, {});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ(rows->back().kind, K::main);

  std::hash<BrowserProcessGroup> h;
  // 0.0 and -0.0 compare equal although their bits differ, and equal groups must have equal hashes
  // to work as keys in a hash container.
  EXPECT_EQ(h({K::gpu, 1, 0.0}), h({K::gpu, 1, -0.0}));
}

TEST(BrowserProcessKind, KnowsTheBrowsersExactly) {
  // The size is fixed here, so adding or removing an identifier means changing this number too.
  // Lookup is case-sensitive, and the set holds plain Linux names beside the bundle identifiers.
  const auto& ids = BrowserProcessRules::browserBundleIDs();
  EXPECT_EQ(ids.size(), 24u);
  EXPECT_TRUE(ids.contains("com.google.Chrome"));
  EXPECT_FALSE(ids.contains("com.google.chrome"));
  EXPECT_TRUE(ids.contains("google-chrome"));
  EXPECT_TRUE(ids.contains("firefox-esr"));
}

// Command lines as Linux builds of Chromium, Electron and Firefox run them:
// one process name for all, the role in the arguments.
TEST(BrowserProcessKind, ReadsTheRoleFromLinuxArguments) {
  using K = BrowserProcessKind;
  // Firefox puts the role of a child process in the last argument. The two copies below change
  // nothing but that word, so a difference in kind can come only from it.
  const std::vector<std::string> firefoxTab{"/usr/lib/firefox-esr/firefox-esr", "-contentproc", "-childID", "3",
                                            "-isForBrowser", "-prefsLen", "31000", "-appDir",
                                            "/usr/lib/firefox-esr/browser", "{1c3d}", "2211", "true", "tab"};
  auto firefoxOther = firefoxTab;
  firefoxOther.back() = "rdd";
  auto firefoxSocket = firefoxTab;
  firefoxSocket.back() = "socket";
  // Chromium names the role in --type, and only for a utility process does the sub-type matter:
  // the network service becomes network, the storage service stays utility. A zygote has no kind
  // of its own and counts as utility too. The last row has no role at all and gets no kind.
  const struct {
    std::vector<std::string> arguments;
    std::optional<K> kind;
  } cases[] = {
      {{"/opt/google/chrome/chrome", "--type=renderer", "--crashpad-handler-pid=2200", "--renderer-client-id=7"},
       K::pages},
      {{"/opt/google/chrome/chrome", "--type=renderer", "--extension-process", "--renderer-client-id=5"},
       K::extensions},
      {{"/opt/google/chrome/chrome", "--type=gpu-process", "--gpu-preferences=WAAAAAAA"}, K::gpu},
      {{"/opt/google/chrome/chrome", "--type=utility", "--utility-sub-type=network.mojom.NetworkService"},
       K::network},
      {{"/opt/google/chrome/chrome", "--type=utility", "--utility-sub-type=storage.mojom.StorageService"},
       K::utility},
      {{"/opt/google/chrome/chrome", "--type=zygote", "--no-zygote-sandbox"}, K::utility},
      {{"/usr/share/code/code", "--type=renderer", "--enable-sandbox"}, K::pages},
      {firefoxTab, K::pages},
      {firefoxSocket, K::network},
      {firefoxOther, K::utility},
      {{"/opt/google/chrome/chrome"}, std::nullopt},
  };
  // The process is called "chrome" while the main name is "Google Chrome", so the main-name rule
  // cannot match and the arguments alone decide.
  for (const auto& c : cases) EXPECT_EQ(BrowserProcessRules::classify("chrome", c.arguments, "Google Chrome"), c.kind);
  // Firefox's children named by their role.
  EXPECT_EQ(BrowserProcessRules::classify("Isolated Web Co", {}, "Firefox"), K::pages);
  EXPECT_EQ(BrowserProcessRules::classify("WebExtensions", {}, "Firefox"), K::extensions);
  EXPECT_EQ(BrowserProcessRules::classify("Socket Process", {}, "Firefox"), K::network);
  // By name alone this process has no kind, whereas "rdd" as the last argument above makes a
  // Firefox child a utility process.
  EXPECT_EQ(BrowserProcessRules::classify("RDD Process", {}, "Firefox"), std::nullopt);
  // The main process carries no role and is known by its name.
  EXPECT_EQ(BrowserProcessRules::classify("chrome", {"/opt/google/chrome/chrome"}, "chrome"), K::main);
}

}  // namespace browser_process_kind_tests
}  // namespace ombrelith::core
