/*
 * Checks the monthly data budget from its stored JSON to the card on the page. The model keeps the
 * budget in the preferences and, on reload, reads the use of the current period from a history;
 * the text helpers turn a budget and its status into editor and card texts. Tests with the
 * immediate timing call processEvents before they look at a result. Those with ManualTiming run
 * each queued read themselves, which lets them look at the state in between.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Preferences.h"
#include "NetworkFakes.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Pages/Network/DataBudgetCard.h"
#include "UI/Shared/Network/DataBudgetModel.h"

namespace ombrelith::ui {
namespace data_budget_tests {

using namespace network_fakes;

// Decimal, not 2^30, so 50 * gigabyte is stored as 50000000000.
constexpr double gigabyte = 1e9;

// The member order matters: the preferences need the folder's path when they are built, and
// destruction runs in reverse, so the model goes before the preferences it was given and the
// folder goes last.
struct BudgetBench {
  QTemporaryDir folder;
  core::Preferences defaults{std::filesystem::path(folder.path().toStdString()) / "preferences.json"};
  // Empty until make(), so a test can fill the preferences before a model reads them.
  std::optional<DataBudgetModel> model;
  DataBudgetModel& make() {
    model.emplace(defaults);
    // A fixed time zone keeps the period's bounds the same on every machine.
    model->setCalendar([] { return core::LocalCalendar("UTC"); });
    model->setTiming(immediateTiming());
    return *model;
  }
};

// Each stored text is read twice, by savedBudget and by a newly built model, and both must agree.
// A missing or wrongly typed member voids the whole budget, while an extra one is ignored.
TEST(DataBudgetModel, ReadsOnlyACompleteStoredBudget) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::optional<core::DataBudget> expected;
  };
  core::DataBudget outOfRange;
  outOfRange.allowance = 2e9;
  outOfRange.resetDay = 40;  // kept as stored, not corrected
  const std::vector<Case> cases{
      {"no key", std::nullopt, std::nullopt},
      {"both members", R"({"allowance":50000000000,"resetDay":3})", core::DataBudget(50e9, 3)},
      {"an extra member", R"({"allowance":1e9,"resetDay":1,"note":"x"})", core::DataBudget(1e9, 1)},
      {"no reset day", R"({"allowance":1e9})", std::nullopt},
      {"allowance as text", R"({"allowance":"1e9","resetDay":1})", std::nullopt},
      {"allowance null", R"({"allowance":null,"resetDay":1})", std::nullopt},
      {"not an object", R"([1,2])", std::nullopt},
      {"day outside 1...31", R"({"allowance":2000000000,"resetDay":40})", outOfRange},
  };
  for (const auto& c : cases) {
    // A new bench for each case, so nothing stored by one reaches the next.
    BudgetBench bench;
    if (c.stored) {
      ASSERT_TRUE(bench.defaults.setJSON(PreferenceKey::dataBudget, *c.stored)) << c.name;
    }
    EXPECT_EQ(DataBudgetModel::savedBudget(bench.defaults), c.expected) << c.name;
    EXPECT_EQ(bench.make().budget(), c.expected) << c.name;
  }
}

// The exact text is compared, so the allowance has to be written as a plain whole number without
// an exponent. Setting no budget removes the key instead of storing a null.
TEST(DataBudgetModel, StoresTheBudgetAsItsJSONAndRemovesIt) {
  BudgetBench bench;
  auto& model = bench.make();
  model.setBudget(core::DataBudget(50 * gigabyte, 1));
  EXPECT_EQ(bench.defaults.jsonText(PreferenceKey::dataBudget), R"({"allowance":50000000000,"resetDay":1})");
  EXPECT_EQ(DataBudgetModel::savedBudget(bench.defaults), core::DataBudget(50 * gigabyte, 1));
  model.setBudget(std::nullopt);
  EXPECT_FALSE(bench.defaults.contains(PreferenceKey::dataBudget));
  EXPECT_EQ(model.budget(), std::nullopt);
}

// JSON has no way to write NaN or infinity, so such a budget can't be stored and the 20 GB from
// before must stay readable.
TEST(DataBudgetModel, AnAllowanceThatCannotBeWrittenKeepsTheStoredOne) {
  BudgetBench bench;
  auto& model = bench.make();
  model.setBudget(core::DataBudget(20 * gigabyte, 5));
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    model.setBudget(core::DataBudget(bad, 5));
    EXPECT_EQ(DataBudgetModel::savedBudget(bench.defaults), core::DataBudget(20 * gigabyte, 5));
  }
}

TEST(DataBudgetModel, SavingAnEqualBudgetRewritesAndClearsWithoutAnnouncingIt) {
  BudgetBench bench;
  auto& model = bench.make();
  model.setBudget(core::DataBudget(10 * gigabyte, 1));
  // A status has to exist first, or the check at the end that it was cleared would prove nothing.
  auto history = std::make_shared<DailyHistory>();
  history->totalBytes = 3 * gigabyte;
  model.reload(history, at(0));
  QCoreApplication::processEvents();
  ASSERT_TRUE(model.status());
  (void)bench.defaults.remove(PreferenceKey::dataBudget);
  // The key was just removed behind the model's back, so finding it again proves that the equal
  // budget was written. The spy starts after the first save and counts only the second.
  QSignalSpy budgetSpy(&model, &DataBudgetModel::budgetChanged);
  model.setBudget(core::DataBudget(10 * gigabyte, 1));
  EXPECT_EQ(budgetSpy.count(), 0);
  EXPECT_TRUE(bench.defaults.contains(PreferenceKey::dataBudget));
  EXPECT_FALSE(model.status());
}

TEST(DataBudgetModel, ReloadReadsThePeriodSoFarAndKeepsAppsAboveZero) {
  BudgetBench bench;
  auto& model = bench.make();
  model.reload(std::make_shared<DailyHistory>(), at(0));
  QCoreApplication::processEvents();
  EXPECT_FALSE(model.status());  // no budget, no figures

  const core::LocalCalendar utc("UTC");
  const auto now = utc.date(2026, 3, 20, 12);
  // With reset day 15, noon on 20 March falls in the period from 15 March to 15 April.
  model.setBudget(core::DataBudget(10 * gigabyte, 15));
  auto history = std::make_shared<DailyHistory>();
  history->totalBytes = 4 * gigabyte;
  // App b used nothing and is left out, so c moves up to index 1.
  history->apps = {{app("a"), 3 * gigabyte}, {app("b"), 0}, {app("c"), 1 * gigabyte}};
  model.reload(history, now);
  QCoreApplication::processEvents();
  ASSERT_TRUE(model.status());
  EXPECT_EQ(model.status()->period.start, utc.date(2026, 3, 15));
  EXPECT_EQ(model.status()->period.end, utc.date(2026, 4, 15));
  EXPECT_EQ(model.status()->used, 4 * gigabyte);
  ASSERT_EQ(model.apps().size(), 2u);
  EXPECT_EQ(model.apps()[1].app.id, "c");
  // One reload makes two queries, the total and then the apps. The earlier reload without a budget
  // had a history of its own and isn't counted here.
  ASSERT_EQ(history->calls.size(), 2u);
  EXPECT_TRUE(history->calls[0].starts_with("total ")) << "the total is asked first";
  EXPECT_TRUE(history->calls[0].ends_with(" netIn netOut"));
  EXPECT_TRUE(history->calls[1].ends_with(" 5"));

  // Failures and stores without daily history read as nothing used.
  history->failTotals = history->failApps = true;
  model.reload(history, now);
  QCoreApplication::processEvents();
  // A failed read still yields a status, with zero use, so the 4 GB from before don't linger.
  EXPECT_EQ(model.status()->used, 0);
  EXPECT_TRUE(model.apps().empty());
  model.reload(std::make_shared<BareHistory>(), now);
  QCoreApplication::processEvents();
  ASSERT_TRUE(model.status());
  EXPECT_EQ(model.status()->used, 0);
}

// Both reads are held back, so the one begun under 10 GB finishes after the budget has become 20
// GB. Its result must be dropped, and only the second read may set the status.
TEST(DataBudgetModel, AReloadBegunUnderAnotherBudgetStoresNothing) {
  BudgetBench bench;
  auto& model = bench.make();
  ManualTiming timing;
  model.setTiming(timing.timing());
  auto history = std::make_shared<DailyHistory>();
  history->totalBytes = 7 * gigabyte;
  model.setBudget(core::DataBudget(10 * gigabyte, 1));
  model.reload(history, at(0));  // begun under 10 GB
  model.setBudget(core::DataBudget(20 * gigabyte, 1));
  model.reload(history, at(0));  // the edit's own reload
  timing.runRead();
  EXPECT_FALSE(model.status()) << "the old allowance's figures never show with the new one";
  timing.runRead();
  ASSERT_TRUE(model.status());
  EXPECT_EQ(model.status()->budget.allowance, 20 * gigabyte);
}

TEST(DataBudgetEditing, OpensWithTheAllowanceInGigabytes) {
  // Without a budget the editor opens with 100, the same number that saving falls back to for
  // unreadable text.
  EXPECT_EQ(DataBudgetEditing::initialText(std::nullopt), "100");
  EXPECT_EQ(DataBudgetEditing::initialText(core::DataBudget(12.5 * gigabyte, 1)), "12.5");
  // 12.25 lies halfway between 12.2 and 12.3, so only the length is checked: two digits, the point
  // and one more digit.
  EXPECT_EQ(DataBudgetEditing::initialText(core::DataBudget(12.25 * gigabyte, 1)).size(), 4u);  // one digit only
  EXPECT_EQ(DataBudgetEditing::initialText(core::DataBudget(50 * gigabyte, 1)), "50");
}

// Spaces around the number are ignored. Text that is empty, not a number, not finite or too large
// for a double, such as 1e400, gives 100 GB. Zero and negative numbers are raised to 0.1 GB, and
// the day is held within 1 to 31, so 0 becomes 1 and 40 becomes 31.
TEST(DataBudgetEditing, SaveReadsTheTextOrFallsBack) {
  struct Case {
    const char* text;
    std::int64_t day;
    double gigabytes;
    std::int64_t resetDay;
  };
  const std::vector<Case> cases{
      {"50", 1, 50, 1},   {" 12.5 ", 9, 12.5, 9}, {"abc", 1, 100, 1},  {"", 1, 100, 1},
      {"nan", 1, 100, 1}, {"inf", 1, 100, 1},     {"-inf", 1, 100, 1}, {"1e400", 1, 100, 1},
      {"0", 1, 0.1, 1},   {"-5", 1, 0.1, 1},      {"50", 0, 50, 1},    {"50", 40, 50, 31},
  };
  for (const auto& c : cases) {
    const auto budget = DataBudgetEditing::saved(c.text, c.day);
    EXPECT_DOUBLE_EQ(budget.allowance, c.gigabytes * gigabyte) << c.text;
    EXPECT_EQ(budget.resetDay, c.resetDay) << c.text;
  }
}

TEST(DataBudgetTexts, WarnsAtTheThresholdAndProjectsAfterADay) {
  const core::LocalCalendar utc("UTC");
  core::DataBudgetStatus status{core::DataBudget(100 * gigabyte, 1),
                                {utc.date(2026, 3, 1), utc.date(2026, 4, 1)},
                                80 * gigabyte,
                                utc.date(2026, 3, 1, 12)};
  // 80 of 100 GB is exactly 80 percent, and reaching the threshold is enough to warn.
  EXPECT_TRUE(DataBudgetTexts::isWarning(status, 80));
  EXPECT_FALSE(DataBudgetTexts::isWarning(status, 81));
  status.used = 0;
  // Zero use reaches a threshold of 0 too, so this warns before anything is used.
  EXPECT_TRUE(DataBudgetTexts::isWarning(status, 0));
  // Now is noon on 1 March, twelve hours into the period, which is too early for a projection.
  EXPECT_FALSE(DataBudgetTexts::paceText(status)) << "not within the period's first day";
  status.now = utc.date(2026, 3, 11);  // 10 of 31 days
  // Use in proportion to the time gone: about 32.3 GB after 10 of 31 days projects to 100 GB, just
  // the allowance. One percent more projects to 101 GB and counts as over.
  status.used = 100 * gigabyte * 10 / 31;
  EXPECT_TRUE(DataBudgetTexts::paceText(status));
  EXPECT_FALSE(DataBudgetTexts::paceIsOver(status)) << "a projection equal to the allowance";
  status.used *= 1.01;
  EXPECT_TRUE(DataBudgetTexts::paceIsOver(status));
}

TEST(DataBudgetTexts, ListsTheRestOnlyAboveAHundredthOfTheUse) {
  const std::vector<core::AppTotal> apps{{app("a"), 60}, {app("b"), 39}};
  // The apps cover 99 of 100, and the remaining 1 is exactly a hundredth, which is not above the
  // limit. Against 200 the rest is 101 and gets a row, one without an app.
  const auto some = DataBudgetTexts::shareRows(apps, 100);
  EXPECT_EQ(some.size(), 2u) << "99 % listed: no rest row";
  const auto more = DataBudgetTexts::shareRows(apps, 200);
  ASSERT_EQ(more.size(), 3u);
  EXPECT_FALSE(more.back().app);
  EXPECT_EQ(more.back().name, "Everything else");
  // With no apps there are no rows at all, although the whole 100 would then be the rest.
  EXPECT_TRUE(DataBudgetTexts::shareRows({}, 100).empty());
}

// Walks the card through its states by pressing the editor's own buttons, so the editor, the model
// and the card are checked together.
TEST(DataBudgetCard, GoesFromTheInvitationThroughLoadingToTheFigures) {
  BudgetBench bench;
  auto& model = bench.make();
  auto history = std::make_shared<DailyHistory>();
  history->totalBytes = 1 * gigabyte;
  ManualTiming timing;
  model.setTiming(timing.timing());
  // Card and model share one manual timing, so the read after a save stays queued and the loading
  // state can be seen before runReads.
  DataBudgetCard card(model,
                      {[history] { return history; }, [] { return 80.0; }, [] { return at(0); }, timing.timing()});
  EXPECT_EQ(card.state(), DataBudgetCard::State::invitation);
  card.openEditor();
  ASSERT_TRUE(card.editor());
  card.editor()->field().setText("20");
  card.editor()->saveButton().click();
  // The day was left alone in the editor, so the budget is saved with reset day 1.
  EXPECT_EQ(model.budget(), core::DataBudget(20 * gigabyte, 1));
  EXPECT_EQ(card.state(), DataBudgetCard::State::loading);
  timing.runReads();
  EXPECT_EQ(card.state(), DataBudgetCard::State::figures);

  card.openEditor();
  // The remove button may be null, so the test stops here instead of clicking through a null
  // pointer. A budget is set by now, and the editor has to offer its removal.
  ASSERT_TRUE(card.editor()->removeButton());
  card.editor()->removeButton()->click();
  // Removing the budget brings the invitation back without another queued read being run, and the
  // stored key goes with it.
  EXPECT_EQ(card.state(), DataBudgetCard::State::invitation);
  EXPECT_FALSE(bench.defaults.contains(PreferenceKey::dataBudget));
}

}  // namespace data_budget_tests
}  // namespace ombrelith::ui
