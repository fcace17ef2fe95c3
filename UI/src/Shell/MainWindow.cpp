/*
 * Puts together the main window: the sidebar, the page area, the toolbar, the toast and the sheets
 * opened over them. The navigation object holds the chosen page; a click in the sidebar writes to
 * it, and its change signal selects the row and swaps the page. Sheets follow the same pattern,
 * with a model's presented flag leading to a method that opens a sheet unless one is up. The
 * window also reports to the live metrics whether it is visible. Sidebar rows keep their facts as
 * item data, which the delegate reads while painting.
 */
#include "UI/Shell/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWindow>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/WheelGuard.h"
#include "UI/Shared/Apps/AppHistorySheet.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Checkup/SlowdownSheet.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/Checkup/UnusedAppsSheet.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/CompareModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shared/Security/OutdatedSoftwareModel.h"
#include "UI/Shared/Security/OutdatedSoftwareSheet.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/DemoTourOverlay.h"
#include "UI/Shell/LiveSubtitle.h"
#include "UI/Shell/MainToolbar.h"
#include "UI/Shell/PageFactoryCheckup.h"
#include "UI/Shell/PageFactoryNextMac.h"
#include "UI/Shell/PageFactoryReports.h"
#include "UI/Shell/PageFactoryYourDay.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/WhatsNewSheet.h"
#include "UI/Shell/WindowOcclusionReader.h"

namespace ombrelith::ui {

namespace {

constexpr int sidebarItemRole = Qt::UserRole + 1;  // the row's SidebarItem, absent on headers
// The count for the row's badge; zero, or no value at all, draws none.
constexpr int sidebarBadgeRole = Qt::UserRole + 2;
constexpr int sidebarBatteryRole = Qt::UserRole + 3;  // whether the machine has a battery

QString windowText(std::string_view english) { return QString::fromStdString(uiText(english)); }

// Draws a sidebar row: the page's symbol in its colour, the title, and a
// count badge at the trailing edge when there is one.
class SidebarRowDelegate : public QStyledItemDelegate {
 public:
  // The window is kept for its scheme, which is read at each paint, so a change of scheme needs no
  // more than a repaint.
  SidebarRowDelegate(const MainWindow& window, QObject* parent) : QStyledItemDelegate(parent), window_(window) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto scheme = window_.scheme();
    const auto data = index.data(sidebarItemRole);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect).adjusted(Tokens::Spacing::xs, 1, -Tokens::Spacing::xs, -1);
    // A row without an item is a section header: small text at the lower edge, with no symbol,
    // badge or selection.
    if (!data.isValid()) {
      painter->setFont(Tokens::Typography::caption2());
      painter->setPen(Tokens::Colors::secondaryLabel(scheme));
      painter->drawText(row.adjusted(Tokens::Spacing::s, 0, 0, -2), Qt::AlignLeft | Qt::AlignBottom,
                        index.data(Qt::DisplayRole).toString());
      painter->restore();
      return;
    }
    const auto item = static_cast<SidebarItem>(data.toInt());
    if (option.state & QStyle::State_Selected) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(Tokens::Surfaces::selection(scheme, AccessibilitySettings::shared().contrast()));
      painter->drawRoundedRect(row, Tokens::Radius::row, Tokens::Radius::row);
    }
    const double icon = Tokens::IconSize::small;
    const QRectF iconRect(row.left() + Tokens::Spacing::s, row.center().y() - icon / 2, icon, icon);
    Symbols::paint(*painter, symbol(item, index.data(sidebarBatteryRole).toBool()), iconRect, tint(item, scheme));
    // The offset is a distance from the row's left edge, not a position. With the row at 4, the
    // symbol ending at 28 and a gap of 8, it is 28 - 4 + 8 = 32, so the title starts at 36, which
    // is 8 past the symbol.
    QRectF text = row.adjusted(iconRect.right() - row.left() + Tokens::Spacing::s, 0, -Tokens::Spacing::s, 0);
    const auto badge = index.data(sidebarBadgeRole).toLongLong();
    if (badge > 0) {
      const QString count = QString::number(badge);
      painter->setFont(Tokens::Typography::caption2());
      // The minimum keeps the pill wider than its height of 16 for a single digit: a digit 7 wide
      // gives 17 and is raised to 18, while two digits give 24.
      const double width = std::max<double>(painter->fontMetrics().horizontalAdvance(count) + 10, 18);
      const QRectF pill(text.right() - width, row.center().y() - 8, width, 16);
      painter->setPen(Qt::NoPen);
      painter->setBrush(Tokens::Colors::quaternaryFill(scheme));
      painter->drawPath(Tokens::Shapes::capsule(pill));
      painter->setPen(Tokens::Colors::secondaryLabel(scheme));
      painter->drawText(pill, Qt::AlignCenter, count);
      // The title gives up the pill's room, so a long one is elided before the count instead of
      // running under it.
      text.setRight(pill.left() - Tokens::Spacing::xs);
    }
    painter->setFont(Tokens::Typography::body());
    painter->setPen(Tokens::Colors::label(scheme));
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        static_cast<int>(text.width())));
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return QSize(static_cast<int>(Tokens::Layout::sidebarIdealWidth), index.data(sidebarItemRole).isValid() ? 28 : 26);
  }

 private:
  const MainWindow& window_;
};

}  // namespace

// ---- rules ------------------------------------------------------------------------

std::vector<SidebarGroup> sidebarGroups(bool perAppVolume) {
  // Sections and their items come out in the order allCases lists them, which is the order of the
  // rows on screen.
  std::vector<SidebarGroup> out;
  for (auto group : core::allCases<SidebarSection>()) {
    SidebarGroup entry{group, {}};
    for (auto item : core::allCases<SidebarItem>()) {
      if (section(item) != group) continue;
      // The volume page is listed while per-app volume is on. Its section is returned even if this
      // leaves it without items.
      if (item == SidebarItem::volume && !perAppVolume) continue;
      entry.items.push_back(item);
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// Counts by calendar day, not by the last 24 hours: at 00:10 an alert from 23:50 no longer counts.
// Two times fall on the same day when the calendar gives them the same start of day.
std::int64_t alertsToday(const std::vector<core::Alert>& alerts, core::Date now, const core::LocalCalendar& calendar) {
  const auto today = calendar.startOfDay(now);
  std::int64_t count = 0;
  for (const auto& alert : alerts)
    if (calendar.startOfDay(alert.firedAt) == today) ++count;
  return count;
}

// Comes back without a parent, so the caller has to give it one; showPage does so when it puts the
// page in place.
QWidget* placeholderPage(SidebarItem item, bool hasBattery) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->addStretch();
  auto* name = new QLabel(QString::fromStdString(title(item, hasBattery)), page);
  name->setTextFormat(Qt::PlainText);
  name->setFont(Tokens::Typography::title3Semibold());
  name->setAlignment(Qt::AlignCenter);
  auto* note = new QLabel(windowText("This page is on its way."), page);
  note->setAlignment(Qt::AlignCenter);
  note->setEnabled(false);
  layout->addWidget(name);
  layout->addWidget(note);
  layout->addStretch();
  page->setObjectName(QStringLiteral("placeholderPage"));
  return page;
}

// ---- the window -------------------------------------------------------------------

MainWindow::MainWindow(AppServices& services, core::Preferences& defaults, Options options, QWidget* parent)
    : QMainWindow(parent), services_(services), defaults_(defaults), options_(std::move(options)), state_(this) {
  setWindowTitle(QStringLiteral("Ombrelith"));
  // The pages scroll under the wheel, past the pickers and sliders on them.
  installWheelGuard();
  setMinimumSize(minimumWidth, minimumHeight);
  resize(Tokens::Layout::mainWindow.toSize());
  setUnifiedTitleAndToolBarOnMac(true);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setChildrenCollapsible(false);
  sidebar_ = new QListWidget(splitter);
  sidebar_->setObjectName(QStringLiteral("sidebar"));
  sidebar_->setMinimumWidth(static_cast<int>(Tokens::Layout::sidebarMinWidth));
  sidebar_->setFrameShape(QFrame::NoFrame);
  sidebar_->setItemDelegate(new SidebarRowDelegate(*this, sidebar_));
  sidebar_->setSelectionMode(QAbstractItemView::SingleSelection);
  sidebar_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  detailHost_ = new QWidget(splitter);
  detail_ = new QVBoxLayout(detailHost_);
  detail_->setContentsMargins(static_cast<int>(Tokens::Spacing::xl), static_cast<int>(Tokens::Spacing::l),
                              static_cast<int>(Tokens::Spacing::xl), 0);
  detail_->setSpacing(static_cast<int>(Tokens::Spacing::xs));
  title_ = new QLabel(detailHost_);
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(Tokens::Typography::title3Semibold());
  subtitle_ = new QLabel(detailHost_);
  subtitle_->setTextFormat(Qt::PlainText);
  subtitle_->setFont(Tokens::Typography::subheadline());
  detail_->addWidget(title_);
  detail_->addWidget(subtitle_);
  detail_->addSpacing(static_cast<int>(Tokens::Spacing::s));

  splitter->addWidget(sidebar_);
  splitter->addWidget(detailHost_);
  // Spare width goes to the page area, so the sidebar keeps its width as the window grows.
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({static_cast<int>(Tokens::Layout::sidebarIdealWidth), 900});
  if (options_.demoTour) {
    // The hooks move out of the options, and the optional is emptied so that nothing reads the
    // moved-from value later.
    auto hooks = std::move(*options_.demoTour);
    options_.demoTour.reset();
    if (!hooks.diagnosis)
      hooks.diagnosis = [this](bool open) {
        auto& slowdown = services_.models().slowdown();
        // Closing also drops a diagnosis still under way: its task is cancelled and forgotten
        // before the flag falls.
        if (!open && slowdown.task) {
          slowdown.task->cancel();
          slowdown.task.reset();
        }
        slowdown.setPresented(open);
      };
    // Over the whole content, its caption near the bottom edge. A splitter
    // takes every child widget as a pane, so the overlay lies over a plain
    // holder of the splitter.
    auto* content = new QWidget(this);
    auto* holder = new QVBoxLayout(content);
    holder->setContentsMargins(0, 0, 0, 0);
    holder->addWidget(splitter);
    setCentralWidget(content);
    demoTour_ = new DemoTourOverlay(content, services_.navigation(), defaults_, std::move(hooks));
  } else {
    setCentralWidget(splitter);
  }

  // One toast for every page, above the page area: a child of the window
  // itself, made after the central widget, so no page can cover it.
  toast_ = new QLabel(this);
  toast_->setObjectName(QStringLiteral("toast"));
  toast_->setTextFormat(Qt::PlainText);
  toast_->setAlignment(Qt::AlignCenter);
  toast_->hide();

  toolbar_ = new MainToolbar(services_, state_, {[this] { copyImage(); }, [this] { saveImage(); }}, this);
  addToolBar(Qt::TopToolBarArea, toolbar_);

  // Its reports of being visible or covered join those of the show, hide and close events in
  // report, which drops repeats.
  occlusion_ = new WindowOcclusionReader([this](bool visible) { report(visible); }, this);
  occlusion_->hide();

  // The callback already runs during this construction, so the subtitle label has to exist by now.
  liveSubtitle_ = new LiveSubtitle(
      services_.metrics(), options_.screenshotMode,
      [this](const std::string& text) {
        subtitle_->setText(QString::fromStdString(text));
        // A hidden label takes no room in the layout, so an empty subtitle leaves no gap under the
        // title.
        subtitle_->setVisible(!text.empty());
      },
      this);

  auto& navigation = services_.navigation();
  connect(sidebar_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* current) {
    // The flag is up while the window itself changes the rows, so changes it makes are not taken
    // for the user's choice.
    if (selecting_) return;
    // Clearing the selection is refused: one row always stays selected.
    if (!current || !current->data(sidebarItemRole).isValid()) {
      selectRow();
      return;
    }
    // Just the navigation is told here. The page is swapped by the handler of its signal below, so
    // a page chosen elsewhere takes the same path as a click.
    services_.navigation().setSelection(static_cast<SidebarItem>(current->data(sidebarItemRole).toInt()));
  });
  connect(&navigation, &AppNavigation::selectionChanged, this, [this] {
    selectRow();
    showPage();
  });
  connect(&navigation, &AppNavigation::highlightedAppIDChanged, this, [this] {
    // An app to highlight is not hidden by an old search.
    if (services_.navigation().highlightedAppID() && metricTab(services_.navigation().selection()))
      state_.setSearch({});
  });
  connect(&services_.metrics(), &LiveMetrics::hardwareChanged, this, [this] {
    // Titles and symbols can depend on whether there is a battery, so new hardware facts relabel
    // both the rows and the page on show.
    rebuildSidebar();
    if (pageItem_) title_->setText(pageTitle());
    setWindowTitle(pageTitle());
  });
  // Queued: the subtitle and the page take the snapshot first.
  connect(&services_.metrics(), &LiveMetrics::snapshotChanged, this, &MainWindow::noteLiveFigures,
          Qt::QueuedConnection);
  connect(&services_, &AppServices::recentAlertsChanged, this, [this] { rebuildSidebar(); });
  connect(&services_, &AppServices::toastChanged, this, &MainWindow::refreshToast);
  connect(&services_, &AppServices::whatsNewChanged, this, &MainWindow::presentSheets);
  connect(&services_.confirmedAction(), &ConfirmedAction::pendingChanged, this, &MainWindow::presentConfirmation);
  connect(&services_.models().slowdown(), &SlowdownModel::presentedChanged, this, &MainWindow::presentSlowdown);
  connect(&services_.models().unusedApps(), &UnusedAppsModel::presentedChanged, this, [this] {
    // No pointer is kept for this sheet: while one is still a child of the window, another request
    // opens nothing.
    if (!services_.models().unusedApps().isPresented() || findChild<UnusedAppsSheet*>()) return;
    auto* sheet = new UnusedAppsSheet(services_.confirmedAction(), services_.models().unusedApps(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
  });
  connect(&services_.models().software(), &OutdatedSoftwareModel::changed, this, [this] {
    // The signal tells of changes in general, not just of the flag, so this check also keeps later
    // changes from opening a second sheet.
    if (!services_.models().software().isPresented() || findChild<OutdatedSoftwareSheet*>()) return;
    auto* sheet = new OutdatedSoftwareSheet(services_.models().software(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
  });
  connect(&services_.models().nextMac(), &NextMacModel::presentedChanged, this, &MainWindow::presentNextMac);
  connect(&services_.models().appHistory(), &AppHistoryModel::presentedChanged, this, &MainWindow::presentAppHistory);
  // The comparison of two days shows over the window while the hub's model asks for it.
  const auto presentCompare = [this] { presentCompareSheet(services_, *this); };
  connect(&services_.models().compare(), &CompareModel::presentedChanged, this, presentCompare);
  rememberedPerAppVolume_ = perAppVolume();
  // The queued call moves the work to the window's own thread and out of the preference's
  // notification. The remembered value then filters out notices that changed nothing, which would
  // rebuild the sidebar for no reason.
  perAppVolumeWatch_ = defaults_.observe(std::string(PreferenceKey::perAppVolume), [this](const std::string&) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          if (perAppVolume() == rememberedPerAppVolume_) return;
          rememberedPerAppVolume_ = perAppVolume();
          rebuildSidebar();
        },
        Qt::QueuedConnection);
  });

  // From here on the parts made above are used: setScheme styles the toolbar and the toast, and
  // showPage refreshes both, so these calls must stay below their creation.
  setScheme(desktopColorScheme());
  rebuildSidebar();
  showPage();
  presentSheets();
  // A sheet asked for before this window was made shows with it.
  presentSlowdown();
  presentNextMac();
  presentAppHistory();
  presentCompare();
  // The rule for a highlighted app applies to one chosen before this window was listening as well.
  if (metricTab(navigation.selection()) && navigation.highlightedAppID()) state_.setSearch({});
}

MainWindow::~MainWindow() {
  // The children go after this body, while the window is no longer one:
  // nothing they report may reach it any more.
  occlusion_->setOnChange({});
  disconnect(sidebar_, nullptr, this, nullptr);
  perAppVolumeWatch_ = {};
  // Takes back a report of being visible. A window that was never shown, or was already reported
  // hidden, has nothing to take back.
  if (reported_.value_or(false)) services_.metrics().setVisible(false, LiveMetrics::Surface::mainWindow);
}

void MainWindow::setScheme(ColorScheme scheme) {
  // Stored before the rest, because the delegate asks the window for its scheme when the rows are
  // repainted at the end.
  scheme_ = scheme;
  setPalette(Tokens::Colors::palette(scheme));
  const auto background = Tokens::Colors::windowBackground(scheme);
  const auto sidebarBackground = Tokens::Colors::mix(background, Tokens::Colors::label(scheme), 0.04);
  sidebar_->setStyleSheet(QStringLiteral("QListWidget#sidebar { background: %1; border: none; outline: none; }")
                              .arg(sidebarBackground.name()));
  const auto secondary = Tokens::Colors::secondaryLabel(scheme);
  // Written as rgba because the secondary colour may be translucent, and its plain name would lose
  // the alpha.
  subtitle_->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                               .arg(secondary.red())
                               .arg(secondary.green())
                               .arg(secondary.blue())
                               .arg(secondary.alphaF()));
  toast_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 8px; padding: 8px 14px; }")
                            .arg(Tokens::Colors::cardBackground(scheme).name(), Tokens::Colors::label(scheme).name()));
  toolbar_->setScheme(scheme);
  if (demoTour_) demoTour_->setScheme(scheme);
  sidebar_->viewport()->update();
}

void MainWindow::refreshScheme() {
  setScheme(desktopColorScheme());
  // Without this, showPage would see the same item and keep the page built under the old scheme.
  pageItem_.reset();
  showPage();
}

// A preference that was never set counts as off.
bool MainWindow::perAppVolume() const { return defaults_.boolean(PreferenceKey::perAppVolume).value_or(false); }

bool MainWindow::hasBattery() const { return services_.metrics().hardware().hasBattery; }

// Reads the pages back from the rows, from top to bottom, and leaves out the headers.
std::vector<SidebarItem> MainWindow::sidebarItems() const {
  std::vector<SidebarItem> out;
  for (int row = 0; row < sidebar_->count(); ++row)
    if (auto data = sidebar_->item(row)->data(sidebarItemRole); data.isValid())
      out.push_back(static_cast<SidebarItem>(data.toInt()));
  return out;
}

// Gives 0 both for a row without a count and for an item that has no row.
std::int64_t MainWindow::badge(SidebarItem item) const {
  for (int row = 0; row < sidebar_->count(); ++row) {
    auto* entry = sidebar_->item(row);
    if (auto data = entry->data(sidebarItemRole); data.isValid() && static_cast<SidebarItem>(data.toInt()) == item)
      return entry->data(sidebarBadgeRole).toLongLong();
  }
  return 0;
}

void MainWindow::rebuildSidebar() {
  // Clearing and filling the list moves the current row. The flag keeps the handler from passing
  // those moves on to the navigation, which would change the page.
  selecting_ = true;
  sidebar_->clear();
  const bool battery = hasBattery();
  const auto alerts = alertsToday(services_.recentAlerts(), options_.now(), core::LocalCalendar::current());
  for (const auto& group : sidebarGroups(perAppVolume())) {
    // A section without a title adds its rows with no header above them.
    if (const auto& header = title(group.section)) {
      auto* row = new QListWidgetItem(QString::fromStdString(*header), sidebar_);
      // Without flags the header can be neither selected nor clicked. It gets no item role either,
      // which is how the other methods and the delegate tell it from a page.
      row->setFlags(Qt::NoItemFlags);
    }
    for (auto item : group.items) {
      auto* row = new QListWidgetItem(QString::fromStdString(title(item, battery)), sidebar_);
      row->setData(sidebarItemRole, static_cast<int>(item));
      // The alerts row is the one with a count; the others get 0 and so show no badge.
      row->setData(sidebarBadgeRole, static_cast<qlonglong>(item == SidebarItem::alerts ? alerts : 0));
      row->setData(sidebarBatteryRole, battery);
    }
  }
  selecting_ = false;
  // Called after the flag has dropped, since selectRow raises and drops it for itself.
  selectRow();
}

// Makes the sidebar follow the navigation, not the other way round. The flag is up throughout, so
// moving the current row here does not come back as a new selection.
void MainWindow::selectRow() {
  selecting_ = true;
  const auto selection = services_.navigation().selection();
  QListWidgetItem* found = nullptr;
  for (int row = 0; row < sidebar_->count(); ++row) {
    auto* entry = sidebar_->item(row);
    if (auto data = entry->data(sidebarItemRole); data.isValid() && static_cast<SidebarItem>(data.toInt()) == selection)
      found = entry;
  }
  // A hidden row (Sound with per-app volume off) leaves no row selected
  // while its page is still shown.
  sidebar_->setCurrentItem(found);
  // The current row and the selected row are separate in Qt, so the highlight is cleared as well.
  if (!found) sidebar_->clearSelection();
  selecting_ = false;
}

QString MainWindow::pageTitle() const {
  return QString::fromStdString(title(services_.navigation().selection(), hasBattery()));
}

QString MainWindow::subtitle() const { return subtitle_->text(); }

void MainWindow::showPage() {
  const auto item = services_.navigation().selection();
  // The titles are set before the early return below, so they are brought up to date even when the
  // page itself stays.
  title_->setText(pageTitle());
  setWindowTitle(pageTitle());
  // The page on show is kept as it is when its item is chosen again. An emptied pageItem_ equals
  // no item, so it forces a new page.
  if (pageItem_ == item && page_) return;
  if (page_) {
    // Off screen at once; deleted once the event that led here is done. It
    // stays the window's child until then, so a window closed first takes
    // it along: an orphan would outlive the hub its late answers call into.
    detail_->removeWidget(page_);
    page_->hide();
    page_->deleteLater();
    page_ = nullptr;
  }
  // No page builder, or one that returns null for this item, leads to the placeholder.
  QWidget* built = options_.pages ? options_.pages(item, services_, state_) : nullptr;
  page_ = built ? built : placeholderPage(item, hasBattery());
  page_->setParent(detailHost_);
  // The stretch gives the page the height left under the title and subtitle.
  detail_->addWidget(page_, 1);
  page_->show();
  pageItem_ = item;
  // The toolbar's items depend on the page, and the toast must be raised again above the new one.
  toolbar_->refresh();
  refreshToast();
}

WhatsNewSheet* MainWindow::whatsNewSheet() const { return qobject_cast<WhatsNewSheet*>(whatsNewSheet_.data()); }

void MainWindow::presentSheets() {
  // The hub may have replaced its notes model: follow the current one.
  auto& notes = services_.models().whatsNew();
  // This method runs again on each change of the notes. Without dropping the old connection first,
  // each run would add one, and a single change would then call it several times.
  disconnect(whatsNewWatch_);
  whatsNewWatch_ = connect(&notes, &WhatsNewModel::changed, this, &MainWindow::presentSheets);
  if (!notes.isPresented() || whatsNewSheet_) return;
  auto* sheet = new WhatsNewSheet(notes, {}, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // However the sheet goes, the flag that raised it falls.
  connect(sheet, &QDialog::finished, this, [this] { services_.models().whatsNew().setPresented(false); });
  whatsNewSheet_ = sheet;
  sheet->open();
}

SlowdownSheet* MainWindow::slowdownSheet() const { return qobject_cast<SlowdownSheet*>(slowdownSheet_.data()); }

AppHistorySheet* MainWindow::appHistorySheet() const { return qobject_cast<AppHistorySheet*>(appHistorySheet_.data()); }

// Opens the history sheet if the model asks for it and none is up. The sheet gets a function that
// gathers its sources when called, so they are read from the hub at that moment rather than when
// the sheet is made.
void MainWindow::presentAppHistory() {
  auto& model = services_.models().appHistory();
  if (!model.isPresented() || appHistorySheet_) return;
  // The function below captures the hub and not the window, so calling it does not depend on the
  // window.
  AppServices& hub = services_;
  AppHistorySheet::Loading loading{[&hub] {
                                     return AppHistoryModel::Sources{
                                         hub.history(),
                                         hub.sources().crashReports,
                                         hub.alertLog(),
                                         {},
                                         CrashFilter::lazy(hub.sources().installedVersions)};
                                   },
                                   hub.runner(),
                                   {}};
  auto* sheet = new AppHistorySheet(model, std::move(loading), this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // As with the slowdown sheet, the pointer is cleared on closing and does not wait for the
  // deletion, so a new request can open the next sheet at once.
  connect(sheet, &QDialog::finished, this, [this] { appHistorySheet_ = nullptr; });
  appHistorySheet_ = sheet;
  sheet->open();
}

NextMacSheet* MainWindow::nextMacSheet() const { return nextMacSheetOf(nextMacSheet_.data()); }

void MainWindow::presentSlowdown() {
  // The signal also comes when the flag falls, and the constructor calls this without knowing the
  // flag, so both cases must end here without effect.
  if (!services_.models().slowdown().isPresented() || slowdownSheet_) return;
  auto* sheet = new SlowdownSheet(slowdownSheetServices(services_), services_.models().slowdown(), true, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // Gone from here as it closes, though deleted later: asking again at once
  // opens a new one.
  connect(sheet, &QDialog::finished, this, [this] { slowdownSheet_ = nullptr; });
  slowdownSheet_ = sheet;
  sheet->open();
}

void MainWindow::presentNextMac() {
  if (!services_.models().nextMac().isPresented() || nextMacSheet_) return;
  auto* sheet = makeNextMacSheet(services_, this);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // Gone from here as it closes, though deleted later: asking again at once
  // opens a new one.
  connect(sheet, &QDialog::finished, this, [this] { nextMacSheet_ = nullptr; });
  nextMacSheet_ = sheet;
  sheet->open();
}

QMessageBox* MainWindow::confirmation() const { return qobject_cast<QMessageBox*>(confirmation_.data()); }

void MainWindow::presentConfirmation() {
  auto& flow = services_.confirmedAction();
  const auto& pending = flow.pending();
  // A question meant for another presenter is treated like none at all: this window shows no box
  // for it and closes the one it had.
  if (!pending || pending->presenter != ConfirmedAction::Presenter::window) {
    // Answered or replaced elsewhere: a box still up asks nothing any more.
    if (confirmation_) confirmation_->close();
    return;
  }
  // A new question replaces the box on screen, so two are not left stacked for the user to answer.
  if (confirmation_) confirmation_->close();
  confirmation_ = openConfirmationBox(flow, *this);
}

std::optional<QString> MainWindow::shownToast() const {
  // isHidden tells whether the toast itself was hidden. It still counts as shown while the whole
  // window is out of sight, which isVisible would deny.
  if (toast_->isHidden()) return std::nullopt;
  return toast_->text();
}

void MainWindow::refreshToast() {
  const auto& toast = services_.toast();
  if (!toast) {
    toast_->hide();
    return;
  }
  toast_->setText(QString::fromStdString(*toast));
  // A long text (a folder's path) wraps within the window.
  toast_->setWordWrap(true);
  // Leaves a margin on both sides: a window 900 wide with a margin of 24 allows 852. The lower
  // limit of 1 keeps a very narrow window from giving a negative width.
  toast_->setMaximumWidth(std::max(1, width() - 2 * static_cast<int>(Tokens::Spacing::xl)));
  // The size has to be settled first, because placeToast centres the toast by its current width
  // and height.
  toast_->adjustSize();
  placeToast();
  toast_->show();
  toast_->raise();
}

void MainWindow::placeToast() {
  // Centres the toast: 900 wide with a toast of 300 gives an x of 300. The toast is in no layout,
  // so its position has to be worked out by hand.
  const int x = (width() - toast_->width()) / 2;
  const int y = height() - toast_->height() - static_cast<int>(Tokens::Spacing::xl);
  // A toast larger than the window starts at its left or top edge instead of outside it.
  toast_->move(std::max(0, x), std::max(0, y));
}

// Passes on changes of visibility and swallows repeats, since several events can report the same
// state. Nothing is stored at first, so the first report gets through even when it says hidden.
void MainWindow::report(bool visible) {
  if (reported_ == visible) return;
  reported_ = visible;
  services_.metrics().setVisible(visible, LiveMetrics::Surface::mainWindow);
}

void MainWindow::noteLiveFigures() {
  // Before the first snapshot the page and subtitle show their empty state;
  // the stand-in source the hub starts with never delivers one.
  if (shownLiveFigures_ || !isVisible() || !services_.metrics().hasSnapshot()) return;
  // Set before the signal goes out, so this window announces its first figures once, however many
  // snapshots follow.
  shownLiveFigures_ = true;
  // Shared by all windows of the process: the log gets one line per run, while the signal goes out
  // once for each window. The exchange sets the flag and reads its old value in one step.
  static std::atomic<bool> logged = false;
  if (!logged.exchange(true))
    core::logger("ui", "window")
        ->info("first live figures shown ({})", core::toString(services_.navigation().selection()));
  emit liveFiguresShown();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  report(true);
  // The native window exists by the time of a show, so its resizes can be watched from here.
  // Showing again does not double the filter, as Qt moves one already installed instead of adding
  // it twice.
  if (auto* handle = windowHandle()) handle->installEventFilter(this);
  // Shown with a snapshot at hand: the figures are drawn with this show.
  noteLiveFigures();
}

void MainWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  report(false);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // The toast is placed by hand, so it has to be moved whenever the window changes size. Events go
  // on to the base class in either case.
  if (event->type() == QEvent::Resize && watched == windowHandle()) placeToast();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  // The base class goes first, since a refused close leaves the window open, and then nothing may
  // be dropped or reported.
  if (!event->isAccepted()) return;
  report(false);
  // The app runs on in the tray: drop what only this window needed, the
  // storage scan with its tree and the app list's selection.
  services_.setStorageScanner(services_.storageScanner());
  services_.navigation().setAppListSelection(std::nullopt);
}

void MainWindow::copyImage() {
  // The status image in this window's scheme, not a grab of the page.
  copyStatusImage(services_, desktopColorScheme());
}

void MainWindow::saveImage() { saveStatusImageToDownloads(services_, desktopColorScheme()); }

}  // namespace ombrelith::ui
