/*
 * Fills a card with one grid row per project, setting the last build's duration beside a toned
 * text on the usual one. The rows come from a BuildsModel, either one handed in or the one
 * PageServices holds, and its changed signal runs refresh(), which discards the grid and builds it
 * again. With the services' model, showing the card or a new history generation calls load(); a
 * model handed in is left for its owner to fill.
 */
#include "UI/Shared/History/BuildTimesCard.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Core/Foundation/Clock.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/BuildsModel.h"
#include "UI/Shared/History/TestTimesCard.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// Takes cardLabel's own colour for the secondary tone and overrides WindowText in a copy of the
// label's palette for the rest. Strain has its own colour; whatever is neither secondary nor
// strain gets the good one.
QLabel* buildTimesToneLabel(const std::string& text, const QFont& font, TestTimesTone tone) {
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

// A null own selects the services' model and sets loads_. A model passed in is held by reference,
// so it has to outlive the card.
BuildTimesCard::BuildTimesCard(PageServices& services, BuildsModel* own, QWidget* parent)
    : QWidget(parent), services_(services), model_(own ? *own : services.builds()), loads_(!own) {
  setObjectName(QStringLiteral("buildTimesCard"));
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  auto* line = cardLabel(
      uiText("Timed from the compilers Ombrelith sees, by project: C and C++, Rust, Go, Java and Kotlin, Zig, Swift."),
      Tokens::Typography::subheadline(), true);
  line->setWordWrap(true);
  column->addWidget(line);
  empty_ = cardLabel(uiText("No builds yet. They appear here once a project compiles while Ombrelith runs."),
                     Tokens::Typography::body(), true);
  empty_->setWordWrap(true);
  empty_->setContentsMargins(0, 12, 0, 12);
  column->addWidget(empty_);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(24);
  grid_->setVerticalSpacing(12);
  column->addLayout(grid_);
  connect(&model_, &BuildsModel::changed, this, &BuildTimesCard::refresh);
  if (loads_) connect(&services_, &PageServices::historyGenerationChanged, this, &BuildTimesCard::load);
  // Signals tell of later changes, so this first call shows what the model may already hold.
  refresh();
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, &BuildTimesCard::refresh);
}

void BuildTimesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
}

void BuildTimesCard::load() {
  if (loads_) model_.load(services_.history(), core::ReferenceClock::now(), services_.runner());
}

// Asks for the label's own hidden flag rather than isVisible(), which would be false whenever the
// card or a parent isn't on screen.
bool BuildTimesCard::showsEmptyText() const { return !empty_->isHidden(); }

void BuildTimesCard::refresh() {
  // The old rows go first, because the loop below numbers its rows from 0 again and would
  // otherwise stack new labels on old ones.
  discardLayoutItems(*grid_);
  const auto& projects = model_.projects();
  // Nothing stands here before the first load.
  empty_->setVisible(model_.isLoaded() && projects.empty());
  const auto now = core::ReferenceClock::now();
  const auto subheadline = Tokens::Typography::subheadline();
  QFont medium = Tokens::Typography::body();
  medium.setWeight(QFont::Medium);
  rows_ = 0;
  // Takes the projects in the model's order and stops at shownProjects, so a longer list loses its
  // tail.
  for (std::size_t i = 0; i < projects.size() && i < shownProjects; ++i) {
    const auto& entry = projects[i];
    auto* project = new QVBoxLayout;
    project->setSpacing(0);
    project->addWidget(new CardElidedLabel(entry.project.empty() ? uiText("Other builds") : entry.project, medium,
                                           false, Qt::ElideRight));
    // Build times: the tool, and how many builds in 4 weeks.
    project->addWidget(cardLabel(uiText("%@ · Builds: %lld", entry.tool, entry.count), subheadline, true));
    grid_->addLayout(project, rows_, 0);
    auto* last = new QVBoxLayout;
    last->setSpacing(0);
    last->addWidget(cardLabel(BuildTimesTexts::durationText(entry.last.duration()),
                              cardDigitsFont(Tokens::Typography::body()), false));
    // Build times: when the last build finished, e.g. last, 2 hours ago.
    last->addWidget(cardLabel(uiText("last, %@", HistoryDates::relative(entry.last.end, now)), subheadline, true));
    grid_->addLayout(last, rows_, 1);
    // Text and tone are both worked out from the same entry, so the colour can't belong to another
    // project's figures.
    auto* median = buildTimesToneLabel(BuildTimesTexts::usualText(entry), cardDigitsFont(subheadline),
                             TestTimesTexts::usualTone(entry));
    median->setAlignment(Qt::AlignRight | Qt::AlignTop);
    grid_->addWidget(median, rows_, 2);
    ++rows_;
  }
  // The third column takes the spare width, which puts its right-aligned text at the card's edge
  // while the first two keep to their content.
  grid_->setColumnStretch(2, 1);
}

void BuildTimesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
