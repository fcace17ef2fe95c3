/*
 * Builds the page of one metric tab: figures, history strip, the tab's own cards and the app list,
 * all in one scroll area. The constructor picks the parts by tab, connects them to the shared
 * state, then applies the current state once by hand. Sizes run one way: the page's width sets the
 * direction of the figures, and the heights of the viewport and the top block set that of the
 * list. MetricPageLayout holds the rules for sizes, notes and search apart from the widgets. The
 * process details window follows the PID held by the navigation.
 */
#include "UI/Pages/Metrics/MetricTabPage.h"

#include <unistd.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>
#include <variant>

#include "Core/Devices/ChargerUse.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Records/QuickSearch.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Metrics/AppBytesRow.h"
#include "Projects/ProcessDetailsSource.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Pages/Metrics/BatteryHistoryCards.h"
#include "UI/Pages/Metrics/BatteryUseCard.h"
#include "UI/Pages/Metrics/DiskActivityCard.h"
#include "UI/Pages/Metrics/DriveHealthCard.h"
#include "UI/Pages/Metrics/DriveWearCard.h"
#include "UI/Pages/Metrics/HotspotCard.h"
#include "UI/Pages/Metrics/SignaturesCard.h"
#include "UI/Shared/Apps/AppListRules.h"
#include "UI/Shared/Apps/ProcessDetailsWindow.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/HistoryStrip.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/BatteryTabCards.h"
#include "UI/Shared/Metrics/FigureCardViews.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Navigation/MainWindowState.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Storage/ExternalDrivesCard.h"
#include "UI/Shared/Storage/NetworkDrivesCard.h"

namespace ombrelith::ui {

namespace {

}  // namespace

// ---- Rows that open an app's history ------------------------------------

void openCardAppHistory(AppHistoryModel& sheet, const core::AppIdentity& app) { sheet.show(app); }

// Returns a row without a parent; the caller's layout takes it over. The click handler holds the
// sheet by reference, so the sheet must outlive the row, but it copies the app, so the list the
// app came from may go.
QWidget* cardAppBytesRow(AppHistoryModel& sheet, const core::AppIdentity& app, double bytes, double iconSize) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* icon = new AppIconView(app, iconSize);
  row->addWidget(icon);
  auto* name = new CardElidedLabel(app.name, Tokens::Typography::body(), false, Qt::ElideRight);
  // The name may shrink to its own width or 140, whichever is less: a name 90 wide is never cut,
  // one 300 wide can be shortened down to 140.
  name->setMinimumWidth(std::min(name->fontMetrics().horizontalAdvance(name->text()), 140));
  row->addWidget(name, 1);
  row->addSpacing(8);
  row->addWidget(cardLabel(core::Formatters::bytes(bytes), cardDigitsFont(Tokens::Typography::body()), true));
  auto* clickable = new ClickableRow(content, true, [&sheet, app] { openCardAppHistory(sheet, app); });
  clickable->setScheme(desktopColorScheme());
  // Qt reads a tooltip that looks like HTML as rich text, and an app's name can hold any
  // characters, hence plainToolTip.
  clickable->setToolTip(plainToolTip(uiText("Show %@’s history", app.name)));
  name->setToolTip(clickable->toolTip());
  return clickable;
}

// ---- The page ---------------------------------------------------------------

namespace MetricPageLayout {

// The width needed beside the headline. The battery tab has two blocks there with a gap between:
// at scale 1 and a gap of 16 that is 240 + 16 + 190 = 446, against 330 on other tabs. The scale
// applies to the blocks but not to headlineWidth or the gaps.
bool isWide(MetricTab tab, double pageWidth, double gap, double scale) {
  const double secondary = tab == MetricTab::battery ? 240 * scale + gap + 190 * scale : 330 * scale;
  return pageWidth >= headlineWidth + gap + secondary;
}

// Gives the list what the top block leaves of the visible height. The 48 is the page's top and
// bottom margin, 24 each. With 900 visible, cards of 500 and a gap of 16, that is 336, or
// minimumListHeight if that is more; the page then scrolls.
double listHeight(double visibleHeight, double cardsHeight, double gap) {
  return std::max(visibleHeight - cardsHeight - gap - 48, minimumListHeight);
}

std::string listTitle(MetricTab tab) {
  return tab == MetricTab::battery ? uiText("Energy score by app") : uiText("Apps");
}

std::string listColumnTitle(MetricTab tab) {
  // The energy list shows each app's Energy score, whatever the page is called.
  return tab == MetricTab::battery ? core::title(core::Metric::energyImpact) : MetricTabs::title(tab);
}

// Without a snapshot nothing can be said yet, so there is no note. On the GPU tab a reason for
// missing GPU figures comes before the hint about per-app figures.
std::optional<std::string> appListNote(MetricTab tab, const core::Snapshot* snapshot,
                                       std::optional<MetricFigures::GPUAbsence> gpuAbsence) {
  if (!snapshot) return std::nullopt;
  const auto& apps = snapshot->apps;
  if (tab == MetricTab::gpu) {
    if (auto absent = MetricFigures::gpuAbsenceText(*snapshot, gpuAbsence)) return absent;
    // none_of also holds for an empty list, so the hint shows when there are no apps at all.
    if (std::none_of(apps.begin(), apps.end(), [](const auto& app) { return app.gpuPercent.has_value(); }))
      return uiText("Per-app GPU figures appear while this window is open.");
    return std::nullopt;
  }
  if (tab == MetricTab::network) {
    // One app with a figure is enough. An empty list fails any_of and gets the text below.
    if (std::any_of(apps.begin(), apps.end(), [](const auto& app) { return app.netInBPS.has_value(); }))
      return uiText("System services' traffic counts in the totals, not per app.");
    return uiText("Per-app network figures aren't available on this computer. Totals above are system-wide.");
  }
  return std::nullopt;
}

std::optional<std::string> headlineNote(MetricTab tab) {
  if (tab != MetricTab::network) return std::nullopt;
  return uiText(
      "Counts what passes through this computer's network hardware, such as Wi-Fi and Ethernet. Traffic that stays "
      "inside the computer, to containers or virtual machines, isn't counted here.");
}

// No match object means there is nothing to filter by, and the whole list comes back. A match
// without IDs is different: it gives an empty list. The order of the apps is kept.
std::vector<core::AppAggregate> searched(const std::vector<core::AppAggregate>& apps,
                                         const std::map<std::string, std::vector<core::ProcessSample>>& processesByApp,
                                         const std::string& search) {
  const auto match = AppListRules::match(search, apps, processesByApp);
  if (!match) return apps;
  std::vector<core::AppAggregate> found;
  for (const auto& app : apps)
    if (match->appIDs.contains(app.app.id)) found.push_back(app);
  return found;
}

// Only the CPU, disk and network tabs have an alert rule. Other tabs and a rule that is switched
// off both give no value, so the strip gets no threshold.
std::optional<double> alertThreshold(MetricTab tab, const core::AlertSettings& settings) {
  std::optional<core::AlertRule> rule;
  if (tab == MetricTab::cpu) rule = core::AlertRule::highCPU;
  if (tab == MetricTab::disk) rule = core::AlertRule::heavyDisk;
  if (tab == MetricTab::network) rule = core::AlertRule::heavyNetwork;
  if (!rule) return std::nullopt;
  const auto rules = settings.settings(*rule);
  return rules.isEnabled ? std::optional(rules.threshold) : std::nullopt;
}

bool isOnBatteryPower(const core::Snapshot* snapshot) {
  return snapshot && snapshot->system.battery &&
         snapshot->system.battery->source == core::BatteryStats::PowerSource::battery;
}

}  // namespace MetricPageLayout

// page_ is bound through the member services_, not the parameter, which has been moved from by
// then. So services_ has to be declared before page_ in the class.
MetricTabPage::MetricTabPage(MetricTab tab, MetricPageServices services, QWidget* parent)
    : QWidget(parent), tab_(tab), services_(std::move(services)), page_(services_.page) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setAutoFillBackground(true);
  const int gap = static_cast<int>(Tokens::Spacing::cardGap());
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll_);
  auto* content = new QWidget;
  content->setPalette(palette());
  scroll_->setWidget(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(gap);

  // The top block: the figures row and the tab's own cards.
  topBlock_ = new QWidget;
  auto* top = topLayout_ = new QVBoxLayout(topBlock_);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(gap);
  figuresBox_ = new QWidget;
  figuresRow_ = new QBoxLayout(QBoxLayout::TopToBottom, figuresBox_);
  figuresRow_->setContentsMargins(0, 0, 0, 0);
  figuresRow_->setSpacing(gap);
  headline_ = new HeadlineCardView(tab, services_.metrics, false);
  if (const auto note = MetricPageLayout::headlineNote(tab)) {
    headline_->setToolTip(QString::fromStdString(*note));
    headline_->setAccessibleDescription(QString::fromStdString(*note));
  }
  figures_ = new LiveSecondaryFiguresView(tab, services_.metrics, page_.history(), page_.runner());
  figuresRow_->addWidget(headline_);
  figuresRow_->addWidget(figures_);
  top->addWidget(figuresBox_);
  // Comes while the top block holds only the figures, so the strip lands second and the cards
  // added later go below it.
  buildStrip();
  if (tab == MetricTab::battery) {
    top->addWidget(new SleepBlockersBanner(page_.sources().sleepBlockers, page_.runner(),
                                           [this] { page_.navigation().showHistory(HistorySection::sleep); }));
  }
  // The top block keeps its ideal height, never less (the page scrolls
  // instead of squeezing the cards); spare room goes below the cards.
  figuresBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  topBlock_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (tab == MetricTab::disk) {
    top->addWidget(new DiskActivityCard(services_.metrics, services_.appHistory, page_));
    top->addWidget(new DriveHealthCard(page_));
  }
  if (tab == MetricTab::network) top->addWidget(new HotspotCard(services_.hotspot, services_.appHistory));
  if (tab == MetricTab::network) top->addWidget(services_.networkCardsAbove());
  column->addWidget(topBlock_);

  // The list block: its title and note, then the apps.
  listBlock_ = new QWidget;
  auto* list = new QVBoxLayout(listBlock_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  listTitle_ = cardLabel(MetricPageLayout::listTitle(tab), Tokens::Typography::headline(), false);
  if (tab == MetricTab::battery)
    listTitle_->setToolTip(
        QString::fromStdString(uiText("Energy score is an estimate of how much power an app draws, from its processor, "
                                      "wakeups, disk and GPU use. It has no unit: higher means more "
                                      "battery drain.")));
  note_ = cardLabel("", Tokens::Typography::subheadline(), true);
  // Wrapped under a narrow page, never cut.
  note_->setWordWrap(true);
  // The width hint is ignored so that a long note can't force the page wider; the stretch in the
  // header gives it the room the title leaves.
  note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header->addWidget(listTitle_);
  header->addWidget(note_, 1);
  list->addLayout(header);
  list_ = new AppListView(services_.metrics, MetricTabs::metric(tab), services_.appList);
  list_->setSearch(services_.window.search());
  list->addWidget(list_);
  if (tab == MetricTab::battery) {
    // Only the battery tab has the picker. The list that goes with it is made at the first choice
    // of a span, so the range handler has to check for it.
    batteryPicker_ = new BatteryUsePicker(services_.metrics, services_.window.range());
    header->addWidget(batteryPicker_);
    connect(batteryPicker_, &BatteryUsePicker::spanChanged, this, &MetricTabPage::showBatterySpan);
    connect(&services_.window, &MainWindowState::rangeChanged, this, [this] {
      batteryPicker_->setRange(services_.window.range());
      if (batteryList_) batteryList_->setRange(services_.window.range());
    });
  }
  // A starting height; sizeList replaces it as soon as the real heights are known.
  listBlock_->setFixedHeight(static_cast<int>(MetricPageLayout::minimumListHeight));
  column->addWidget(listBlock_);

  if (tab == MetricTab::disk) {
    column->addWidget(new DriveWearCard(services_.appHistory, page_));
    column->addWidget(new ExternalDrivesCard(services_.mountedDrives));
    column->addWidget(new NetworkDrivesCard(services_.mountedDrives));
  }
  if (tab == MetricTab::network) column->addWidget(services_.networkCardsBelow());
  if (tab == MetricTab::cpu) column->addWidget(makeSignaturesSlot(services_.signatures));
  if (tab == MetricTab::battery && services_.metrics.hardware().hasBattery) {
    auto* temperature = new BatteryTemperatureCard(
        {page_, services_.metrics, services_.preferences, services_.appHistory}, services_.window.range());
    // The card is the connection's context, so the connection ends with the card and its captured
    // pointer isn't used afterwards.
    connect(&services_.window, &MainWindowState::rangeChanged, temperature,
            [this, temperature] { temperature->setRange(services_.window.range()); });
    column->addWidget(temperature);
    // The comparison needs a history that can also answer about chargers; with another kind of
    // store, or none, the card is left out.
    if (auto chargers = std::dynamic_pointer_cast<core::ChargerHistoryStore>(page_.history()))
      column->addWidget(new ChargersComparedCard(chargers, page_));
  }
  column->addStretch();

  // The list block follows the visible height and the top block's height.
  scroll_->viewport()->installEventFilter(this);
  topBlock_->installEventFilter(this);
  connect(&page_, &PageServices::historyGenerationChanged, this, [this] { figures_->setHistory(page_.history()); });
  connect(&services_.metrics, &LiveMetrics::snapshotChanged, this, &MetricTabPage::refreshNote);
  connect(&services_.window, &MainWindowState::searchChanged, this,
          [this] { list_->setSearch(services_.window.search()); });
  connect(&page_.navigation(), &AppNavigation::inspectedPIDChanged, this, &MetricTabPage::showDetailsWindow);
  // The signals connected above tell only of changes. A snapshot or an inspected PID that was
  // there before the page has to be applied by hand, once the widgets these calls use exist.
  refreshNote();
  arrangeFigures();
  showDetailsWindow();
}

QString MetricTabPage::noteText() const { return note_->text(); }
QString MetricTabPage::listTitleText() const { return listTitle_->text(); }
int MetricTabPage::appRows() const { return static_cast<int>(list_->rowAppIDs().size()); }
std::vector<std::string> MetricTabPage::rowAppIDs() const { return list_->rowAppIDs(); }
std::optional<int> MetricTabPage::selectedRow() const { return list_->selectedRow(); }
void MetricTabPage::selectRow(int row) { list_->selectRow(row); }

// Chooses between figures side by side and stacked. The 48 is the left and right margin of the
// content, 24 each, so a page 1000 wide leaves 952; the maximum with 0 keeps a very narrow page
// from giving a negative width.
void MetricTabPage::arrangeFigures() {
  const double gap = Tokens::Spacing::cardGap();
  const double pageWidth = std::max(0, width() - 48);
  wide_ = MetricPageLayout::isWide(tab_, pageWidth, gap, Tokens::customization().scale());
  figuresRow_->setDirection(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // setFixedWidth sets both the minimum and the maximum, so going back to stacked has to clear
  // both, or the headline would stay at its side-by-side width.
  if (wide_)
    headline_->setFixedWidth(static_cast<int>(MetricPageLayout::headlineWidth));
  else
    headline_->setMaximumWidth(QWIDGETSIZE_MAX), headline_->setMinimumWidth(0);
  // The top block may still have its old height here, as layouts settle later. When it changes,
  // its resize event brings sizeList round again.
  sizeList();
}

void MetricTabPage::sizeList() {
  const double height =
      MetricPageLayout::listHeight(scroll_->viewport()->height(), topBlock_->height(), Tokens::Spacing::cardGap());
  // Compared as whole numbers, the way the height is set: 336.7 and 336 count as equal, so a
  // repeated call doesn't start another layout pass.
  if (listBlock_->height() != static_cast<int>(height)) listBlock_->setFixedHeight(static_cast<int>(height));
}

// Only listens: the event goes on to the base class and isn't swallowed, so the viewport and the
// top block still handle their own resize.
bool MetricTabPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && (watched == scroll_->viewport() || watched == topBlock_)) sizeList();
  return QWidget::eventFilter(watched, event);
}

// Sorts from highest to lowest, in place. A missing value counts as minus infinity and so goes
// last, and the stable sort keeps equal apps in the order they came: 5, none, 9, none becomes 9,
// 5, none, none.
void MetricPageLayout::sortByMetric(std::vector<core::AppAggregate>& apps, core::Metric metric) {
  // Keys are mapped before comparing: a NaN in the comparison would leave
  // the order undefined.
  const auto key = [metric](const core::AppAggregate& app) {
    const auto value = app.value(metric);
    return value && !std::isnan(*value) ? *value : -std::numeric_limits<double>::infinity();
  };
  std::stable_sort(apps.begin(), apps.end(), [&key](const auto& a, const auto& b) { return key(a) > key(b); });
}

void MetricTabPage::refreshNote() {
  // The snapshot is passed as a bare pointer for this one call; the note comes back as its own
  // string, so nothing refers to the snapshot afterwards.
  const auto note =
      MetricPageLayout::appListNote(tab_, services_.metrics.snapshot().get(), MetricFigures::gpuAbsence());
  note_->setText(note ? QString::fromStdString(*note) : QString());
  note_->setToolTip(note_->text());
}

// Switches the list block between the live list and the list for a chosen span. No span means
// live. The span list is made on first use and afterwards only hidden, so it keeps following the
// range and is ready for the next choice. The title changes along with it.
void MetricTabPage::showBatterySpan() {
  const auto span = batteryPicker_->span();
  if (span && !batteryList_) {
    batteryList_ = new BatteryUseList(page_, services_.metrics, *span, services_.window.range());
    listBlock_->layout()->addWidget(batteryList_);
  }
  // The list exists whenever there is a span, thanks to the block above. Without one it may never
  // have been made, which is why the next line checks.
  if (span) batteryList_->setSpan(*span);
  if (batteryList_) batteryList_->setVisible(span.has_value());
  list_->setVisible(!span);
  listTitle_->setText(QString::fromStdString(span ? uiText("Energy use by app") : MetricPageLayout::listTitle(tab_)));
}

// Makes the strip that fits the tab and the hardware known now. It runs from the constructor and
// again from its own hardwareChanged handler, which must have taken the old strip away first,
// because strip_ is simply overwritten.
void MetricTabPage::buildStrip() {
  const auto& plan = HistoryStripModel::Plan::forTab(tab_, services_.metrics.hardware().hasBattery);
  strip_ = new HistoryStrip(plan, services_.window.range(),
                            {page_, services_.metrics, services_.preferences, services_.appHistory},
                            MetricPageLayout::alertThreshold(tab_, services_.alertSettings()), true);
  strip_->setFixedHeight(static_cast<int>(MetricPageLayout::stripHeight));
  // Under the figures and, on the battery tab, the accessories card.
  topLayout_->insertWidget(1, strip_);
  // With the strip as context, this connection goes when the strip is deleted, so rebuilding
  // doesn't pile up handlers. The lambda reads strip_ when it runs and so reaches the current
  // strip.
  connect(&services_.window, &MainWindowState::rangeChanged, strip_,
          [this] { strip_->model().setRange(services_.window.range()); });
  services_.whenAlertSettingsChange(
      *strip_, [this] { strip_->setThreshold(MetricPageLayout::alertThreshold(tab_, services_.alertSettings())); });
  if (tab_ == MetricTab::battery)
    // The battery tab charts the charge only once the computer is known to
    // have a battery, Energy score otherwise.
    connect(&services_.metrics, &LiveMetrics::hardwareChanged, strip_, [this] {
      // A hardware change that leads to the same plan keeps the strip and what it shows.
      if (strip_->model().plan() == HistoryStripModel::Plan::forTab(tab_, services_.metrics.hardware().hasBattery))
        return;
      topLayout_->removeWidget(strip_);
      // Taking a widget out of a layout doesn't hide it, so it is hidden at once. Deletion waits
      // for the event loop, because this handler is running with the old strip as its context.
      strip_->hide();
      strip_->deleteLater();
      strip_ = nullptr;
      buildStrip();
    });
}

// Brings the window in line with the inspected PID. The same PID leaves an open window alone,
// another PID replaces it, and no PID only puts it away.
void MetricTabPage::showDetailsWindow() {
  const auto pid = page_.navigation().inspectedPID();
  if (detailsWindow_ && pid && detailsWindow_->openedPID() == *pid) return;
  if (detailsWindow_) {
    // Replaced or put away: the old sheet goes without answering for the new.
    auto* old = std::exchange(detailsWindow_, nullptr);
    // Must come before close: closing a dialog emits finished, and the handler below would then
    // clear the PID that has just been asked for.
    old->disconnect(this);
    old->close();
    old->deleteLater();
  }
  if (!pid) return;
  // The main window shows the flow's confirmations for the window.
  ProcessDetailsWindow::Services window{
      .source = page_.sources().processDetails,
      .runner = page_.runner(),
      .metrics = services_.metrics,
      .quit = [quit = services_.appList.quitProcess](const core::ProcessSample& sample, core::TerminationMode mode,
                                                     core::Date seenAt) { quit(sample, mode, seenAt); },
      .allowsLookups = [] { return projects::ReverseDNS::isAllowed(); },
      .ownPID = static_cast<std::int32_t>(::getpid()),
  };
  detailsWindow_ = new ProcessDetailsWindow(*pid, std::move(window), this);
  // Closing goes through finished like every other way out, so the cleanup stands in one place.
  detailsWindow_->setDoneAction([this] { detailsWindow_->close(); });
  // However the sheet goes, the request is put away.
  connect(detailsWindow_, &QDialog::finished, this, [this] {
    // The dialog is still emitting its signal here, so it can't be deleted on the spot.
    detailsWindow_->deleteLater();
    // Cleared before the PID, since changing the PID can lead back into showDetailsWindow, which
    // should then find no window and no PID, and return.
    detailsWindow_ = nullptr;
    page_.navigation().setInspectedPID(std::nullopt);
  });
  // open makes the dialog modal to its window and returns at once, so the outcome arrives through
  // finished and not here.
  detailsWindow_->open();
}

void MetricTabPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The base class doesn't change the size; width() already gives the new one when this runs.
  arrangeFigures();
}

}  // namespace ombrelith::ui
