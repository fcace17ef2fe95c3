#include "UI/Pages/Alerts/AlertsView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Preferences.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Alerts/AlertsParts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Alerts/RulePresentation.h"
#include "UI/Shared/Alerts/SymbolBadge.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Foundation/PageParts.h"

namespace ombrelith::ui {

namespace AlertsPage {

std::vector<Day> alertsByDay(const std::vector<core::Alert>& alerts, const core::LocalCalendar& calendar) {
  std::vector<Day> days;
  for (const auto& alert : alerts) {
    const auto start = calendar.startOfDay(alert.firedAt);
    auto found = std::find_if(days.begin(), days.end(), [&](const Day& d) { return d.day == start; });
    if (found == days.end()) {
      days.push_back({start, {}});
      found = days.end() - 1;
    }
    found->alerts.push_back(alert);
  }
  std::stable_sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.day > b.day; });
  for (auto& day : days)
    std::stable_sort(day.alerts.begin(), day.alerts.end(),
                     [](const core::Alert& a, const core::Alert& b) { return a.firedAt > b.firedAt; });
  return days;
}

std::string dayTitle(core::Date day, core::Date now, const core::LocalCalendar& calendar) {
  const auto today = calendar.startOfDay(now);
  const auto start = calendar.startOfDay(day);
  if (start == today) return uiText("Today");
  if (start == calendar.startOfDay(calendar.addingDays(today, -1))) return uiText("Yesterday");
  return HistoryDates::skeleton(start, calendar, u"EEEEMMMMd");
}

std::string timeText(core::Date at, const core::LocalCalendar& calendar) {
  return HistoryDates::skeleton(at, calendar, u"jmm");
}

core::AlertSettings switched(const core::AlertSettings& settings, core::AlertRule rule, bool enabled) {
  auto out = settings;
  auto current = settings.settings(rule);
  current.isEnabled = enabled;
  out.rules[rule] = current;
  return out;
}

}  // namespace AlertsPage

// ---- the page -----------------------------------------------------------------

AlertsView::AlertsView(AlertsPageServices services, QWidget* parent)
    : AlertsView(std::move(services), Options{}, parent) {}

AlertsView::AlertsView(AlertsPageServices services, Options options, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), options_(std::move(options)) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 12, 0, 0);
  outer->setSpacing(8);

  // The tab picker, centred above the content.
  auto* picker = new QHBoxLayout;
  picker->setSpacing(0);
  picker->addStretch();
  tabs_ = new QButtonGroup(this);
  tabs_->setExclusive(true);
  const std::pair<AlertsTab, std::string> tabTitles[] = {{AlertsTab::recent, uiText("Recent")},
                                                         {AlertsTab::rules, uiText("Rules")}};
  for (const auto& [tab, text] : tabTitles) {
    auto* button = new QPushButton(QString::fromStdString(text), this);
    button->setCheckable(true);
    button->setChecked(services_.navigation.alertsTab() == tab);
    tabs_->addButton(button, static_cast<int>(tab));
    picker->addWidget(button);
  }
  picker->addStretch();
  outer->addLayout(picker);
  connect(tabs_, &QButtonGroup::idClicked, this, [this](int id) {
    const auto tab = static_cast<AlertsTab>(id);
    if (services_.navigation.alertsTab() != tab) services_.navigation.setAlertsTab(tab);
  });

  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll_, 1);

  auto& navigation = services_.navigation;
  connect(&navigation, &AppNavigation::alertsTabChanged, this, [this] {
    if (auto* button = tabs_->button(static_cast<int>(services_.navigation.alertsTab()))) button->setChecked(true);
    scheduleRebuild();
  });
  services_.watchRecentAlerts(*this, [this] { scheduleRebuild(); });
  services_.watchAlertSettings(*this, [this] { scheduleRebuild(); });
  services_.watchNotificationPermission(*this, [this] { scheduleRebuild(); });
  // New history (or new stores) reloads the list; fired alerts arrive at
  // the front of it without a reload.
  services_.watchHistoryGeneration(*this, [this] { services_.reloadRecentAlerts(); });
  // Coming back to the app after changing the desktop's settings updates the
  // notice without reopening the page.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive) services_.refreshNotificationPermission();
  });
  rebuild();
}

AlertsView::~AlertsView() = default;

void AlertsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  services_.reloadRecentAlerts();
  services_.refreshNotificationPermission();
}

void AlertsView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The page always reopens on Recent unless a caller chose a tab just
  // before opening it.
  if (services_.navigation.alertsTab() != AlertsTab::recent) services_.navigation.setAlertsTab(AlertsTab::recent);
}

void AlertsView::scheduleRebuild() {
  if (rebuildPending_) return;
  rebuildPending_ = true;
  QMetaObject::invokeMethod(this, &AlertsView::rebuild, Qt::QueuedConnection);
}

void AlertsView::rebuild() {
  rebuildPending_ = false;
  sectionTitles_.clear();
  showsEmptyState_ = false;
  showsNotice_ = false;
  auto* content = new QWidget;
  content->setPalette(palette());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 12, 24, 24);
  column->setSpacing(12);
  const bool recent = services_.navigation.alertsTab() == AlertsTab::recent;
  if (recent && services_.recentAlerts().empty()) {
    buildEmptyState(*column);
  } else {
    if (services_.notificationPermission() != core::NotificationPermission::allowed) {
      auto* card = new AlertsCard(content);
      card->column().addWidget(new NotificationsOffNotice(options_.notificationsPanel(), card));
      column->addWidget(card);
      showsNotice_ = true;
    }
    if (recent)
      buildRecent(*column);
    else
      buildRules(*column);
    column->addStretch();
  }
  // A rule changed in Settings rebuilds the page behind it: the reader stays
  // where they were, on a tab they did not leave.
  if (builtRecent_ == recent)
    replaceKeepingPlace(*scroll_, content);
  else
    scroll_->setWidget(content);
  builtRecent_ = recent;
}

void AlertsView::buildEmptyState(QVBoxLayout& column) {
  column.setContentsMargins(24, 24, 24, 24);
  column.setSpacing(16);
  column.addStretch();
  if (services_.notificationPermission() != core::NotificationPermission::allowed) {
    auto* card = new AlertsCard;
    card->setMaximumWidth(AlertsPage::noticeMaxWidth);
    card->column().addWidget(new NotificationsOffNotice(options_.notificationsPanel(), card));
    // Centred between stretches, so its wrapped lines get their height.
    auto* centred = new QHBoxLayout;
    centred->addStretch();
    centred->addWidget(card, 1);
    centred->addStretch();
    column.addLayout(centred);
    showsNotice_ = true;
  }
  auto* empty =
      new EmptyState("bell.fill", Tokens::Colors::system(SystemColor::red, desktopColorScheme()),
                     uiText("Nothing has misbehaved yet."),
                     uiText("When an app or your computer goes past one of your rules, it shows here, by day."));
  auto* show = new QPushButton(QString::fromStdString(uiText("Show the Rules")));
  connect(show, &QPushButton::clicked, this, [this] {
    if (services_.navigation.alertsTab() != AlertsTab::rules) services_.navigation.setAlertsTab(AlertsTab::rules);
  });
  empty->addAction(show);
  column.addWidget(empty);
  column.addStretch();
  showsEmptyState_ = true;
}

void AlertsView::buildRecent(QVBoxLayout& column) {
  const auto now = options_.now();
  for (const auto& day : AlertsPage::alertsByDay(services_.recentAlerts(), options_.calendar)) {
    const auto heading = AlertsPage::dayTitle(day.day, now, options_.calendar);
    sectionTitles_.push_back(heading);
    column.addWidget(new SectionHeading(heading));
    auto* card = new AlertsCard;
    for (const auto& alert : day.alerts) {
      auto open = [this, rule = alert.rule, appID = alert.app.id] {
        services_.navigation.open(rule, appID.empty() ? std::nullopt : std::optional<std::string>(appID));
      };
      card->addRow(new AlertRowContent(ruleBadge(alert.rule, 28), alert.title, alert.body,
                                       AlertsPage::timeText(alert.firedAt, options_.calendar)),
                   std::move(open), uiText("Shows where it happened"));
    }
    column.addWidget(card);
  }
}

void AlertsView::buildRules(QVBoxLayout& column) {
  const auto& settings = services_.alertSettings();
  for (auto group : allAlertRuleGroups) {
    sectionTitles_.push_back(title(group));
    column.addWidget(new SectionHeading(title(group)));
    auto* card = new AlertsCard;
    for (auto rule : rules(group)) {
      const auto current = settings.settings(rule);
      auto* row = new QWidget;
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 4, 0, 4);
      line->setSpacing(12);
      line->addWidget(ruleBadge(rule, 28), 0, Qt::AlignVCenter);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      auto* name = cardLabel(core::title(rule), Tokens::Typography::body(), false);
      name->setWordWrap(true);
      texts->addWidget(name);
      auto* summary = cardLabel(ruleSummary(rule, current), Tokens::Typography::subheadline(), true);
      summary->setWordWrap(true);
      texts->addWidget(summary);
      line->addLayout(texts, 1);
      auto* toggle = new QCheckBox(row);
      toggle->setChecked(current.isEnabled);
      toggle->setAccessibleName(QString::fromStdString(core::title(rule)));
      toggle->setObjectName(QString::fromStdString(std::string(core::toString(rule))));
      connect(toggle, &QCheckBox::toggled, this, [this, rule](bool on) {
        services_.setAlertSettings(AlertsPage::switched(services_.alertSettings(), rule, on));
      });
      line->addWidget(toggle, 0, Qt::AlignVCenter);
      card->addRow(row, {}, {});
    }
    column.addWidget(card);
  }
  auto* card = new AlertsCard;
  auto* settingsButton = new QPushButton(QString::fromStdString(uiText("Thresholds, quiet hours, and muted apps…")));
  connect(settingsButton, &QPushButton::clicked, this, [this] {
    services_.preferences.setText("settingsTab", "alerts");
    services_.navigation.requestSettings();
  });
  card->column().addWidget(settingsButton, 0, Qt::AlignLeft);
  column.addWidget(card);
}

}  // namespace ombrelith::ui
