/*
 * Draws a card of app launch times, one row per app with its recent median and, where there is
 * one, the median before it. Showing the card, or a history change while it is visible, starts a
 * load that reads launch records off the interface thread, groups them by app and hands the rows
 * back. A pass counter lets a newer load supersede an older one. Drawing is separate: rebuild()
 * empties the layout and fills it from the rows held, so an appearance change needs no new read.
 */
#include "UI/Shared/Recaps/LaunchTimesCard.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// Goes into nested layouts before deleting them. The grid's labels are children of the card, not
// of the grid, so deleting the grid alone would leave them on screen.
void launchesEmpty(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (item->layout()) launchesEmpty(item->layout());
    delete item->widget();
    delete item;
  }
}

}  // namespace

// Keeps the order given and stops adding at shownRows. Apps with no recent figure are left out,
// which is what lets rebuild() dereference app.recent without a check.
std::vector<core::AppLaunchTimes> LaunchTimesCard::shown(const std::vector<core::AppLaunchTimes>& apps) {
  std::vector<core::AppLaunchTimes> rows;
  for (const auto& app : apps)
    if (app.recent && rows.size() < shownRows) rows.push_back(app);
  return rows;
}

std::string LaunchTimesCard::beforeText(const core::AppLaunchTimes& app) {
  if (!app.earlier) return {};
  const std::string before = core::Formatters::seconds(*app.earlier);
  // Translator: App launch times: before, when it got slower
  if (app.isSlower()) return uiText("Slower: was %@", before);
  // Translator: App launch times: the median before
  return uiText("was %@", before);
}

LaunchTimesCard::LaunchTimesCard(PageServices& services, std::optional<std::vector<core::AppLaunchTimes>> sample,
                                 QWidget* parent)
    : QWidget(parent), services_(services), sample_(std::move(sample)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  content_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  content_->setContentsMargins(pad, pad, pad, pad);
  content_->setSpacing(12);
  // A hidden card skips the reload here, because showEvent() loads when it appears.
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    if (isVisible()) load();
  });
  rebuild();
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, &LaunchTimesCard::rebuild);
}

void LaunchTimesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
}

void LaunchTimesCard::load() {
  // A sample given at construction stands in for the store, so nothing is read and no load
  // replaces it.
  if (sample_) return;
  auto launches = std::dynamic_pointer_cast<core::AppLaunchStore>(services_.history());
  if (!launches) {
    // Another store's rows no longer hold.
    ++pass_;
    apps_.clear();
    rebuild();
    return;
  }
  // Taken before the work starts: if passes 4 and 5 overlap, the result of 4 finds pass_ at 5 and
  // is dropped, whichever finishes first.
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [launches] {
        // One clock reading ends the range and dates the grouping, so both agree on the present. A
        // failed read becomes an empty list, and the card then shows its empty text.
        const auto now = core::ReferenceClock::now();
        const auto read = launches->launches(core::dateFromReference(core::referenceSeconds(now) - window), now);
        return core::AppLaunchTimes::byApp(read ? *read : std::vector<core::AppLaunch>{}, now);
      },
      [this, pass](std::vector<core::AppLaunchTimes> apps) {
        // A load that a newer one replaced stores nothing.
        if (pass != pass_) return;
        apps_ = std::move(apps);
        rebuild();
      });
}

void LaunchTimesCard::rebuild() {
  launchesEmpty(content_);
  content_->addWidget(cardLabel(uiText("From an app starting to it being ready, the median of the last two weeks."),
                                Tokens::Typography::subheadline(), true));
  const auto rows = shown(apps());
  if (rows.empty()) {
    auto* empty = cardLabel(uiText("Launch times appear once apps have opened a few times while Ombrelith runs."),
                            Tokens::Typography::body(), true);
    empty->setWordWrap(true);
    empty->setContentsMargins(0, 8, 0, 8);
    content_->addWidget(empty);
    return;
  }
  const auto scheme = desktopColorScheme();
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(8);
  // Column 2 takes the spare width, so the earlier medians line up at the right edge.
  grid->setColumnStretch(2, 1);
  int line = 0;
  for (const auto& app : rows) {
    // App names come from the launches' records: plain text.
    grid->addWidget(new CardElidedLabel(app.name, Tokens::Typography::body(), false, Qt::ElideRight), line, 0);
    grid->addWidget(cardLabel(core::Formatters::seconds(*app.recent), cardDigitsFont(Tokens::Typography::body()), false),
                    line, 1);
    auto* before = cardLabel(beforeText(app), cardDigitsFont(Tokens::Typography::subheadline()), !app.isSlower());
    if (app.isSlower()) {
      auto palette = before->palette();
      palette.setColor(QPalette::WindowText,
                       Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast()));
      before->setPalette(palette);
    }
    before->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(before, line, 2);
    ++line;
  }
  grid->setColumnMinimumWidth(0, 120);
  content_->addLayout(grid);
}

void LaunchTimesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
