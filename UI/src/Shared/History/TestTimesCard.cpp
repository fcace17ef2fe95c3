/*
 * Loads recent build and test runs, groups them by project, and shows the test figures as rows of
 * a card. BuildsModel::load() reads on the runner, or on the calling thread without one, and
 * queues the figures to the application's thread, where apply() emits changed() if they differ
 * from those held. The card listens for changed() and redraws from the model in refresh(). It
 * starts loads itself only when it shows the shared model, each time it is shown and when the
 * history generation changes.
 */
#include "UI/Shared/History/TestTimesCard.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "Core/Developer/BuildHistoryStore.h"
#include "Core/Developer/BuildStats.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Records/Stores.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/BuildsModel.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

// ---- The model ---------------------------------------------------------------------

void BuildsModel::load(const std::shared_ptr<core::HistoryStore>& store, core::Date now, const Runner& runner,
                       std::function<void()> done) {
  auto builds = std::dynamic_pointer_cast<core::BuildHistoryStore>(store);
  // A null store, or one that keeps no builds, still marks the model as loaded, so the card can
  // show its empty text instead of staying blank. Here done is called before load() returns,
  // unlike on the path below.
  if (!builds) {
    if (!isLoaded_) {
      isLoaded_ = true;
      emit changed();
    }
    if (done) done();
    return;
  }
  // The work may outlast the model, so it shares ownership of the store but holds only a QPointer
  // to the model. That pointer is tested in the queued call, not in the work itself.
  QPointer<BuildsModel> guard(this);
  auto work = [guard, builds, now, done = std::move(done)] {
    const auto from = now - std::chrono::duration<double>(span);
    auto buildRuns = builds->builds(from, now);
    auto testRuns = builds->tests(from, now);
    // A failed read counts as no runs, so the figures for that kind come out of an empty list.
    auto projects = core::BuildStats::byProject(buildRuns ? *buildRuns : std::vector<core::BuildRun>{}, now);
    auto tests = core::TestStats::byProject(testRuns ? *testRuns : std::vector<core::BuildRun>{}, now);
    // Queued even when the work ran on the calling thread, so changed() and done come from the
    // event loop, after load() has returned.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, now, projects = std::move(projects), tests = std::move(tests), done]() mutable {
          // With the model gone, done isn't called either.
          if (!guard) return;
          // The figures of the latest moment win, whichever load ends last.
          if (!guard->appliedNow_ || !(now < *guard->appliedNow_)) {
            // If a load for moment 110 lands before one for 100, the later arrival is passed over,
            // since 100 < 110. Two loads for the same moment are both applied.
            guard->appliedNow_ = now;
            guard->apply(std::move(projects), std::move(tests));
          }
          // Runs for a load that was passed over too, so its caller still learns that it ended.
          if (done) done();
        },
        Qt::QueuedConnection);
  };
  if (runner)
    runner(std::move(work));
  else
    work();
}

std::vector<core::ProjectBuilds> BuildsModel::slowerProjects() const {
  std::vector<core::ProjectBuilds> slower;
  for (const auto& project : projects_)
    if (project.isSlower()) slower.push_back(project);
  return slower;
}

void BuildsModel::apply(std::vector<core::ProjectBuilds> projects, std::vector<core::ProjectBuilds> tests) {
  // The isLoaded_ test lets the first load through even when both lists are empty. Without it
  // changed() would not be emitted, and the card would never show its empty text.
  if (projects_ == projects && tests_ == tests && isLoaded_) return;
  projects_ = std::move(projects);
  tests_ = std::move(tests);
  isLoaded_ = true;
  emit changed();
}

// ---- Texts -------------------------------------------------------------------------

namespace BuildTimesTexts {

std::string durationText(double seconds) {
  // Infinite, undefined and negative lengths become 0. Rounding comes before the unit is chosen,
  // so 59.6 seconds turns into 60 and is told in minutes.
  const double whole = std::isfinite(seconds) ? std::max(0.0, std::round(seconds)) : 0;
  if (whole < 60) return HistoryDates::narrowSeconds(whole);
  if (whole < 3'600) {
    // For 125 seconds the rest is 5: the formatter gets an even 120, and the 5 seconds are added
    // after it. An even 120 gets no seconds part.
    const double rest = std::fmod(whole, 60);
    const auto minutes = core::Formatters::hoursAndMinutes(whole - rest, 1);
    return rest > 0 ? minutes + " " + HistoryDates::narrowSeconds(rest) : minutes;
  }
  return core::Formatters::hoursAndMinutes(whole, 2);
}

std::string usualText(const core::ProjectBuilds& builds) {
  // Without a recent median there is nothing to compare, and the text stays empty. The earlier
  // median is read below without a check, which relies on slower and faster being told only when
  // both medians exist.
  if (!builds.recentMedian) return {};
  if (builds.isSlower())
    return uiText("Slower: %@ this week, was %@", durationText(*builds.recentMedian),
                  durationText(*builds.earlierMedian));
  if (builds.isFaster())
    return uiText("Faster: %@ this week, was %@", durationText(*builds.recentMedian),
                  durationText(*builds.earlierMedian));
  return uiText("Usually %@", durationText(*builds.recentMedian));
}

}  // namespace BuildTimesTexts

namespace TestTimesTexts {

// The outcome is told before the extent: a run of only some tests that failed reads "failed", not
// "only some tests".
std::string lastRunText(const core::BuildRun& run, core::Date now) {
  const auto when = HistoryDates::relative(run.end, now);
  if (run.outcome == core::TestOutcome::cancelled) return uiText("cancelled, %@", when);
  if (run.outcome == core::TestOutcome::failed) return uiText("failed, %@", when);
  if (run.isPartial) return uiText("only some tests, %@", when);
  return uiText("last, %@", when);
}

// A partial run that didn't fail and wasn't cancelled keeps the quiet tone, like a full one.
TestTimesTone lastRunTone(const core::BuildRun& run) {
  return run.outcome == core::TestOutcome::failed || run.outcome == core::TestOutcome::cancelled
             ? TestTimesTone::strain
             : TestTimesTone::secondary;
}

// Tests slower before faster, as usualText() does, so the colour and the words agree.
TestTimesTone usualTone(const core::ProjectBuilds& builds) {
  if (builds.isSlower()) return TestTimesTone::strain;
  if (builds.isFaster()) return TestTimesTone::good;
  return TestTimesTone::secondary;
}

std::string projectTitle(const core::ProjectBuilds& builds) {
  return builds.project.empty() ? uiText("Other test runs") : builds.project;
}

}  // namespace TestTimesTexts

// ---- The card ----------------------------------------------------------------------

namespace {

// The secondary tone is left to cardLabel(). The other two start from its plain label and replace
// the text colour, with the contrast setting taken into account.
QLabel* testTimesLabel(const std::string& text, const QFont& font, TestTimesTone tone) {
  auto* label = cardLabel(text, font, tone == TestTimesTone::secondary);
  if (tone != TestTimesTone::secondary) {
    QPalette palette = label->palette();
    const auto scheme = desktopColorScheme();
    palette.setColor(QPalette::WindowText,
                     tone == TestTimesTone::strain
                         ? Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast())
                         : Tokens::Colors::good(scheme, AccessibilitySettings::shared().contrast()));
    label->setPalette(palette);
  }
  return label;
}

}  // namespace

// With a model in own, the card only displays it and whoever passed it does the loading. Without
// one the card uses shared and loads it. model_ is a reference either way, so the chosen model
// must outlive the card.
TestTimesCard::TestTimesCard(PageServices& services, BuildsModel* own, BuildsModel& shared, std::size_t limit,
                             QWidget* parent)
    : QWidget(parent), services_(services), model_(own ? *own : shared), loads_(!own), limit_(limit) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  column->addWidget(cardLabel(uiText("Test runs"), Tokens::Typography::headline(), false));
  auto* line = cardLabel(uiText("swift test, npm test, pytest and cargo test, each run timed by project, building "
                                "included."),
                         Tokens::Typography::subheadline(), true);
  line->setWordWrap(true);
  line->setToolTip(QString::fromStdString(uiText(
      "Timed from the test command's own process, start to exit. Ombrelith looks every 10 seconds with its window "
      "closed, so a shorter run can go unseen. Failed and cancelled runs, and runs of only some tests, don't count "
      "towards how long tests usually take.")));
  column->addWidget(line);
  empty_ = cardLabel(uiText("No test runs yet. They appear here once a project's tests run while Ombrelith runs."),
                     Tokens::Typography::body(), true);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(0, 8, 0, 8);
  column->addWidget(empty_);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(24);
  grid_->setVerticalSpacing(12);
  column->addLayout(grid_);
  connect(&model_, &BuildsModel::changed, this, &TestTimesCard::refresh);
  if (loads_) connect(&services_, &PageServices::historyGenerationChanged, this, &TestTimesCard::load);
  // The model may be loaded already, and a later load with equal figures emits nothing, so the
  // card can't wait for changed() to draw its first rows.
  refresh();
}

void TestTimesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
}

void TestTimesCard::load() {
  if (loads_) model_.load(services_.history(), core::ReferenceClock::now(), services_.runner());
}

// Asks whether the label itself was hidden, not whether it is on screen, so the answer holds while
// the card isn't shown.
bool TestTimesCard::showsEmptyText() const { return !empty_->isHidden(); }

void TestTimesCard::refresh() {
  discardLayoutItems(*grid_);
  const auto& tests = model_.tests();
  // Nothing stands here before the first load: no loading indicator.
  empty_->setVisible(model_.isLoaded() && tests.empty());
  const auto now = core::ReferenceClock::now();
  const auto subheadline = Tokens::Typography::subheadline();
  QFont medium = Tokens::Typography::body();
  medium.setWeight(QFont::Medium);
  // rows_ ends as the number of projects drawn, which limit_ can keep below the number in the
  // model.
  rows_ = 0;
  for (std::size_t i = 0; i < tests.size() && i < limit_; ++i) {
    const auto& entry = tests[i];
    auto* project = new QVBoxLayout;
    project->setSpacing(0);
    project->addWidget(new CardElidedLabel(TestTimesTexts::projectTitle(entry), medium, false, Qt::ElideRight));
    project->addWidget(cardLabel(uiText("%@ · Finished runs: %lld", entry.tool, entry.count), subheadline, true));
    grid_->addLayout(project, rows_, 0);
    auto* last = new QVBoxLayout;
    last->setSpacing(0);
    last->addWidget(cardLabel(BuildTimesTexts::durationText(entry.last.duration()),
                              cardDigitsFont(Tokens::Typography::body()), false));
    last->addWidget(testTimesLabel(TestTimesTexts::lastRunText(entry.last, now), subheadline,
                                   TestTimesTexts::lastRunTone(entry.last)));
    grid_->addLayout(last, rows_, 1);
    auto* usual = testTimesLabel(BuildTimesTexts::usualText(entry), cardDigitsFont(subheadline),
                                 TestTimesTexts::usualTone(entry));
    usual->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid_->addWidget(usual, rows_, 2);
    ++rows_;
  }
  // The last column takes the spare width, so its right-aligned texts end at the grid's right
  // edge.
  grid_->setColumnStretch(2, 1);
}

void TestTimesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
