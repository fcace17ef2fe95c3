/*
 * Fills a fixed-width window with one tab for each settings case and keeps the shown tab in step
 * with a stored preference. The tabs are built by a callback given to the released-while-hidden
 * holder, so the tab widget can be absent and its readers test for null first. A tab picked by the
 * user is written to the preference; a value written elsewhere comes back through the observer and
 * moves the tab without being stored again. Tab indexes and enum values are cast into each other,
 * so both must follow the order of allCases.
 */
#include "UI/Pages/Settings/SettingsView.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Preferences.h"
#include "UI/Foundation/CustomizeSettings.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Foundation/WheelGuard.h"
#include "UI/Pages/Settings/AlertSettingsPane.h"
#include "UI/Pages/Settings/GeneralSettings.h"
#include "UI/Pages/Settings/HelperSettings.h"
#include "UI/Pages/Settings/HistorySettings.h"
#include "UI/Pages/Settings/PrivacySettings.h"
#include "UI/Pages/Settings/ReleasedWhileHidden.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/MenuBar/MenuBarSettings.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

SettingsView::SettingsView(SettingsServices services, Customization& customization, ShortcutStore& shortcuts,
                           std::optional<std::string> toolPath, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      customization_(customization),
      shortcuts_(shortcuts),
      toolPath_(std::move(toolPath)),
      released_(new ReleasedWhileHidden([this](QWidget* owner) { return buildTabs(owner); })) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  // The panes scroll under the wheel, past the pickers and sliders in them.
  installWheelGuard();
  setFixedWidth(windowWidth);
  setMinimumHeight(shortestHeight);
  setMaximumHeight(tallestHeight);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(released_);
  // Writing the key elsewhere while the window is open switches the tab.
  subscription_ = services_.preferences.observe(std::string(PreferenceKey::settingsTab), [this](const std::string&) {
    // Widgets may be touched only on their own thread, so a change reported on another one is
    // queued to this widget's thread.
    if (QThread::currentThread() == thread())
      followStoredTab();
    else
      QMetaObject::invokeMethod(this, &SettingsView::followStoredTab, Qt::QueuedConnection);
  });
}

SettingsView::~SettingsView() = default;

void SettingsView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// A missing preference is read as an empty name, and a name that matches no case falls back to the
// general tab.
SettingsTab SettingsView::storedTab(const core::Preferences& preferences) {
  return core::fromString<SettingsTab>(preferences.text(PreferenceKey::settingsTab).value_or(""))
      .value_or(SettingsTab::general);
}

// Null when the holder has no content at the moment.
QTabWidget* SettingsView::tabs() const { return qobject_cast<QTabWidget*>(released_->content()); }

// The tab on screen wins; the stored one answers only while no tabs exist.
SettingsTab SettingsView::currentTab() const {
  if (auto* shown = tabs(); shown && shown->currentIndex() >= 0)
    return core::allCases<SettingsTab>()[static_cast<std::size_t>(shown->currentIndex())];
  return storedTab(services_.preferences);
}

QWidget* SettingsView::buildTabs(QWidget* parent) {
  auto* tabs = new QTabWidget(parent);
  tabs->setObjectName(QStringLiteral("settingsPanes"));
  tabs->setDocumentMode(true);
  // Seven titles fill the fixed width; with their symbols beside them they
  // would not fit the desktop's tab style, so the symbols are left out.
  tabs->tabBar()->setUsesScrollButtons(false);
  tabs->tabBar()->setExpanding(true);
  tabs->setElideMode(Qt::ElideNone);
  for (const auto tab : core::allCases<SettingsTab>())
    tabs->addTab(buildPane(tab, tabs), QString::fromStdString(SettingsTabs::title(tab)));
  // Adding the first tab and selecting the stored one both change the index. The handler is
  // connected only afterwards, so neither change is written to the preference.
  tabs->setCurrentIndex(static_cast<int>(storedTab(services_.preferences)));
  // Only the user's choice is stored: an unknown stored name stays as it is
  // until a tab is picked.
  connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
    // Qt reports -1 when no tab is current, and that has no enum case to store.
    if (index < 0) return;
    const auto tab = core::allCases<SettingsTab>()[static_cast<std::size_t>(index)];
    (void)services_.preferences.setText(PreferenceKey::settingsTab, core::toString(tab));
  });
  return tabs;
}

QWidget* SettingsView::buildPane(SettingsTab tab, QWidget* parent) {
  auto& preferences = services_.preferences;
  switch (tab) {
    case SettingsTab::general:
      return new GeneralSettings(services_.controls(), services_.metrics, preferences, shortcuts_, toolPath_, parent);
    case SettingsTab::customize:
      return new CustomizeSettings(customization_, parent);
    case SettingsTab::menuBar:
      return new MenuBarSettingsPane(services_.metrics, preferences, desktopColorScheme(), parent);
    case SettingsTab::alerts:
      return new AlertSettingsPane(services_, core::LocalCalendar::current(), {}, parent);
    case SettingsTab::history:
      return new HistorySettings(services_, parent);
    case SettingsTab::helper:
      return new HelperSettings(services_.controls(), services_.pages.runner(), parent);
    case SettingsTab::privacy:
      return new PrivacySettings(services_.controls(), preferences, services_.pages.runner(), parent);
  }
  // Reached only by a value outside the named cases; an empty pane still takes its place, so later
  // tab indexes stay aligned with the enum.
  return new QWidget(parent);
}

void SettingsView::followStoredTab() {
  auto* shown = tabs();
  if (!shown) return;
  const int index = static_cast<int>(storedTab(services_.preferences));
  if (shown->currentIndex() == index) return;
  // Without the blocker this switch would count as a user's choice and overwrite an unknown stored
  // name with the fallback. The inner tab bar still signals, so the page itself changes.
  const QSignalBlocker quiet(*shown);
  shown->setCurrentIndex(index);
}

}  // namespace ombrelith::ui
