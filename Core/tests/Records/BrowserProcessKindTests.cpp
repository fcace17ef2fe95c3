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
  EXPECT_TRUE(BrowserProcessRules::needsArguments("Browser Helper (Renderer)"));
  EXPECT_TRUE(BrowserProcessRules::needsArguments("Browser Helper"));
  EXPECT_FALSE(BrowserProcessRules::needsArguments("Browser Helper (GPU)"));
  EXPECT_FALSE(BrowserProcessRules::needsArguments("Browser"));
}

TEST(BrowserProcessKind, MainNameIsTheAppNameOrAHelpersPrefix) {
  EXPECT_EQ(BrowserProcessRules::mainName({"Browser Helper (GPU)", "Browser"}, "Browser App"), "Browser");
  EXPECT_EQ(BrowserProcessRules::mainName({"Browser App", "Browser"}, "Browser App"), "Browser App");
  EXPECT_EQ(BrowserProcessRules::mainName({"Other Helper", "Browser Helper"}, "Browser App"), "Browser App");
  EXPECT_EQ(BrowserProcessRules::mainName({}, "Browser App"), "Browser App");
}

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
  std::unordered_map<std::int32_t, Args> args{{3, {"--extension-process"}}};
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
  auto three = std::vector{sample(1, "Browser", 1), sample(2, "Browser Helper (Renderer)", 1), sample(3, "x", 1)};
  EXPECT_EQ(BrowserProcessRules::groups(three, "Browser", Metric::cpu, {}), std::nullopt);
  auto noPages = std::vector{sample(1, "Browser", 1), sample(2, "Browser Helper", 1), sample(3, "Browser Helper", 1),
                             sample(4, "Browser Helper", 1)};
  EXPECT_EQ(BrowserProcessRules::groups(noPages, "Browser", Metric::cpu, {}), std::nullopt);
  auto onlyPages = std::vector{sample(1, "Safari Web Content", 1), sample(2, "Safari Web Content", 1),
                               sample(3, "Safari Web Content", 1), sample(4, "Safari Web Content", 1)};
  EXPECT_EQ(BrowserProcessRules::groups(onlyPages, "Safari", Metric::cpu, {}), std::nullopt);
}

TEST(BrowserProcessKind, NotANumberRanksLastAndZeroSignsHashAlike) {
  auto rows =
      BrowserProcessRules::groups({sample(1, "Browser", std::nan("")), sample(2, "Browser Helper (Renderer)", 3),
                                   sample(3, "Browser Helper (GPU)", 0), sample(4, "Browser Helper (GPU)", 0)},
                                  "Browser", Metric::cpu, {});
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 3u);
  EXPECT_EQ(rows->back().kind, K::main);

  std::hash<BrowserProcessGroup> h;
  EXPECT_EQ(h({K::gpu, 1, 0.0}), h({K::gpu, 1, -0.0}));
}

TEST(BrowserProcessKind, KnowsTheBrowsersExactly) {
  const auto& ids = BrowserProcessRules::browserBundleIDs();
  EXPECT_EQ(ids.size(), 12u);
  EXPECT_TRUE(ids.contains("com.google.Chrome"));
  EXPECT_FALSE(ids.contains("com.google.chrome"));
}

}  // namespace browser_process_kind_tests
}  // namespace ombrelith::core
