/*
 * Lists notable system reports, such as restarts after a crash and apps closed for lack of memory,
 * with a button to open each one. Loading goes in stages: the reader delivers the reports, routine
 * ones are dropped, owner names are looked up off the interface thread, and then the busiest apps
 * before each restart are fetched one restart at a time. Every stage stores its result in the card
 * and has all rows rebuilt from that state, so rows gain detail as answers come in. A pass number
 * taken at the start of a reload is checked at each answer, and an outdated chain stops there.
 */
#include "Shared/History/FlaggedCard.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <type_traits>
#include <unordered_map>

#include "Core/Devices/BatteryForecast.h"
#include "Core/Devices/PowerEventStore.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Core/Slowdown/MacReportText.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/DesktopEntries.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/CenteredIconLabel.h"
#include "UI/Foundation/ChartKit.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

// With a sample, refresh() draws it and reload() returns at once. Both are virtual, but called
// from a constructor they run this class's own versions.
FlaggedCard::FlaggedCard(MacReportsReader reports, PageServices& services,
                         std::optional<std::vector<core::MacReport>> sample)
    : InsightCard(services), reports_reader_(std::move(reports)), sample_(std::move(sample)) {
  refresh();
  reload();
}

std::vector<core::MacReport> FlaggedCard::kept(const std::vector<core::MacReport>& reports) {
  // Folding has to come before the filter: how often a CPU report was seen helps decide whether it
  // is routine, and folding is what brings repeats together.
  auto folded = core::MacReport::collapsed(reports);
  // Routine: disk writes under 8 GB at under 1 MB a second (or over no
  // time), and CPU reports seen twice or less.
  std::erase_if(folded, [](const core::MacReport& report) { return !report.isNotable(); });
  return folded;
}

std::vector<std::string> FlaggedCard::busiestBefore(core::DailyHistoryStore& store, core::Date at) {
  auto series = store.series(core::Metric::cpu, std::nullopt, at - std::chrono::duration<double>(panicLookBack), at);
  // Recording may have stopped some time before the panic, so the window hangs on the last
  // processor point found. For a panic at 14:00 with a last point at 13:47 it runs from 13:37 to
  // 13:48; with no point at all, from 13:50 to 14:01.
  const core::Date anchor = series && !series->empty() ? series->back().at : at;
  auto apps =
      store.topApps(core::Metric::cpu, anchor - std::chrono::seconds(600), anchor + std::chrono::seconds(60), 3);
  std::vector<std::string> names;
  for (const auto& app : apps ? *apps : std::vector<core::AppTotal>{}) names.push_back(app.app.name);
  return names;
}

std::map<std::string, std::string> FlaggedCard::ownerNames(const std::vector<core::MacReport>& reports) {
  std::map<std::string, std::string> names;
  const auto folders = platform::dataFoldersFromEnvironment();
  for (const auto& report : reports) {
    // Several reports can share an owner, and a name already found is not looked up again.
    if (!report.ownerBundleID || names.contains(*report.ownerBundleID)) continue;
    const auto file = platform::findDesktopFile(*report.ownerBundleID, folders);
    if (!file) continue;
    // An owner whose entry has no name is left out of the map, and its reports are then described
    // without one.
    if (const auto entry = platform::readDesktopEntry(*file); entry && entry->name)
      names[*report.ownerBundleID] = *entry->name;
  }
  return names;
}

bool FlaggedCard::canOpen(const std::filesystem::path& file) {
  std::error_code error;
  // symlink_status looks at the link itself, so a symbolic link is refused even when it points to
  // a regular file.
  const auto status = std::filesystem::symlink_status(file, error);
  if (error || status.type() != std::filesystem::file_type::regular) return false;
  using P = std::filesystem::perms;
  // Any one execute bit is enough to refuse: mode 0644 leaves nothing under the mask and passes,
  // 0744 leaves owner_exec and fails.
  return (status.permissions() & (P::owner_exec | P::group_exec | P::others_exec)) == P::none;
}

void FlaggedCard::reload() {
  // A sample is final: owners_ and before_ stay empty, so its rows show neither owner names nor
  // busiest apps.
  if (sample_) return;
  const auto pass = ++pass_;
  reports_reader_(days, core::ReferenceClock::now(),
                  [this, pass, guard = QPointer<FlaggedCard>(this)](std::vector<core::MacReport> reports) {
                    // The reader may answer after the card is gone. guard has to be tested first,
                    // because reading pass_ already needs a living card.
                    if (!guard || pass != pass_) return;
                    auto keptReports = kept(reports);
                    loadOffInterfaceThread(
                        services_.runner(), this, [keptReports] { return ownerNames(keptReports); },
                        [this, pass, keptReports](std::map<std::string, std::string> owners) {
                          if (pass != pass_) return;
                          // Names and reports are stored together before the redraw, so a new
                          // report does not first appear without its owner's name.
                          owners_ = std::move(owners);
                          reports_ = keptReports;
                          refresh();
                          std::vector<core::MacReport> panics;
                          for (const auto& report : reports_)
                            if (report.isRestart()) panics.push_back(report);
                          lookUpPanics(pass, std::move(panics));
                        });
                  });
}

// Takes the first panic off the list, looks it up and calls itself with the rest once the answer
// is in. It ends when the list is empty, and does nothing if the history store has no daily data.
void FlaggedCard::lookUpPanics(std::uint64_t pass, std::vector<core::MacReport> panics) {
  auto daily = std::dynamic_pointer_cast<core::DailyHistoryStore>(services_.history());
  if (!daily || panics.empty()) return;
  // A copy, not a reference: the erase on the next line would put another panic in its place.
  const auto report = panics.front();
  panics.erase(panics.begin());
  loadOffInterfaceThread(
      services_.runner(), this, [daily, at = report.at] { return busiestBefore(*daily, at); },
      [this, pass, id = report.id, rest = std::move(panics)](std::vector<std::string> names) mutable {
        if (pass != pass_) return;
        // before_ is keyed by report id and not cleared by a reload, so a panic answered earlier
        // keeps its line while it is asked about again.
        before_[id] = std::move(names);  // panic by panic, as each answer comes
        refresh();
        lookUpPanics(pass, std::move(rest));
      });
}

// Rebuilds the whole card from shown(), owners_ and before_, so it can be called after any stage,
// whichever of them are filled.
void FlaggedCard::refresh() {
  clearContent();
  content_->addWidget(cardWrapped(uiText(
      "Restarts after a crash, apps closed because memory ran out and heavy disk writing, as the system reported them "
      "in the last 30 days. Routine reports are left out.")));
  const auto& list = shown();
  if (list.empty()) {
    auto* none = cardLabel(uiText("Nothing flagged in the last 30 days."), Tokens::Typography::body(), true);
    none->setContentsMargins(0, 8, 0, 8);
    content_->addWidget(none);
    return;
  }
  const auto scheme = desktopColorScheme();
  const auto now = core::ReferenceClock::now();
  // Rows past the first 12 are left out: of 30 reports, the first 12 in list order are shown.
  for (std::size_t i = 0; i < std::min(list.size(), shownRows); ++i) {
    const auto& report = list[i];
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The drive symbol stays for a kind that none of the tests below names.
    std::string symbol = "internaldrive";
    bool orange = false;
    std::visit(
        [&](const auto& kind) {
          using K = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<K, core::MacReport::CPU>) symbol = "cpu";
          if constexpr (std::is_same_v<K, core::MacReport::Wakeups>) symbol = "alarm";
          if constexpr (std::is_same_v<K, core::MacReport::Panic>) symbol = "exclamationmark.octagon", orange = true;
          if constexpr (std::is_same_v<K, core::MacReport::MemoryKill>) symbol = "memorychip", orange = true;
          if constexpr (std::is_same_v<K, core::MacReport::ShutdownStall>) symbol = "power";
        },
        report.kind);
    auto* icon = new QLabel;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    {
      QPainter painter(&pixmap);
      painter.setRenderHint(QPainter::Antialiasing);
      Symbols::paint(
          painter, symbol, QRectF(0, 0, 16, 16),
          orange ? Tokens::Colors::system(SystemColor::orange, scheme) : Tokens::Colors::secondaryLabel(scheme));
    }
    icon->setPixmap(pixmap);
    markDecorative(icon);  // the report's line beside it says it
    icon->setFixedWidth(16);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    std::optional<std::string> owner;
    // owner stays unset when the report has no owner id or no name was found for it.
    if (report.ownerBundleID)
      if (auto found = owners_.find(*report.ownerBundleID); found != owners_.end()) owner = found->second;
    auto* line = cardLabel(core::MacReportText::describe(report, owner), Tokens::Typography::body(), false);
    // Whole, on as many lines as a narrow page needs.
    line->setWordWrap(true);
    if (const auto* panic = std::get_if<core::MacReport::Panic>(&report.kind))
      line->setToolTip(plainToolTip(panic->summary));
    text->addWidget(line);
    // The entry is missing until its lookup has answered, and its list is empty when no apps were
    // found; either way the line is left out.
    if (auto found = before_.find(report.id); found != before_.end() && !found->second.empty())
      text->addWidget(cardLabel(uiText("Busiest just before: %@", core::Formatters::andList(found->second)),
                                Tokens::Typography::subheadline(), true));
    row->addLayout(text, 1);
    row->addSpacing(12);
    row->addWidget(cardLabel(HistoryDates::relative(report.at, now), Tokens::Typography::subheadline(), true), 0,
                   Qt::AlignTop);
    auto* open = new QPushButton(QString::fromStdString(uiText("Open Report")));
    open->setFlat(true);
    // The path is copied because `report` refers into a list that a later reload replaces.
    // canOpen() runs at the click, so the file is judged as it is then, and a refused one does
    // nothing.
    connect(open, &QPushButton::clicked, this, [path = report.path] {
      if (canOpen(path)) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    });
    row->addWidget(open, 0, Qt::AlignTop);
    content_->addLayout(row);
  }
}

}  // namespace ombrelith::ui
