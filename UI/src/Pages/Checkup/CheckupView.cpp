#include "UI/Pages/Checkup/CheckupView.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "Core/Foundation/Paths.h"
#include "Core/Foundation/Preferences.h"
#include "Core/Rules/Checkup.h"
#include "Foundation/Texts.h"
#include "Platform/ContinuousTimer.h"
#include "Shared/Alerts/AlertsParts.h"
#include "UI/Shared/Alerts/DesktopPanels.h"
#include "UI/Shared/Alerts/SymbolBadge.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"

namespace ombrelith::ui {

using Area = core::CheckupItem::Area;

namespace CheckupPage {

std::string_view symbol(Area area) {
  switch (area) {
    case Area::disk:
      return "internaldrive";
    case Area::battery:
      return "battery.25percent";
    case Area::sleep:
      return "moon.zzz";
    case Area::crashes:
      return "exclamationmark.triangle";
    case Area::startup:
      return "power";
    case Area::memory:
      return "memorychip";
    case Area::accessories:
      return "airpodspro";
    case Area::heat:
      return "thermometer.high";
    case Area::projects:
      return "hammer";
    case Area::notifications:
      return "bell.slash";
    case Area::messages:
      return "message";
    case Area::backups:
      return "iphone.gen3";
    case Area::trash:
      return "trash";
    case Area::updates:
      return "arrow.down.app";
    case Area::login:
      return "power";
    case Area::unusedApps:
      return "moon.zzz";
    case Area::unusual:
      return "sparkle.magnifyingglass";
    case Area::afterUpdates:
      return "arrow.triangle.2.circlepath";
    case Area::builds:
      return "hammer";
    case Area::flagged:
      return "flag";
    case Area::launches:
      return "timer";
    case Area::timeMachine:
      return "clock.arrow.trianglehead.counterclockwise.rotate.90";
    case Area::software:
      return "shippingbox";
    case Area::security:
      return "lock.shield";
  }
  return "checkmark.seal";
}

QColor tint(Area area, ColorScheme scheme) {
  using Tokens::Colors::system;
  switch (area) {
    case Area::disk:
    case Area::flagged:
      return ui::tint(SidebarItem::disk, scheme);
    case Area::battery:
    case Area::accessories:
    case Area::timeMachine:
      return ui::tint(SidebarItem::battery, scheme);
    case Area::sleep:
    case Area::unusedApps:
      return system(SystemColor::indigo, scheme);
    case Area::crashes:
    case Area::heat:
    case Area::notifications:
    case Area::software:
      return system(SystemColor::red, scheme);
    case Area::startup:
    case Area::login:
      return ui::tint(SidebarItem::startup, scheme);
    case Area::memory:
      return ui::tint(SidebarItem::memory, scheme);
    case Area::projects:
    case Area::builds:
      return ui::tint(SidebarItem::projects, scheme);
    case Area::messages:
    case Area::backups:
    case Area::trash:
      return ui::tint(SidebarItem::storage, scheme);
    case Area::updates:
    case Area::afterUpdates:
      return system(SystemColor::blue, scheme);
    case Area::unusual:
      return system(SystemColor::pink, scheme);
    case Area::launches:
      return ui::tint(SidebarItem::network, scheme);
    case Area::security:
      return ui::tint(SidebarItem::security, scheme);
  }
  return system(SystemColor::gray, scheme);
}

std::string sectionTitle(bool attention) { return attention ? uiText("Worth doing soon") : uiText("Worth knowing"); }

Openers desktopOpeners() {
  Openers openers;
  openers.trash = [] {
    // File managers that follow GIO open "trash:///"; others get the folder.
    if (!QDesktopServices::openUrl(QUrl(QStringLiteral("trash:///")))) {
      const auto folder = core::homeDirectory() / ".local" / "share" / "Trash" / "files";
      QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())));
    }
  };
  openers.updates = [] {
    if (const auto panel = updatesPanel()) openPanel(*panel);
  };
  return openers;
}

void open(const CheckupPageServices& services, Area area, const Openers& openers) {
  auto& navigation = services.page.navigation();
  const auto page = [&navigation](SidebarItem item) { navigation.open(item); };
  switch (area) {
    case Area::disk:
      return page(SidebarItem::storage);
    case Area::battery:
      return page(SidebarItem::battery);
    case Area::sleep:
      return navigation.showHistory(HistorySection::sleep);
    case Area::crashes:
      return navigation.showHistory(HistorySection::crashes);
    case Area::startup:
      return page(SidebarItem::startup);
    case Area::memory:
      return page(SidebarItem::memory);
    case Area::accessories:
      return navigation.showHistory(HistorySection::accessories);
    case Area::heat:
      return page(SidebarItem::cpu);
    case Area::projects:
      return page(SidebarItem::projects);
    case Area::notifications:
      return page(SidebarItem::alerts);
    case Area::messages:
      return navigation.showStorageCleanup(StorageCleanupTarget::messages);
    case Area::backups:
      return navigation.showStorageCleanup(StorageCleanupTarget::backups);
    case Area::trash:
      if (openers.trash) openers.trash();
      return;
    case Area::updates:
      if (openers.updates) openers.updates();
      return;
    case Area::login:
      services.preferences.setText("settingsTab", "general");
      navigation.requestSettings();
      return;
    case Area::unusedApps:
      return services.openUnusedApps();
    case Area::unusual:
      return page(SidebarItem::overview);
    case Area::afterUpdates:
      return navigation.showHistory(HistorySection::updates);
    case Area::builds:
      return navigation.showHistory(HistorySection::builds);
    case Area::flagged:
      return navigation.showHistory(HistorySection::flagged);
    case Area::launches:
      return navigation.showHistory(HistorySection::launches);
    case Area::timeMachine:
      return;  // no backup settings on this system
    case Area::software:
      // The outdated-software sheet, over the main window.
      navigation.requestMainWindow();
      return services.software().present();
    case Area::security:
      return page(SidebarItem::security);
  }
}

}  // namespace CheckupPage

CheckupView::CheckupView(CheckupPageServices services, QWidget* parent)
    : CheckupView(std::move(services), Options{}, parent) {}

CheckupView::CheckupView(CheckupPageServices services, Options options, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), options_(std::move(options)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll_);
  // New history: a new loop with an immediate look.
  connect(&services_.page, &PageServices::historyGenerationChanged, this, [this] {
    if (isVisible()) lookAgain();
  });
  rebuild();
}

CheckupView::~CheckupView() = default;

void CheckupView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  lookAgain();
}

void CheckupView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  ++loop_;  // the loop stops with the page
}

void CheckupView::lookAgain() {
  if (!options_.gathers) return;
  const auto loop = ++loop_;
  QPointer<CheckupView> self(this);
  CheckupGathering::gather(services_, options_.gathering, [self, loop](core::CheckupInputs inputs) {
    if (!self) return;
    // A loop that was replaced still writes its list; the new one replaces it.
    self->showItems(core::Checkup::items(inputs, self->options_.gathering.calendar));
    if (loop == self->loop_) self->scheduleNext(loop);
  });
}

void CheckupView::scheduleNext(std::uint64_t loop) {
  QPointer<CheckupView> self(this);
  // Counted on the continuous clock, so a machine asleep past the five
  // minutes looks again as it wakes.
  platform::ContinuousTimer::shared().after(
      std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(CheckupPage::lookAgainSeconds)),
      [self, loop] {
        QMetaObject::invokeMethod(
            qApp,
            [self, loop] {
              if (self && loop == self->loop_ && self->isVisible()) self->lookAgain();
            },
            Qt::QueuedConnection);
      });
}

void CheckupView::showItems(std::vector<core::CheckupItem> items) {
  items_ = std::move(items);
  rebuild();
  emit itemsChanged();
}

void CheckupView::rebuild() {
  sectionTitles_.clear();
  auto* content = new QWidget;
  content->setPalette(palette());
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 20, 24, 24);
  column->setSpacing(12);
  const auto scheme = desktopColorScheme();
  if (!items_) {
    column->addStretch();
    auto* busy = new QProgressBar(content);
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumWidth(160);
    column->addWidget(busy, 0, Qt::AlignHCenter);
    column->addStretch();
  } else if (items_->empty()) {
    column->addStretch();
    column->addWidget(new EmptyState("checkmark.seal", tint(SidebarItem::checkup, scheme),
                                     uiText("Everything looks good"),
                                     uiText("Nothing needs your attention. Checkup looks again every few minutes.")));
    column->addStretch();
  } else {
    for (const bool attention : {true, false}) {
      std::vector<const core::CheckupItem*> section;
      for (const auto& item : *items_)
        if ((item.severity == core::CheckupItem::Severity::attention) == attention) section.push_back(&item);
      if (section.empty()) continue;
      const auto heading = CheckupPage::sectionTitle(attention);
      sectionTitles_.push_back(heading);
      column->addWidget(new SectionHeading(heading));
      auto* card = new AlertsCard;
      for (const auto* item : section) {
        auto* badge =
            new SymbolBadge(std::string(CheckupPage::symbol(item->area)), CheckupPage::tint(item->area, scheme), 28);
        auto open = [this, area = item->area] { CheckupPage::open(services_, area, options_.openers); };
        card->addRow(new AlertRowContent(badge, item->title, item->detail, {}, false), std::move(open),
                     uiText("Shows where to deal with it"));
      }
      column->addWidget(card);
    }
    column->addStretch();
  }
  scroll_->setWidget(content);
}

}  // namespace ombrelith::ui
