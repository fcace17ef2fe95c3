#include "UI/Pages/Metrics/MetricTabPage.h"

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

#include "Core/Foundation/Formatters.h"
#include "Core/Records/QuickSearch.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Metrics/AppBytesRow.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Pages/Devices/DevicesPage.h"
#include "UI/Pages/Metrics/AppHistoryModel.h"
#include "UI/Pages/Metrics/DiskActivityCard.h"
#include "UI/Pages/Metrics/DriveHealthCard.h"
#include "UI/Pages/Metrics/DriveWearCard.h"
#include "UI/Pages/Metrics/FigureCardViews.h"
#include "UI/Pages/Metrics/HotspotCard.h"
#include "UI/Pages/Metrics/ProcessInfoSheet.h"
#include "UI/Pages/Network/NetworkTabCards.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/LiveMetrics.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PageServices.h"

namespace ombrelith::ui {

namespace {

constexpr int metricRowAppIDRole = Qt::UserRole + 1;  // the app id of a list row

// How long a highlighted app is asked for before the request is put away.
constexpr std::chrono::milliseconds metricHighlightLength{1200};

const std::string& metricSelectionAppID(const AppListSelection& selection) {
  return std::visit([](const auto& value) -> const std::string& { return value.appID; }, selection.value);
}

// The search as a process id: an optional sign, then decimal digits only,
// within 32 bits.
std::optional<std::int32_t> metricSearchPID(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int32_t pid = 0;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, pid);
  if (error != std::errc{} || at != end) return std::nullopt;
  return pid;
}

}  // namespace

// ---- Rows that open an app's history ------------------------------------

void openCardAppHistory(AppHistoryModel& sheet, const core::AppIdentity& app) {
  sheet.appID = app.id;
  sheet.isPresented = true;
}

QWidget* cardAppBytesRow(AppHistoryModel& sheet, const core::AppIdentity& app, double bytes, double iconSize) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* icon = new AppIconView(app, iconSize);
  row->addWidget(icon);
  auto* name = new CardElidedLabel(app.name, Tokens::Typography::body(), false, Qt::ElideRight);
  name->setMinimumWidth(std::min(name->fontMetrics().horizontalAdvance(name->text()), 140));
  row->addWidget(name, 1);
  row->addSpacing(8);
  row->addWidget(cardLabel(core::Formatters::bytes(bytes), cardDigitsFont(Tokens::Typography::body()), true));
  auto* clickable = new ClickableRow(content, true, [&sheet, app] { openCardAppHistory(sheet, app); });
  clickable->setScheme(desktopColorScheme());
  clickable->setToolTip(plainToolTip(uiText("Show %@’s history", app.name)));
  name->setToolTip(clickable->toolTip());
  return clickable;
}

// ---- The page ---------------------------------------------------------------

namespace MetricPageLayout {

bool isWide(MetricTab tab, double pageWidth, double gap, double scale) {
  const double secondary = tab == MetricTab::battery ? 240 * scale + gap + 190 * scale : 330 * scale;
  return pageWidth >= headlineWidth + gap + secondary;
}

double listHeight(double visibleHeight, double cardsHeight, double gap) {
  return std::max(visibleHeight - cardsHeight - gap - 48, minimumListHeight);
}

std::string listTitle(MetricTab tab) {
  return tab == MetricTab::battery ? uiText("Energy Impact by app") : uiText("Apps");
}

std::string listColumnTitle(MetricTab tab) {
  // The energy list shows each app's Energy Impact, whatever the page is called.
  return tab == MetricTab::battery ? core::title(core::Metric::energyImpact) : MetricTabs::title(tab);
}

std::optional<std::string> appListNote(MetricTab tab, const core::Snapshot* snapshot) {
  if (!snapshot) return std::nullopt;
  const auto& apps = snapshot->apps;
  if (tab == MetricTab::gpu) {
    if (std::none_of(apps.begin(), apps.end(), [](const auto& app) { return app.gpuPercent.has_value(); }))
      return uiText("Per-app GPU figures appear while this window is open.");
    return std::nullopt;
  }
  if (tab == MetricTab::network) {
    if (std::any_of(apps.begin(), apps.end(), [](const auto& app) { return app.netInBPS.has_value(); }))
      return uiText("Safari's and system services' traffic counts in the totals, not per app.");
    return uiText("Per-app network figures aren't available on this computer. Totals above are system-wide.");
  }
  return std::nullopt;
}

std::vector<core::AppAggregate> searched(const std::vector<core::AppAggregate>& apps,
                                         const std::map<std::string, std::vector<core::ProcessSample>>& processesByApp,
                                         const std::string& search) {
  const auto trimmed = QString::fromStdString(search).trimmed().toStdString();
  if (trimmed.empty()) return apps;
  const auto sought = core::QuickSearch::fold(trimmed);
  const auto pid = metricSearchPID(trimmed);
  const auto holds = [&sought](const std::string& name) {
    return core::QuickSearch::fold(name).find(sought) != std::string::npos;
  };
  std::vector<core::AppAggregate> found;
  for (const auto& app : apps) {
    bool matches = holds(app.app.name);
    if (!matches)
      if (const auto processes = processesByApp.find(app.app.id); processes != processesByApp.end())
        matches = std::any_of(processes->second.begin(), processes->second.end(),
                              [&](const auto& process) { return (pid && process.pid == *pid) || holds(process.name); });
    if (matches) found.push_back(app);
  }
  return found;
}

bool isOnBatteryPower(const core::Snapshot* snapshot) {
  return snapshot && snapshot->system.battery &&
         snapshot->system.battery->source == core::BatteryStats::PowerSource::battery;
}

}  // namespace MetricPageLayout

MetricTabPage::MetricTabPage(MetricTab tab, MetricPageModels models, PageServices& services, QWidget* parent)
    : QWidget(parent), tab_(tab), models_(models), services_(services) {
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
  auto* top = new QVBoxLayout(topBlock_);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(gap);
  figuresBox_ = new QWidget;
  figuresRow_ = new QBoxLayout(QBoxLayout::TopToBottom, figuresBox_);
  figuresRow_->setContentsMargins(0, 0, 0, 0);
  figuresRow_->setSpacing(gap);
  headline_ = new HeadlineCardView(tab, models_.metrics, false);
  figures_ = new LiveSecondaryFiguresView(tab, models_.metrics, services_.history(), services_.runner());
  figuresRow_->addWidget(headline_);
  figuresRow_->addWidget(figures_);
  top->addWidget(figuresBox_);
  // The top block keeps its ideal height, never less (the page scrolls
  // instead of squeezing the cards); spare room goes below the cards.
  figuresBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  topBlock_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (tab == MetricTab::disk) {
    top->addWidget(new DiskActivityCard(models_.metrics, models_.appHistory, services_));
    top->addWidget(new DriveHealthCard(services_));
  }
  if (tab == MetricTab::network) top->addWidget(new HotspotCard(models_.hotspot, models_.appHistory));
  if (tab == MetricTab::network && models_.hub) top->addWidget(makeNetworkFirstCards(*models_.hub));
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
    listTitle_->setToolTip(QString::fromStdString(
        uiText("Energy Impact is a measure of how much power an app draws. It has no unit: higher means more "
               "battery drain.")));
  note_ = cardLabel("", Tokens::Typography::subheadline(), true);
  // Wrapped under a narrow page, never cut.
  note_->setWordWrap(true);
  note_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  header->addWidget(listTitle_);
  header->addWidget(note_, 1);
  list->addLayout(header);
  list_ = new QTableWidget(0, 2);
  list_->setHorizontalHeaderLabels(
      {QString::fromStdString(uiText("App")), QString::fromStdString(MetricPageLayout::listColumnTitle(tab))});
  auto* columns = list_->horizontalHeader();
  columns->setSectionResizeMode(0, QHeaderView::Stretch);
  columns->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  // Each title sits over its column's text: names at the leading edge,
  // figures at the trailing one.
  columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  list_->verticalHeader()->hide();
  list_->setFont(Tokens::Typography::body());
  list_->setShowGrid(false);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  {
    // The list, its header and its scroll bar in the scheme's card colours:
    // the shades the style draws frames, handles and grooves with follow the
    // card too, not the style's light defaults.
    const auto card = Tokens::Colors::cardBackground(scheme);
    const auto ink = Tokens::Colors::label(scheme);
    auto listPalette = palette();
    listPalette.setColor(QPalette::Base, card);
    listPalette.setColor(QPalette::AlternateBase, card);
    listPalette.setColor(QPalette::Window, card);
    listPalette.setColor(QPalette::Button, Tokens::Colors::mix(card, ink, 0.06));
    listPalette.setColor(QPalette::Light, Tokens::Colors::mix(card, ink, 0.12));
    listPalette.setColor(QPalette::Midlight, Tokens::Colors::mix(card, ink, 0.18));
    listPalette.setColor(QPalette::Mid, Tokens::Colors::mix(card, ink, 0.3));
    listPalette.setColor(QPalette::Dark, Tokens::Colors::mix(card, ink, 0.4));
    listPalette.setColor(QPalette::Shadow, Tokens::Colors::mix(card, ink, 0.5));
    list_->setPalette(listPalette);
    const auto separator = Tokens::Colors::separator(scheme);
    columns->setStyleSheet(QStringLiteral("QHeaderView { background: %1; border: none; }"
                                          "QHeaderView::section { background: %1; color: %2; border: none; "
                                          "border-bottom: 1px solid %3; padding: 4px 3px; }")
                               .arg(card.name(), Tokens::Colors::secondaryLabel(scheme).name(QColor::HexArgb),
                                    separator.name(QColor::HexArgb)));
  }
  list->addWidget(list_);
  listBlock_->setFixedHeight(static_cast<int>(MetricPageLayout::minimumListHeight));
  column->addWidget(listBlock_);

  if (tab == MetricTab::disk) column->addWidget(new DriveWearCard(models_.appHistory, services_));
  if (tab == MetricTab::network && models_.hub) column->addWidget(makeNetworkSecondCards(*models_.hub));
  column->addStretch();

  // The list block follows the visible height and the top block's height.
  scroll_->viewport()->installEventFilter(this);
  topBlock_->installEventFilter(this);
  connect(&services_, &PageServices::historyGenerationChanged, this,
          [this] { figures_->setHistory(services_.history()); });
  connect(&models_.metrics, &LiveMetrics::snapshotChanged, this, &MetricTabPage::refreshList);
  connect(&models_.metrics, &LiveMetrics::appListChanged, this, &MetricTabPage::refreshList);
  connect(&models_.window, &MainWindowState::searchChanged, this, &MetricTabPage::refreshList);
  connect(list_, &QTableWidget::itemSelectionChanged, this, &MetricTabPage::listSelectionChanged);
  auto& navigation = services_.navigation();
  connect(&navigation, &AppNavigation::appListSelectionChanged, this, &MetricTabPage::showSelection);
  connect(&navigation, &AppNavigation::highlightedAppIDChanged, this, &MetricTabPage::showHighlight);
  connect(&navigation, &AppNavigation::inspectedPIDChanged, this, &MetricTabPage::showInspector);
  refreshList();
  arrangeFigures();
  showInspector();
}

QString MetricTabPage::noteText() const { return note_->text(); }
QString MetricTabPage::listTitleText() const { return listTitle_->text(); }
int MetricTabPage::appRows() const { return list_->rowCount(); }

std::vector<std::string> MetricTabPage::rowAppIDs() const {
  std::vector<std::string> ids;
  for (int row = 0; row < list_->rowCount(); ++row)
    ids.push_back(list_->item(row, 0)->data(metricRowAppIDRole).toString().toStdString());
  return ids;
}

std::optional<int> MetricTabPage::selectedRow() const {
  const auto rows = list_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  return rows.front().row();
}

void MetricTabPage::selectRow(int row) { list_->selectRow(row); }

void MetricTabPage::arrangeFigures() {
  const double gap = Tokens::Spacing::cardGap();
  const double pageWidth = std::max(0, width() - 48);
  wide_ = MetricPageLayout::isWide(tab_, pageWidth, gap, Tokens::customization().scale());
  figuresRow_->setDirection(wide_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  if (wide_)
    headline_->setFixedWidth(static_cast<int>(MetricPageLayout::headlineWidth));
  else
    headline_->setMaximumWidth(QWIDGETSIZE_MAX), headline_->setMinimumWidth(0);
  sizeList();
}

void MetricTabPage::sizeList() {
  const double height =
      MetricPageLayout::listHeight(scroll_->viewport()->height(), topBlock_->height(), Tokens::Spacing::cardGap());
  if (listBlock_->height() != static_cast<int>(height)) listBlock_->setFixedHeight(static_cast<int>(height));
}

bool MetricTabPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && (watched == scroll_->viewport() || watched == topBlock_)) sizeList();
  return QWidget::eventFilter(watched, event);
}

void MetricPageLayout::sortByMetric(std::vector<core::AppAggregate>& apps, core::Metric metric) {
  // Keys are mapped before comparing: a NaN in the comparison would leave
  // the order undefined.
  const auto key = [metric](const core::AppAggregate& app) {
    const auto value = app.value(metric);
    return value && !std::isnan(*value) ? *value : -std::numeric_limits<double>::infinity();
  };
  std::stable_sort(apps.begin(), apps.end(), [&key](const auto& a, const auto& b) { return key(a) > key(b); });
}

void MetricTabPage::refreshList() {
  const auto* snapshot = models_.metrics.snapshot().get();
  const auto note = MetricPageLayout::appListNote(tab_, snapshot);
  note_->setText(note ? QString::fromStdString(*note) : QString());
  note_->setToolTip(note_->text());

  const auto& appList = models_.metrics.appList();
  std::vector<core::AppAggregate> apps =
      appList ? MetricPageLayout::searched(appList->apps, appList->processesByApp, models_.window.search())
              : std::vector<core::AppAggregate>{};
  const auto metric = MetricTabs::metric(tab_);
  MetricPageLayout::sortByMetric(apps, metric);
  // Rows are filled in place, which leaves the selection on a position: it
  // is set again from the navigation, by app id, once they are.
  showingSelection_ = true;
  list_->setRowCount(static_cast<int>(apps.size()));
  for (int row = 0; row < static_cast<int>(apps.size()); ++row) {
    const auto& app = apps[static_cast<std::size_t>(row)];
    // QTableWidgetItem text is never read as markup.
    auto* name = new QTableWidgetItem(QString::fromStdString(app.app.name));
    name->setData(metricRowAppIDRole, QString::fromStdString(app.app.id));
    list_->setItem(row, 0, name);
    auto* figure = new QTableWidgetItem(QString::fromStdString(core::Formatters::metric(app.value(metric), metric)));
    figure->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    list_->setItem(row, 1, figure);
  }
  showingSelection_ = false;
  showSelection();
  showHighlight();
}

void MetricTabPage::showSelection() {
  auto& navigation = services_.navigation();
  const auto& selection = navigation.appListSelection();
  std::optional<int> found;
  if (selection) {
    // A selected process shows as its app's row.
    const auto ids = rowAppIDs();
    if (const auto at = std::find(ids.begin(), ids.end(), metricSelectionAppID(*selection)); at != ids.end())
      found = static_cast<int>(at - ids.begin());
  }
  showingSelection_ = true;
  if (found)
    list_->selectRow(*found);
  else
    list_->clearSelection();
  showingSelection_ = false;
  // An app that has left the list (it quit, or the search no longer finds
  // it) is no longer selected: the commands never act on a row not shown.
  if (selection && !found && models_.metrics.appList()) navigation.setAppListSelection(std::nullopt);
}

void MetricTabPage::listSelectionChanged() {
  if (showingSelection_) return;
  auto& navigation = services_.navigation();
  const auto row = selectedRow();
  if (!row) {
    navigation.setAppListSelection(std::nullopt);
    return;
  }
  const auto id = list_->item(*row, 0)->data(metricRowAppIDRole).toString().toStdString();
  navigation.setAppListSelection(AppListSelection{AppListSelection::App{id}});
}

void MetricTabPage::showInspector() {
  const auto pid = services_.navigation().inspectedPID();
  if (inspector_ && inspector_->pid() == pid) return;
  if (inspector_) {
    // Replaced or put away: the old sheet goes without answering for the new.
    auto* old = std::exchange(inspector_, nullptr);
    old->disconnect(this);
    old->close();
    old->deleteLater();
  }
  if (!pid) return;
  std::string name;
  if (const auto& list = models_.metrics.appList())
    for (const auto& [app, processes] : list->processesByApp)
      for (const auto& process : processes)
        if (process.pid == *pid) name = process.name;
  inspector_ = new ProcessInfoSheet(*pid, name, this);
  // However the sheet goes, the request is put away.
  connect(inspector_, &QDialog::finished, this, [this] {
    inspector_->deleteLater();
    inspector_ = nullptr;
    services_.navigation().setInspectedPID(std::nullopt);
  });
  inspector_->open();
}

void MetricTabPage::showHighlight() {
  auto& navigation = services_.navigation();
  const auto& id = navigation.highlightedAppID();
  if (!id) {
    seenHighlight_.reset();
    shownHighlight_.reset();
    return;
  }
  if (seenHighlight_ != id) {
    seenHighlight_ = id;
    // The request is put away after a moment, found or not, unless a newer
    // one replaced it.
    QTimer::singleShot(metricHighlightLength, this, [this, asked = *id] {
      auto& navigation = services_.navigation();
      if (navigation.highlightedAppID() == asked) navigation.setHighlightedAppID(std::nullopt);
    });
  }
  if (shownHighlight_ == id) return;
  const auto ids = rowAppIDs();
  const auto at = std::find(ids.begin(), ids.end(), *id);
  // Not in the list yet: tried again as the list refreshes.
  if (at == ids.end()) return;
  shownHighlight_ = id;
  const int row = static_cast<int>(at - ids.begin());
  navigation.setAppListSelection(AppListSelection{AppListSelection::App{*id}});
  list_->scrollToItem(list_->item(row, 0), QAbstractItemView::PositionAtCenter);
}

void MetricTabPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrangeFigures();
}

}  // namespace ombrelith::ui
