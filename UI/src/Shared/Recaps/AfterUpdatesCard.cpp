/*
 * Lists recent updates, each with how a figure changed after it, followed by those too new to
 * compare. The figures come from an UpdatesModel, either the shared one of the services or one
 * passed in, which the card leaves for its owner to refresh. Showing the card, or new history
 * while it is visible, refreshes the shared model, and the model's changed signal leads to
 * rebuild. Each rebuild deletes all rows and makes new ones, so pointers to a row or its labels
 * must not be kept.
 */
#include "UI/Shared/Recaps/AfterUpdatesCard.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Reports/UnusualText.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/SystemFacts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/UpdatesModel.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// Widgets in a nested layout are children of the card, not of that layout, so deleting the layout
// alone would leave them on screen. The recursion deletes them first. An item holds either a
// layout or a widget, and deleting the null one does nothing.
void updatesEmpty(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (item->layout()) updatesEmpty(item->layout());
    delete item->widget();
    delete item;
  }
}

// The system's own updates wear the distribution's logo where the icon
// theme has it, else the generic mark of the system.
QWidget* systemUpdateIcon(ColorScheme scheme) {
  // Read once and kept for the life of the program.
  static const QString logo = QString::fromStdString(platform::osReleaseValue("LOGO"));
  if (!logo.isEmpty() && QIcon::hasThemeIcon(logo)) {
    auto* label = new QLabel;
    label->setFixedSize(16, 16);
    label->setPixmap(QIcon::fromTheme(logo).pixmap(16, 16));
    return label;
  }
  return new RowSymbol("applelogo", Tokens::Colors::secondaryLabel(scheme));
}

// Metrics without a case of their own are labelled as power, so another metric that can be notable
// needs its own case here.
std::string updatesMetricLabel(core::Metric metric) {
  switch (metric) {
    case core::Metric::cpu:
      // Translator: App history tile: CPU
      return uiText("Processor");
    case core::Metric::memory:
      return uiText("Memory");
    default:
      // Translator: App history: power drawn
      return uiText("Power");
  }
}

}  // namespace

std::string AfterUpdatesCard::changeText(const core::UpdateImpact& impact) {
  const auto notable = impact.notable();
  // Written as "not above 0" so that a figure that is not a number is turned away too, along with
  // the 0 that could not be divided by.
  if (!notable || !(notable->before > 0))
    // Translator: After updates: nothing changed much
    return uiText("About the same as before");
  // From 2.0 to 1.5 gives (0.75 - 1) * 100 = -25. The sign is written by hand so that a rise gets
  // its plus, and the formatter is given the size alone.
  const double change = (notable->after / notable->before - 1) * 100;
  const std::string percent = (change >= 0 ? "+" : "-") + core::Formatters::percent(std::fabs(change), 0);
  // Translator: After updates: a figure before and after an update, and the change, e.g. Memory 1.2 GB → 1.6 GB (+33%)
  return uiText("%@ %@ \u2192 %@ (%@)", updatesMetricLabel(notable->metric),
                core::UnusualText::figure(notable->metric, notable->before),
                core::UnusualText::figure(notable->metric, notable->after), percent);
}

// Without a notable change the text stays grey. Any notable change that is not heavier counts as
// good.
AfterUpdatesCard::Tone AfterUpdatesCard::tone(const core::UpdateImpact& impact) {
  if (!impact.notable()) return Tone::secondary;
  return impact.isHeavier() ? Tone::strain : Tone::good;
}

AfterUpdatesCard::AfterUpdatesCard(PageServices& services, AppHistoryModel& appHistory, UpdatesModel* model,
                                   QWidget* parent)
    : QWidget(parent),
      services_(services),
      appHistory_(appHistory),
      model_(model ? *model : services.updates()),
      ownModel_(model != nullptr) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  content_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  content_->setContentsMargins(pad, pad, pad, pad);
  content_->setSpacing(12);
  connect(&model_, &UpdatesModel::changed, this, [this] { rebuild(); });
  // A hidden card skips the work, since showEvent refreshes it when it comes back.
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    if (isVisible()) refresh();
  });
  rebuild();
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, &AfterUpdatesCard::rebuild);
}

void AfterUpdatesCard::refresh() {
  if (!ownModel_) model_.refresh(services_, core::ReferenceClock::now());
}

void AfterUpdatesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
}

QWidget* AfterUpdatesCard::row(const core::InstalledUpdate& update, const std::string& trailing, Tone tone,
                               bool waiting) {
  const auto scheme = desktopColorScheme();
  auto* content = new QWidget;
  auto* line = new QHBoxLayout(content);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  // An update with an app gets that app's icon and, further down, a click that opens its history.
  // One without is the system's own and gets neither.
  QWidget* icon = update.app ? new AppIconView(*update.app, 16) : systemUpdateIcon(scheme);
  // Both kinds of icon are held to the same size, so the names beside them line up.
  icon->setFixedSize(16, 16);
  line->addWidget(icon, 0, Qt::AlignVCenter);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  QFont name = Tokens::Typography::body();
  name.setWeight(QFont::Medium);
  // Names and versions come from the package databases: plain text.
  texts->addWidget(new CardElidedLabel(update.name + " " + update.version, name, false, Qt::ElideRight));
  texts->addWidget(cardLabel(HistoryDates::abbreviatedDate(update.installedAt, core::LocalCalendar::current()),
                             Tokens::Typography::subheadline(), true));
  // The texts take the spare width, which pushes the change and the chevron to the right edge.
  line->addLayout(texts, 1);
  auto* end = cardLabel(trailing, cardDigitsFont(Tokens::Typography::subheadline()), tone == Tone::secondary);
  // A narrow page wraps the change onto two lines rather than widening the card.
  end->setWordWrap(true);
  end->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  if (tone != Tone::secondary) {
    auto palette = end->palette();
    palette.setColor(QPalette::WindowText,
                     tone == Tone::strain ? Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast())
                                          : Tokens::Colors::good(scheme, AccessibilitySettings::shared().contrast()));
    end->setPalette(palette);
  }
  // Comes after the tone's colour and replaces it, so a waiting row looks faint whatever tone it
  // was given.
  if (waiting) {
    auto palette = end->palette();
    QColor faint = Tokens::Colors::secondaryLabel(scheme);
    faint.setAlphaF(static_cast<float>(Tokens::Opacity::secondary));
    palette.setColor(QPalette::WindowText, faint);
    end->setPalette(palette);
  }
  line->addWidget(end, 0, Qt::AlignVCenter);
  auto* chevron = new RowSymbol("chevron.right", Tokens::Colors::secondaryLabel(scheme));
  // A system update has no history to open: its chevron keeps its place unseen.
  if (!update.app) {
    auto policy = chevron->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    chevron->setSizePolicy(policy);
    chevron->hide();
  }
  line->addWidget(chevron, 0, Qt::AlignVCenter);
  // Left empty for a system update; an empty action is what makes the row inert.
  std::function<void()> action;
  // The app is copied, since the update belongs to the model's list and may be gone by the time of
  // the click.
  if (update.app) action = [this, app = *update.app] { appHistory_.show(app); };
  // An inert row keeps no highlight margin: its content lines up with the others all the same.
  else
    line->setContentsMargins(ClickableRow::highlightOutsetX, ClickableRow::highlightOutsetY,
                             ClickableRow::highlightOutsetX, ClickableRow::highlightOutsetY);
  return new ClickableRow(content, true, std::move(action));
}

void AfterUpdatesCard::rebuild() {
  updatesEmpty(content_);
  rows_ = 0;
  auto* subtitle = cardLabel(uiText("Each update's week before beside the days after, from your history."),
                             Tokens::Typography::subheadline(), true);
  subtitle->setWordWrap(true);
  content_->addWidget(subtitle);
  // Before the model has loaded, the lists are empty too. Asking isLoaded first leaves only the
  // subtitle then, instead of claiming there were no updates.
  empty_ = model_.isLoaded() && model_.impacts().empty() && model_.waiting().empty();
  if (empty_) {
    auto* empty = cardLabel(uiText("No updates to compare in the last 30 days."), Tokens::Typography::body(), true);
    empty->setWordWrap(true);
    empty->setContentsMargins(0, 12, 0, 12);
    content_->addWidget(empty);
  }
  for (const auto& impact : model_.impacts()) {
    content_->addWidget(row(impact.update, changeText(impact), tone(impact), false));
    ++rows_;
  }
  // Waiting updates come after the compared ones and count in rows_ as well.
  for (const auto& update : model_.waiting()) {
    // Translator: After updates: too recent to compare yet
    content_->addWidget(row(update, uiText("Compared after two days of use"), Tone::secondary, true));
    ++rows_;
  }
}

void AfterUpdatesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
