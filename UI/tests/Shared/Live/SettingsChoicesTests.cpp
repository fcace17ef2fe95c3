/*
 * Checks the rules behind the menu bar settings: how the stored list of stacked metrics is parsed
 * and toggled, and which labels, notes and fallbacks belong to each choice. Parsing keeps the
 * order of the text, while toggling returns declaration order, so the first toggle can rearrange a
 * list edited by hand.
 */
#include <gtest/gtest.h>

#include "UI/Foundation/Symbols.h"
#include "UI/Shared/Live/SettingsChoices.h"

namespace ombrelith::ui {
namespace settings_choices_tests {

using M = MenuBarMetric;

TEST(StackedMetrics, ParsingKeepsKnownNamesInTextOrderOnceAndAtMostFour) {
  struct Case {
    std::string_view text;
    std::vector<M> expected;
  };
  // Names must match exactly: "CPU, memory" gives nothing because of the capitals and the space
  // before the second name. With five different names the fifth, network, is dropped.
  for (const auto& c : std::vector<Case>{
           {"cpu,memory", {M::cpu, M::memory}},
           {"memory,cpu", {M::memory, M::cpu}},
           {"cpu,memory,cpu", {M::cpu, M::memory}},
           {"battery,cpu,gpu,memory,network", {M::battery, M::cpu, M::gpu, M::memory}},
           {",cpu,,memory,", {M::cpu, M::memory}},
           {"cpu,cpu,cpu,cpu,cpu,gpu", {M::cpu, M::gpu}},  // repeats do not count towards four
           {"", {}},
           {"CPU, memory", {}},
       })
    EXPECT_EQ(MenuBarMetrics::stackedList(c.text), c.expected) << c.text;
  EXPECT_EQ(MenuBarMetrics::stackedText(std::vector<M>{M::memory, M::cpu}), "memory,cpu");
  EXPECT_EQ(MenuBarMetrics::stackedText({}), "");
  EXPECT_EQ(MenuBarMetrics::stackedList(MenuBarMetrics::defaultStackedText), (std::vector<M>{M::cpu, M::memory}));
}

TEST(StackedMetrics, TogglingKeepsDeclarationOrderTheLimitAndTheLastMetric) {
  struct Case {
    M metric;
    bool on;
    std::vector<M> current, expected;
  };
  const std::vector<M> four{M::cpu, M::gpu, M::memory, M::network};
  // Switching on a fifth metric leaves the four as they were. Switching off the only metric is
  // refused, so the list can't be emptied this way, and switching off memory removes both of its
  // entries.
  for (const auto& c : std::vector<Case>{
           {M::gpu, true, {M::memory, M::cpu}, {M::cpu, M::gpu, M::memory}},
           {M::battery, true, four, four},
           {M::cpu, true, four, four},
           {M::cpu, false, {M::cpu}, {M::cpu}},
           {M::memory, false, {M::memory, M::cpu, M::memory}, {M::cpu}},
           {M::network, false, {M::battery, M::cpu}, {M::cpu, M::battery}},  // reorders a hand-edited list
       })
    EXPECT_EQ(MenuBarMetrics::toggled(c.metric, c.on, c.current), c.expected);
}

TEST(MenuBarChoices, IdleCostNotesGraphsTabsAndAppearance) {
  EXPECT_FALSE(MenuBarModes::idleCostNote(MenuBarMode::icon));
  // The locale is passed in so that the decimal point doesn't depend on the machine running the
  // test.
  EXPECT_EQ(MenuBarModes::idleCostNote(MenuBarMode::graph, "en_US"),
            "Idle cost: about 0.24% of one core, against 0.09% for the icon.");
  EXPECT_EQ(MenuBarModes::idleCostNote(MenuBarMode::stacked, "en_US"),
            "Idle cost: about 0.10% of one core, against 0.09% for the icon.");

  // Temperature has no graph of its own, so the processor's stands in.
  EXPECT_EQ(MenuBarMetrics::graphMetric(M::temperature), M::cpu);
  EXPECT_EQ(MenuBarMetrics::graphMetric(M::battery), M::battery);
  EXPECT_EQ(MenuBarMetrics::shortLabel(M::cpu), "CPU");
  EXPECT_EQ(MenuBarMetrics::shortLabel(M::memory), "MEM");
  // Comparing addresses shows that both calls return the same object; equal strings would not
  // prove it.
  EXPECT_EQ(&MenuBarMetrics::title(M::gpu), &MenuBarMetrics::title(M::gpu));  // kept, not looked up again

  EXPECT_FALSE(core::fromString<SettingsTab>("menubar"));
  EXPECT_EQ(core::fromString<SettingsTab>("menuBar"), SettingsTab::menuBar);
  for (auto tab : core::allCases<SettingsTab>())
    EXPECT_FALSE(Symbols::icon(SettingsTabs::symbol(tab)).isNull()) << core::toString(tab);

  // Following the system means having no scheme to impose, hence an empty result and not a light
  // or dark one.
  EXPECT_FALSE(AppearancePreferences::colorScheme(AppearancePreference::system));
  EXPECT_EQ(AppearancePreferences::colorScheme(AppearancePreference::dark), ColorScheme::dark);
  EXPECT_EQ(AppearancePreferences::title(AppearancePreference::system), "System");
}

}  // namespace settings_choices_tests
}  // namespace ombrelith::ui
