/*
 * Puts an alert rule and its settings into one sentence, and provides the notice shown when
 * notifications are off. The threshold is worded by the rule's own picker if it has one, so the
 * sentence and the picker's choices read alike; the window is worded as a duration. Each rule then
 * picks its sentence, and some use neither figure.
 */
#include "UI/Pages/Settings/RuleSummary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <chrono>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Settings/SettingsParts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Settings/SettingsAlertThresholds.h"

namespace ombrelith::ui {

namespace {

// For highCPU a threshold of 80 goes through the percent form of its picker. Rules without a
// picker get the plain number without decimals.
std::string summaryFigure(core::AlertRule rule, double value, std::string_view locale) {
  if (auto picker = thresholdPicker(rule)) return picker->choiceLabel(value, locale);
  return core::Formatters::number(value, 0, locale);
}

}  // namespace

// The arguments fill the %@ marks from left to right, so a sentence with two marks needs the
// figure first and the window second. The locale is passed on for the figure only.
std::string ruleSummary(core::AlertRule rule, const core::RuleSettings& settings, std::string_view locale) {
  using core::AlertRule;
  const auto figure = summaryFigure(rule, settings.threshold, locale);
  const auto window = core::Formatters::duration(settings.window);
  // There is no default case, so a compiler can warn when a new rule has no sentence. The empty
  // return at the end covers values outside the enum.
  switch (rule) {
    case AlertRule::highCPU:
      return uiText("An app at or above %@ CPU on average for %@.", figure, window);
    case AlertRule::growingMemory:
      return uiText("An app's memory grows by %@ within %@.", figure, window);
    case AlertRule::heavyDisk:
      return uiText("An app writes more than %@ on average for %@.", figure, window);
    case AlertRule::heavyNetwork:
      return uiText("An app moves more than %@ on average for %@.", figure, window);
    case AlertRule::accessoryBatteryLow:
      return uiText("An accessory's battery at or below %@.", figure);
    // The threshold counts days, which the picker words in weeks and days: 14 reads as two weeks.
    case AlertRule::diskFilling:
      return uiText("The startup disk full within %@ at the current rate.", figure);
    case AlertRule::diskLow:
      return uiText("Less than %@ free on the startup disk.", figure);
    case AlertRule::appCrashing:
      return uiText("An app crashing %@ times in a day.", figure);
    case AlertRule::notSleeping:
      return uiText("The computer kept awake all night.");
    // The 10 minutes are part of the text and don't follow settings.window; only the figure, in
    // minutes, can change.
    case AlertRule::overheating:
      return uiText("The computer slowed down by heat for %@ of the last 10 minutes.", figure);
    // This rule has no picker, so the figure would be a bare number. Its threshold counts seconds
    // and is worded as a duration here: 120 reads as two minutes, and fractions are dropped.
    case AlertRule::connectionLost:
      return uiText("The internet connection lost for %@.",
                    core::Formatters::duration(std::chrono::seconds(static_cast<std::int64_t>(settings.threshold))));
    case AlertRule::hotspotData:
      return uiText("More than %@ used on a hotspot in 10 minutes.", figure);
    case AlertRule::runawayProcess:
      return uiText("A dev process at a full core for %@.", figure);
    case AlertRule::outOfTheOrdinary:
      return uiText("An app using %@ its usual day.", figure);
    case AlertRule::agentLongSession:
      return uiText("A coding agent session running longer than %@.", figure);
    case AlertRule::agentMemory:
      return uiText("A coding agent's processes holding at least %@.", figure);
    case AlertRule::newStartupItem:
      return uiText("A new item that starts with the computer.");
    case AlertRule::dataBudget:
      return uiText("%@ of the data budget used.", figure);
    case AlertRule::vulnerableSoftware:
      return uiText("Installed software with known vulnerabilities.");
  }
  return {};
}

// The notice doesn't check the permission itself; its owner decides when to show it. The texts
// take the spare width, so the second line can wrap beside the bell.
NotificationsOffNotice::NotificationsOffNotice(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* bell = new QLabel;
  bell->setPixmap(Symbols::icon("bell.slash").pixmap(28, 28));
  row->addWidget(bell, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(cardLabel(uiText("Notifications are off for Ombrelith"), Tokens::Typography::headline(), false));
  auto* line = cardLabel(uiText("Alerts still show in the Alerts tab, but no notifications appear."),
                         settingsRowFont(), true);
  line->setWordWrap(true);
  texts->addWidget(line);
  row->addLayout(texts, 1);
}

}  // namespace ombrelith::ui
