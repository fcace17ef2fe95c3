/*
 * These tests pin down how installed software is judged: which advisories still apply to a
 * version, which release cycle a runtime belongs to, when that cycle ends, and which single
 * concern results. Version texts turn into advisory ids or cycles, cycles into end dates in a
 * given calendar, and items with those dates into concerns, which are then ranked. The current
 * time and the time zone are passed in, so no result depends on the machine's clock. The last
 * tests cover the JSON forms and the argument vectors handed to Homebrew.
 */
#include <gtest/gtest.h>

#include "Core/Developer/HomebrewUpgrade.h"
#include "Core/Developer/InstalledSoftware.h"
#include "Core/Developer/KnownIssues.h"
#include "Core/Developer/Runtime.h"
#include "Core/Developer/SoftwareAssessment.h"
#include "Core/Developer/Vulnerability.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/LocalCalendar.h"

namespace ombrelith::core {
namespace software_tests {

using S = Vulnerability::Severity;
using K = Runtime::Kind;

// Keeps the list's order and any duplicates, so comparing with an expected list also checks the
// order in which advisories are reported.
std::vector<std::string> ids(const std::vector<Vulnerability>& list) {
  std::vector<std::string> out;
  for (const auto& v : list) out.push_back(v.id);
  return out;
}

TEST(KnownIssues, UpdaterVersionsBeforeAtAndAfterEachFix) {
  using V = std::vector<std::string>;
  const V all{"CVE-2025-10016", "CVE-2025-0509", "CVE-2025-10015", "CVE-2026-47121", "CVE-2026-47122"};
  // The second entry of the full list is gone while the rest keep their places, so the ids are not
  // simply cut off from the front.
  const V fromFirstFix{"CVE-2025-10016", "CVE-2025-10015", "CVE-2026-47121", "CVE-2026-47122"};
  const V lastTwo{"CVE-2026-47121", "CVE-2026-47122"};
  const std::pair<const char*, V> cases[] = {
      {"2.6.3", all},
      {"2.6.4", fromFirstFix},
      {"2.6.4.0", fromFirstFix},
      {"2.8.1", lastTwo},
      {"2.9.2", {}},
      {"2.10", {}},
      {"3.0", {}},
      // A pre-release counts as the release it names.
      {"2.6.3-beta", all},
      {"2.6.4-beta", fromFirstFix},
      {"2.6.4-beta.2", fromFirstFix},
      {"2.6.4rc1", fromFirstFix},
      {"2.9.2-beta", {}},
      // A leading "v" is the same version.
      {"v2.6.3", all},
      {"v2.9.2", {}},
      {"V2.8.1", lastTwo},
      // A revision or build number is the release itself.
      {"2.6.4_1", fromFirstFix},
      {"2.6.4+build.7", fromFirstFix},
      {"", {}},
      {"beta", {}},
      {"v", {}},
  };
  // The version is streamed into the failure message because every row fails on this same line.
  for (const auto& [version, expected] : cases) EXPECT_EQ(ids(KnownIssues::updater(version)), expected) << version;
}

// 6.0.12 closes the first advisory and 7.0.0 the second, each from exactly that version on. In
// 6.99999999999999999999999 the leading 6 already decides against 7.0.0, however large the next
// piece is.
TEST(KnownIssues, HomebrewVersions) {
  using V = std::vector<std::string>;
  const std::pair<const char*, V> cases[] = {
      {"4.4.2", {"GHSA-rg9r-ppxp-87hm", "GHSA-5263-whxq-77hp"}},
      {"6.0.11", {"GHSA-rg9r-ppxp-87hm", "GHSA-5263-whxq-77hp"}},
      {"6.0.12", {"GHSA-5263-whxq-77hp"}},
      // A development build past a release tag, as `git describe` names it.
      {"6.0.12-47-g1a2b3c4", {"GHSA-5263-whxq-77hp"}},
      {"7.0.0-rc1", {}},
      {"7.0.0", {}},
      {"7.1.3", {}},
      {"99999999999999999999999.0", {}},  // a piece past 64 bits is the largest number, never wrapped
      {"6.99999999999999999999999", {"GHSA-5263-whxq-77hp"}},
  };
  for (const auto& [version, expected] : cases) EXPECT_EQ(ids(KnownIssues::homebrew(version)), expected) << version;
}

// The comparison is strict and goes piece by piece as numbers, so 10.0 is not older than 9.9.
// Missing pieces count as zero: 2.7 equals 2.7.0 but is older than 2.7.1. An empty text is older
// than 1 here, although the updater lookup lists nothing for an empty version; the two rules have
// to be kept apart.
TEST(KnownIssues, IsOlder) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"2.7", "2.7.0", false}, {"2.7", "2.7.1", true},         {"10.0", "9.9", false},
      {"", "1", true},         {"2.6.4-beta", "2.6.4", false}, {"2.6.4", "2.6.4-beta", false},
      {"v1.2", "1.2", false},  {"1.2", "v1.3", true},          {"2.6.3-beta", "2.6.4", true},
  };
  for (const auto& [a, b, older] : cases) EXPECT_EQ(KnownIssues::isOlder(a, b), older) << a << " < " << b;
}

// Severity words are matched without regard to case, and "moderate" is another word for medium.
// Other words and bare scores such as 7 become unknown instead of being guessed.
TEST(Vulnerability, SeveritiesScansAndCoding) {
  EXPECT_EQ(Vulnerability::severityFromOSV("moderate"), S::medium);
  EXPECT_EQ(Vulnerability::severityFromOSV("MEDIUM"), S::medium);
  EXPECT_EQ(Vulnerability::severityFromOSV("critical"), S::critical);
  EXPECT_EQ(Vulnerability::severityFromOSV("SEVERE"), S::unknown);
  EXPECT_EQ(Vulnerability::severityFromOSV("7"), S::unknown);
  const S some[] = {S::low, S::critical, S::medium};
  // The worst value stands in the middle, so picking the first or last element would not pass.
  EXPECT_EQ(Vulnerability::worst(some), S::critical);
  EXPECT_EQ(Vulnerability::worst({}), std::nullopt);
  // The severity is written as its number, high being 3, and reading accepts no word in its place.
  // Renumbering the enum would therefore change the meaning of stored data.
  EXPECT_EQ(json::encodeText(Vulnerability{"X", S::high, "s"}), R"({"id":"X","severity":3,"summary":"s"})");
  EXPECT_FALSE(json::decodeText<Vulnerability>(R"({"id":"x","severity":"high","summary":"s"})"));

  VulnerabilityScan a{{{"openssl", {{"A", S::low, ""}, {"B", S::high, ""}}}}, {"x"}};
  auto b = a;
  EXPECT_EQ(a, b);
  // Equality of scans takes in the order of the entries under one package: the same two advisories
  // swapped make a different scan.
  std::swap(b.found["openssl"][0], b.found["openssl"][1]);
  EXPECT_NE(a, b);
}

// How many pieces of the version make a cycle depends on the kind: two for Python and MySQL, one
// for Node and PostgreSQL. Hence 20 is enough for Node, while 3 gives no cycle for Python. A
// leading v and a _1 revision do not matter.
TEST(Runtime, CyclesAndHomebrewFormulae) {
  EXPECT_EQ(Runtime::cycleOf("3.12.4_1", K::python), "3.12");
  EXPECT_EQ(Runtime::cycleOf("v22.3.0", K::node), "22");
  EXPECT_EQ(Runtime::cycleOf("16.4", K::postgresql), "16");
  EXPECT_EQ(Runtime::cycleOf("8.0.36", K::mysql), "8.0");
  EXPECT_EQ(Runtime::cycleOf("3", K::python), std::nullopt);
  EXPECT_EQ(Runtime::cycleOf("20", K::node), "20");
  // Running over every kind means a newly added one is checked too: a text without numbers must
  // give no cycle for it.
  for (auto kind : allCases<K>()) {
    EXPECT_EQ(Runtime::cycleOf("", kind), std::nullopt);
    EXPECT_EQ(Runtime::cycleOf("stable", kind), std::nullopt);
  }
  const std::tuple<const char*, const char*, std::optional<Runtime>> cases[] = {
      {"python@3.12", "3.12.4", Runtime{K::python, "3.12"}},
      {"python3", "3.13.0", Runtime{K::python, "3.13"}},
      {"node@20", "20.15.1", Runtime{K::node, "20"}},
      {"mysql@8.4", "8.4.2", Runtime{K::mysql, "8.4"}},
      {"python-tk@3.12", "3.12.4", std::nullopt},
      {"Python", "3.12.4", std::nullopt},
      {"openssl@3", "3.3.1", std::nullopt},
      {"ruby", "3", std::nullopt},
  };
  for (const auto& [formula, version, expected] : cases)
    EXPECT_EQ(Runtime::homebrew(formula, version), expected) << formula;
  EXPECT_EQ(json::encodeText(Runtime{K::ruby, "3.2"}), R"({"kind":"ruby","cycle":"3.2"})");
}

// The end is the start of that day in the calendar's zone, not in UTC. For Berlin, 31 October 2025
// begins at 23:00 UTC on the 30th. Cycles without an entry give nothing, and the lookup is by
// exact text, so 3.09 is not read as 3.9.
TEST(RuntimeSupport, EndOfLifeIsLocalMidnight) {
  LocalCalendar berlin("Europe/Berlin");
  EXPECT_EQ(RuntimeSupport::endOfLife({K::python, "3.9"}, berlin), berlin.date(2025, 10, 31));
  EXPECT_EQ(RuntimeSupport::endOfLife({K::node, "10"}, berlin), std::nullopt);
  EXPECT_EQ(RuntimeSupport::endOfLife({K::python, "3.5"}, berlin), std::nullopt);
  EXPECT_EQ(RuntimeSupport::endOfLife({K::php, "5.6"}, berlin), std::nullopt);
  EXPECT_EQ(RuntimeSupport::endOfLife({K::python, "3.09"}, berlin), std::nullopt);
}

// Without further changes an item raises no concern: it has no newer version, advisory or
// deprecation. Each test then sets just the property it is about.
InstalledSoftware item(std::string name, std::optional<Runtime> runtime = std::nullopt,
                       InstalledSoftware::Origin origin = InstalledSoftware::Origin::homebrew) {
  InstalledSoftware s;
  s.name = std::move(name);
  s.version = "1.0";
  s.origin = origin;
  s.runtime = std::move(runtime);
  return s;
}

class SoftwareAssessmentTest : public ::testing::Test {
 protected:
  LocalCalendar calendar{"Europe/Berlin"};
  // Initialised from the calendar above it. Members are initialised in the order of declaration,
  // so moving this line up would use a calendar that is not built yet.
  Date python39End = calendar.date(2025, 10, 31);
  // Hands over the same calendar that the expected dates are made with, so both sides agree on
  // when a day begins.
  std::optional<SoftwareConcern> concern(const InstalledSoftware& s, Date now) {
    return SoftwareAssessment::concern(s, now, calendar);
  }
};

using C = SoftwareConcern;

// Several reasons can hold for one item, but only one concern comes back. The blocks go through
// the precedence, starting with the reason that beats the others.
TEST_F(SoftwareAssessmentTest, OneConcernPerItem) {
  const Runtime py39{K::python, "3.9"};
  const Runtime pg14{K::postgresql, "14"};  // ends 2026-11-12

  auto vulnerable = item("x", py39);
  vulnerable.vulnerabilities = {{"A", S::low, ""}};
  vulnerable.deprecation = InstalledSoftware::Deprecation{true, std::nullopt};
  // By 2030 the runtime has long ended and the formula is disabled, yet an advisory of low
  // severity still decides the concern.
  EXPECT_EQ(concern(vulnerable, calendar.date(2030, 1, 1)), C{C::Vulnerable{S::low}});
  // The severity reported is the worst of the list, and an unknown one does not outrank critical.
  vulnerable.vulnerabilities = {{"A", S::medium, ""}, {"B", S::critical, ""}, {"C", S::unknown, ""}};
  EXPECT_EQ(concern(vulnerable, calendar.date(2030, 1, 1)), C{C::Vulnerable{S::critical}});

  // For software that came from Apple, a runtime past its end counts as outdated, not unsupported.
  // On 1 October, 30 days before the end, there is no concern, although a Homebrew item would be
  // ending soon by then.
  auto apple = item("python3", py39, InstalledSoftware::Origin::apple);
  EXPECT_EQ(concern(apple, calendar.date(2025, 11, 1)), C{C::Outdated{}});
  EXPECT_EQ(concern(apple, calendar.date(2025, 10, 1)), std::nullopt);

  auto brew = item("python@3.9", py39);
  // The edges belong to the later state: the end itself is already unsupported, and the window
  // opens exactly endingSoonWithin before it. One second earlier gives the milder result in both
  // places.
  EXPECT_EQ(concern(brew, python39End), C{C::Unsupported{python39End}});
  EXPECT_EQ(concern(brew, python39End - std::chrono::seconds(1)), C{C::EndingSoon{python39End}});
  EXPECT_EQ(concern(brew, python39End - SoftwareAssessment::endingSoonWithin), C{C::EndingSoon{python39End}});
  EXPECT_EQ(concern(brew, python39End - SoftwareAssessment::endingSoonWithin - std::chrono::seconds(1)), std::nullopt);

  auto deprecated = item("postgresql@14", pg14);
  deprecated.deprecation = InstalledSoftware::Deprecation{false, "unsupported"};
  const Date sixtyDaysBefore = calendar.addingDays(calendar.date(2026, 11, 12), -60);
  // A known end date is more precise than the formula's "unsupported" reason, so it wins while the
  // formula is not disabled.
  EXPECT_EQ(concern(deprecated, sixtyDaysBefore), C{C::EndingSoon{calendar.date(2026, 11, 12)}});
  deprecated.runtime.reset();
  // With no runtime to supply a date, the reason alone makes the item unsupported, and the date
  // stays empty.
  EXPECT_EQ(concern(deprecated, sixtyDaysBefore), C{C::Unsupported{std::nullopt}});
  deprecated.deprecation->reason.reset();
  deprecated.latest = "15";
  // Without a reason the item is merely deprecated, and that still goes before the newer version
  // 15 it could move to.
  EXPECT_EQ(concern(deprecated, sixtyDaysBefore), C{C::Deprecated{}});

  auto disabled = item("postgresql@14", pg14);
  disabled.deprecation = InstalledSoftware::Deprecation{true, std::nullopt};
  // A disabled formula is unsupported at once, here two years before its runtime ends. The concern
  // still carries that later date.
  EXPECT_EQ(concern(disabled, calendar.date(2024, 11, 12)), C{C::Unsupported{calendar.date(2026, 11, 12)}});

  auto outdated = item("ffmpeg");
  EXPECT_EQ(concern(outdated, python39End), std::nullopt);
  outdated.latest = "7.1";
  EXPECT_EQ(concern(outdated, python39End), C{C::Outdated{}});
}

// Items without a concern drop out; the rest are sorted by concern, then by name. The input is
// shuffled so that its own order cannot pass for the right one.
TEST_F(SoftwareAssessmentTest, NeedingAttentionInOrderOfUrgency) {
  const Date now = calendar.date(2025, 9, 1);
  auto withLatest = [](InstalledSoftware s) {
    s.latest = "9";
    return s;
  };
  auto withVulnerability = [](InstalledSoftware s, S severity) {
    s.vulnerabilities = {{"V", severity, ""}};
    return s;
  };
  auto deprecated = item("d");
  deprecated.deprecation = InstalledSoftware::Deprecation{false, std::nullopt};
  auto items = std::vector<InstalledSoftware>{withLatest(item("o")),
                                              withVulnerability(item("l"), S::low),
                                              item("u", Runtime{K::python, "3.8"}),
                                              withVulnerability(item("c"), S::critical),
                                              item("e", Runtime{K::python, "3.9"}),
                                              deprecated,
                                              item("fine"),
                                              withLatest(item("awk")),
                                              withLatest(item("Zsh"))};
  auto ranked = SoftwareAssessment::needingAttention(items, now, calendar);
  std::vector<std::string> names;
  for (const auto& [s, c] : ranked) names.push_back(s.name);
  // Advisories are not all ranked together: the critical one comes first, but the low one falls
  // behind the unsupported runtime. The last three are all just outdated and go by name in byte
  // order, where a capital Z sorts before a small a.
  EXPECT_EQ(names, (std::vector<std::string>{"c", "u", "l", "e", "d", "Zsh", "awk", "o"}));
  EXPECT_TRUE(SoftwareAssessment::needingAttention({}, now, calendar).empty());

  EXPECT_TRUE((C{C::Unsupported{std::nullopt}}.isUrgent()));
  EXPECT_FALSE((C{C::EndingSoon{now}}.isUrgent()));
  // Less means more pressing, so an ascending sort puts the urgent items first.
  EXPECT_LT((C{C::Vulnerable{S::high}}), (C{C::Unsupported{std::nullopt}}));
  EXPECT_FALSE((C{C::Vulnerable{S::high}}) < (C{C::Vulnerable{S::critical}}));
}

// An unset check time is left out of the text instead of being written as null, and reading takes
// the missing key for unset.
TEST(InstalledSoftware, InventoryCoding) {
  SoftwareInventory inventory{{item("ffmpeg")}, dateFromReference(760'000'000), {"node@18"}};
  auto text = json::encodeText(inventory);
  EXPECT_EQ(json::decodeText<SoftwareInventory>(text), inventory);
  inventory.checkedAt.reset();
  text = json::encodeText(inventory);
  EXPECT_EQ(text.find("checkedAt"), std::string::npos);
  EXPECT_EQ(json::decodeText<SoftwareInventory>(text), inventory);
  // The check time may be missing, so it is the third field whose absence makes this text
  // unreadable.
  EXPECT_FALSE(json::decodeText<SoftwareInventory>(R"({"items":[]})"));
  // An origin text that is not known fails the whole record; it is not replaced by a default.
  EXPECT_FALSE(json::decodeText<InstalledSoftware>(
      R"({"name":"a","version":"1","origin":"brew","onRequest":true,"vulnerabilities":[]})"));
}

TEST(HomebrewUpgrade, ArgumentVectorsNeverCarryOptionsOrOddNames) {
  using R = HomebrewUpgrade::Refusal::Reason;
  // The characters @, + and the dot are allowed inside a name. Each name stays an argument of its
  // own after the "--", which ends the options.
  auto argv = HomebrewUpgrade::upgradeArguments("/home/linuxbrew/.linuxbrew/bin/brew", {"python@3.12", "gtk+3"});
  ASSERT_TRUE(argv);
  EXPECT_EQ(*argv,
            (std::vector<std::string>{"/home/linuxbrew/.linuxbrew/bin/brew", "upgrade", "--", "python@3.12", "gtk+3"}));
  auto plan = HomebrewUpgrade::planArguments("brew", {"homebrew/core/wget"});
  ASSERT_TRUE(plan);
  // The dry-run option has to stand before the "--"; behind it, brew would take it for a formula
  // name. A name qualified by two further parts is accepted.
  EXPECT_EQ(*plan, (std::vector<std::string>{"brew", "upgrade", "--dry-run", "--", "homebrew/core/wget"}));

  // An empty pick upgrades nothing: a bare "brew upgrade" would upgrade everything.
  EXPECT_EQ(HomebrewUpgrade::upgradeArguments("brew", {}).error().reason, R::noFormulae);
  EXPECT_EQ(HomebrewUpgrade::planArguments("brew", {}).error().reason, R::noFormulae);

  // Refused are a leading dash, dot or @, blanks and line breaks, shell characters, non-ASCII
  // letters, Ruby file names and paths. A qualified name needs exactly three non-empty parts, so
  // a/b and a/b/c/d both fail.
  for (const char* bad : {"-n", "--force", "", "a b", "wget;rm", "$(x)", "../x", "a/b", "/tmp/evil.rb", "x.rb",
                          "a//b/c", "a/b/c/d", ".hidden", "ünï", "a\nb", "@x"}) {
    // A good name comes first to show that one bad name refuses the whole call; no shortened
    // vector is returned. The refusal carries the bad name unchanged.
    auto refused = HomebrewUpgrade::upgradeArguments("brew", {"wget", bad});
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), (HomebrewUpgrade::Refusal{R::invalidName, bad}));
  }
  EXPECT_FALSE(HomebrewUpgrade::upgradeArguments("brew", {"-n"}).error().describe().empty());
}

}  // namespace software_tests
}  // namespace ombrelith::core
