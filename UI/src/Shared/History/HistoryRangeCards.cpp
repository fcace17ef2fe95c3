/*
 * Two cards over the History page's range: how long apps were in front, and which apps crashed or
 * hung. Both follow one pattern: a change of range or history generation starts a read off the
 * interface thread, the result is kept in members, and rebuild() throws the rows away and makes
 * them again from those members. A pass counter, raised with each read, lets a late result be
 * recognised and dropped. Hidden cards do not read; being shown starts a fresh read, which also
 * picks up a range set meanwhile.
 */
#include "Shared/History/HistoryRangeCards.h"

#include <unistd.h>

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <map>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/CoredumpJournal.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Foundation/ContinuousRepeat.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// A bar of the share of the largest, never shorter than 2 points.
class RangeShareBar : public QWidget {
 public:
  explicit RangeShareBar(double share) : share_(share) {
    markDecorative(this);  // the row's figure says the share
    setFixedHeight(static_cast<int>(TimeInFrontCard::barHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Tokens::Colors::accent(desktopColorScheme());
    fill.setAlphaF(static_cast<float>(Tokens::Opacity::strong));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // At 200 points wide a share of 0.5 gives 100 points; a share of 0.005 would give 1 and is
    // raised to 2, so a tiny entry stays visible.
    const double length = std::max(TimeInFrontCard::minimumBar, width() * share_);
    painter.drawPath(Tokens::Shapes::capsule(QRectF(0, 0, length, height())));
  }

 private:
  double share_;
};

// Takes the items out one by one, since takeAt() hands their ownership to the caller. A nested row
// is an item that is itself a layout: its own items go first, then deleting the item deletes the
// row. For rows and stretches widget() is null, and deleting null does nothing.
void rangeCardEmpty(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (item->layout()) rangeCardEmpty(item->layout());
    delete item->widget();
    delete item;
  }
}

// Makes a file name of a report id. Anything but letters, digits, '-', '.' and '_' becomes '_', so
// a slash cannot lead into another folder: "coredump:ab:12:34" gives "coredump_ab_12_34.txt". An
// empty id gives "report.txt", and ".x" gives "report.x.txt", so the file is never a hidden one.
std::string reportFileName(const std::string& id) {
  std::string name;
  for (const char c : id)
    name += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_') ? c : '_';
  if (name.empty() || name.front() == '.') name.insert(0, "report");
  return name + ".txt";
}

}  // namespace

std::string rangeKey(core::HistoryRange range, std::int64_t generation) {
  return std::string(core::toString(range)) + "-" + std::to_string(generation);
}

// ---- Time in front ------------------------------------------------------------

TimeInFrontCard::TimeInFrontCard(std::shared_ptr<core::FocusStore> store, core::HistoryRange range,
                                 PageServices& services)
    : store_(std::move(store)), range_(range), services_(services) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  content_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  content_->setContentsMargins(pad, pad, pad, pad);
  content_->setSpacing(8);
  // Only set up here: showEvent() starts the repeat and hideEvent() stops it, so a hidden card
  // does not keep reading the store.
  repeat_ = new ContinuousRepeat(refreshInterval, [this] { refresh(); }, this);
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    if (!isVisible()) return;
    refresh();
    repeat_->start();
  });
  // Gives the card its content before the first read lands, from the empty list and a total of 0.
  rebuild();
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, &TimeInFrontCard::rebuild);
  connect(&services_, &PageServices::desktopTellsFrontmostChanged, this, &TimeInFrontCard::rebuild);
}

std::string TimeInFrontCard::key() const { return rangeKey(range_, services_.historyGeneration()); }

std::string TimeInFrontCard::headline(double active, core::HistoryRange range) {
  if (active > 0)
    return uiText("In use for ") + HistoryTexts::durationText(active) + " \u00b7 " + core::label(range);
  return uiText("Ombrelith notes which app is in front while you use your computer. Nothing yet.");
}

std::string TimeInFrontCard::unrecordedText() {
  return uiText(
      "This desktop doesn't tell apps which window is in front, so the time in use isn't recorded here. A Wayland "
      "session tells it only where its compositor does; GNOME needs an extension for it.");
}

double TimeInFrontCard::share(const std::vector<core::AppTotal>& apps, std::size_t index) {
  // The bounds test comes first, so front() is not reached on an empty list. The negated
  // comparison also sends a NaN value to 0. With values 120 and 30, index 1 gives 0.25; the clamp
  // holds the share at 1 should a later entry be larger than the first.
  if (index >= apps.size() || !(apps.front().value > 0)) return 0;
  return std::clamp(apps[index].value / apps.front().value, 0.0, 1.0);
}

void TimeInFrontCard::setRange(core::HistoryRange range) {
  if (range == range_) return;
  range_ = range;
  // A hidden card just keeps the new range; showEvent() reads with it later.
  if (!isVisible()) return;
  refresh();
  repeat_->start();
}

void TimeInFrontCard::refresh() {
  // Reads can overlap and end in any order. Each takes a number here and its result counts only
  // while that number is still the latest: with passes 4 and 5 under way, the result of 4 is
  // dropped even if it lands last.
  const auto pass = ++pass_;
  const auto now = core::ReferenceClock::now();
  const auto from = now - core::duration(range_);
  loadOffInterfaceThread(
      services_.runner(), this,
      [store = store_, from, now] {
        auto apps = store->timeByApp(from, now, appLimit);
        auto total = store->totalTime(from, now);
        // A read that gives no value counts as an empty list or a total of 0, so the card falls
        // back to its empty text rather than keeping old figures.
        return std::pair{apps ? std::move(*apps) : std::vector<core::AppTotal>{}, total ? *total : 0.0};
      },
      [this, pass](std::pair<std::vector<core::AppTotal>, double> read) {
        // A read of a range or generation since replaced is dropped.
        if (pass != pass_) return;
        apps_ = std::move(read.first);
        active_ = read.second;
        rebuild();
      });
}

// Makes the card's content anew from apps_ and active_ without reading the store, so a change of
// appearance can call it directly. Where the desktop does not tell the front window, the
// explanation is added, and the headline stays only if there is recorded time to show.
void TimeInFrontCard::rebuild() {
  rangeCardEmpty(content_);
  const bool recorded = services_.desktopTellsFrontmost();
  // Without a word, an empty card under such a desktop would read as a
  // computer nobody used.
  if (recorded || active_ > 0)
    content_->addWidget(cardLabel(headline(active_, range_), cardDigitsFont(Tokens::Typography::subheadline()), true));
  if (!recorded) {
    auto* unrecorded = cardLabel(unrecordedText(), Tokens::Typography::subheadline(), true);
    unrecorded->setWordWrap(true);
    unrecorded->setObjectName(QStringLiteral("timeInUseUnrecorded"));
    content_->addWidget(unrecorded);
  }
  for (std::size_t i = 0; i < apps_.size(); ++i) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* name = new CardElidedLabel(apps_[i].app.name, Tokens::Typography::body(), false, Qt::ElideRight);
    name->setFixedWidth(static_cast<int>(nameWidth));
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(name);
    // Stretch 1 gives the bar the width left between the two fixed columns, so the bars of the
    // rows start and end alike and their lengths can be compared.
    row->addWidget(new RangeShareBar(share(apps_, i)), 1);
    auto* length = cardLabel(HistoryTexts::durationText(apps_[i].value), cardDigitsFont(Tokens::Typography::body()), true);
    length->setFixedWidth(static_cast<int>(durationWidth));
    length->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(length);
    content_->addLayout(row);
  }
}

void TimeInFrontCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

void TimeInFrontCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Reads at once, as the repeat stood still while the card was hidden and the figures may be old.
  refresh();
  repeat_->start();
}

void TimeInFrontCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  repeat_->stop();
}

// ---- Crashes --------------------------------------------------------------------

CrashesCard::CrashesCard(std::shared_ptr<core::CrashReportSource> source, core::HistoryRange range,
                         PageServices& services)
    : source_(std::move(source)), range_(range), services_(services) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  content_ = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  content_->setContentsMargins(pad, pad, pad, pad);
  content_->setSpacing(8);
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    if (isVisible()) reload();
  });
  rebuild();
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, &CrashesCard::rebuild);
}

std::string CrashesCard::key() const { return rangeKey(range_, services_.historyGeneration()); }

// Counts crashes and hangs per app name in one pass. Date, path and id of a group come from the
// first report met for that app, so the reports have to arrive newest first for them to be the
// latest. A crash of A, a hang of B and a hang of A give A with 1 and 1, then B with 0 and 1.
std::vector<CrashesCard::AppCrashes> CrashesCard::grouped(const std::vector<core::CrashReport>& reports) {
  std::vector<AppCrashes> groups;
  std::map<std::string, std::size_t> byName;
  for (const auto& report : reports) {
    // The next free index is offered as the value. For a new name it is kept and names the entry
    // pushed right after; for a known name emplace() changes nothing and returns the index stored
    // earlier.
    auto [found, fresh] = byName.emplace(report.appName, groups.size());
    if (fresh) groups.push_back({report.appName, 0, 0, report.at, report.path, report.id});
    // Taken only after the push, which may move the vector's elements and would leave an earlier
    // reference dangling.
    auto& group = groups[found->second];
    (report.kind == core::CrashReport::Kind::hang ? group.hangs : group.crashes) += 1;
  }
  // The most troubled app comes first, and equal sums are ordered by the later report. The stable
  // sort keeps the order of arrival where both are equal.
  std::stable_sort(groups.begin(), groups.end(), [](const AppCrashes& a, const AppCrashes& b) {
    const auto sumA = a.crashes + a.hangs, sumB = b.crashes + b.hangs;
    if (sumA != sumB) return sumA > sumB;
    return a.latest > b.latest;
  });
  return groups;
}

// 2 and 1 give "Crashes: 2 · Hangs: 1", 0 and 1 give "Hangs: 1", and the dot appears only between
// two parts. Two zeros give an empty text.
std::string CrashesCard::countsText(std::int64_t crashes, std::int64_t hangs) {
  std::string text;
  if (crashes >= 1) text = uiText("Crashes: ") + std::to_string(crashes);
  if (hangs >= 1) text += (text.empty() ? "" : " \u00b7 ") + uiText("Hangs: ") + std::to_string(hangs);
  return text;
}

std::string CrashesCard::reportText(const core::CrashReport& report, const std::map<std::string, std::string>& fields) {
  std::string text = (report.kind == core::CrashReport::Kind::hang ? uiText("%@ stopped responding", report.appName)
                                                                   : uiText("%@ quit unexpectedly", report.appName)) +
                     "\n\n";
  const core::LocalCalendar calendar = core::LocalCalendar::current();
  text += uiText("Time: ") + HistoryDates::abbreviatedDateTime(report.at, calendar) + "\n";
  // Optional facts get a line only when the report has them; the time and the report's id are
  // written in any case.
  if (report.bundleID) text += uiText("App: ") + *report.bundleID + "\n";
  if (report.appVersion) text += uiText("Version: ") + *report.appVersion + "\n";
  if (!report.path.empty()) text += uiText("Core file: ") + report.path + "\n";
  text += uiText("Report: ") + report.id + "\n";
  if (!fields.empty()) {
    text += "\n" + uiText("Journal entry") + "\n";
    for (const auto& [name, value] : fields)
      if (name != "COREDUMP") text += name + "=" + value + "\n";
  }
  return text;
}

std::filesystem::path CrashesCard::reportsFolder() { return core::cacheDirectory() / "reports"; }

std::optional<std::filesystem::path> CrashesCard::writeReport(const core::CrashReport& report,
                                                              const std::map<std::string, std::string>& fields,
                                                              const std::filesystem::path& folder) {
  // A result that tests true means the folder could not be made, the reverse of
  // writeFileAtomically() below, where true means success.
  if (core::createPrivateDirectories(folder)) return std::nullopt;
  const auto file = folder / reportFileName(report.id);
  if (!core::writeFileAtomically(file, reportText(report, fields), 0600)) return std::nullopt;
  return file;
}

void CrashesCard::openReport(const AppCrashes& entry) {
  // The button holds a copy of its row, while reports_ may have been replaced since it was built.
  // The report is looked up again by id, and if it is gone nothing happens.
  const auto found = std::find_if(reports_.begin(), reports_.end(),
                                  [&](const core::CrashReport& report) { return report.id == entry.reportID; });
  if (found == reports_.end()) return;
  loadOffInterfaceThread(
      services_.runner(), this,
      [report = *found]() -> std::optional<std::filesystem::path> {
        // Stays empty when the id is no coredump's, the journal cannot be read or no entry
        // matches; the text report is then written without its journal section.
        std::map<std::string, std::string> fields;
        // A coredump's id is "coredump:<boot>:<pid>:<time>": its journal entry
        // gives the readable fields.
        if (report.id.starts_with("coredump:")) {
          // "coredump:" is 9 characters long, so for "coredump:ab12:77:1700" the boot is "ab12"
          // from position 9. The rest starts after it and its colon, at 10 + 4 = 14, with
          // "77:1700", and the part before the next colon is the process id "77".
          const auto boot = report.id.substr(9, report.id.find(':', 9) - 9);
          const auto rest = report.id.substr(10 + boot.size());
          const auto pid = rest.substr(0, rest.find(':'));
          // The search begins two seconds before the report's time, so an entry stamped slightly
          // earlier is still found.
          const auto since = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
              std::chrono::system_clock::from_time_t(0) +
              std::chrono::duration<double>(core::ReferenceClock::toUnixSeconds(report.at) - 2));
          if (auto entries = platform::readCoredumpEntries(since, ::getuid(), 200))
            for (const auto& entry : *entries) {
              const auto get = [&](const char* key) {
                const auto it = entry.find(key);
                return it == entry.end() ? std::string() : it->second;
              };
              // Process ids start over with each boot, so the id alone could match another crash;
              // boot and process must both agree. The first match ends the search.
              if (get("_BOOT_ID") == boot && get("COREDUMP_PID") == pid) {
                fields = entry;
                break;
              }
            }
        }
        return writeReport(report, fields, reportsFolder());
      },
      [](std::optional<std::filesystem::path> file) {
        // Only the text report written just now is ever opened.
        if (!file || !QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file->string()))))
          core::logger("app", "history")->warn("A crash report could not be opened");
      });
}

void CrashesCard::setRange(core::HistoryRange range) {
  if (range == range_) return;
  range_ = range;
  if (isVisible()) reload();
}

void CrashesCard::reload() {
  // Raised before the check for a source, so a card without one also drops whatever read is still
  // under way.
  const auto pass = ++pass_;
  if (!source_) {
    reports_.clear();
    rebuild();
    return;
  }
  // The window ends now and reaches back by the length of the range, so each reload moves it
  // forward.
  const auto since = core::ReferenceClock::now() - core::duration(range_);
  loadOffInterfaceThread(
      services_.runner(), this, [source = source_, since] { return source->reports(since); },
      [this, pass](std::vector<core::CrashReport> reports) {
        if (pass != pass_) return;
        reports_ = std::move(reports);
        rebuild();
      });
}

// Shows one line of text when there are no reports, otherwise a row per app. It works from
// reports_ alone, so a change of appearance reads nothing again.
void CrashesCard::rebuild() {
  rangeCardEmpty(content_);
  const auto scheme = desktopColorScheme();
  if (reports_.empty()) {
    content_->addWidget(cardLabel(uiText("No crashes or hangs in this range."), Tokens::Typography::body(), true));
    return;
  }
  // One moment for the whole list, so that equal dates read the same in each row.
  const auto now = core::ReferenceClock::now();
  for (const auto& entry : grouped(reports_)) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new RowSymbol("exclamationmark.triangle.fill", Tokens::Colors::system(SystemColor::orange, scheme)));
    // The name column is 180 points, narrower on a narrow page, where the
    // name and the counts wrap instead of running past the card.
    auto* name = new NarrowingColumn(static_cast<int>(nameWidth), static_cast<int>(nameLeast));
    auto* nameBox = new QVBoxLayout(name);
    nameBox->setContentsMargins(0, 0, 0, 0);
    auto* nameLabel = cardLabel(entry.name, Tokens::Typography::body(), false);
    nameLabel->setWordWrap(true);
    nameBox->addWidget(nameLabel);
    row->addWidget(name);
    auto* counts = cardLabel(countsText(entry.crashes, entry.hangs), Tokens::Typography::body(), true);
    counts->setWordWrap(true);
    row->addWidget(counts);
    row->addStretch(1);
    row->addWidget(cardLabel(HistoryDates::relative(entry.latest, now), Tokens::Typography::body(), true));
    auto* open = new QPushButton(QString::fromStdString(uiText("Open Report")));
    open->setFlat(true);
    open->setToolTip(plainToolTip(uiText("Opens the latest report as text")));
    // The row is captured by value: the vector from grouped() lives only as long as the loop,
    // while the button is clicked later.
    connect(open, &QPushButton::clicked, this, [this, entry] { openReport(entry); });
    row->addWidget(open);
    content_->addLayout(row);
  }
}

void CrashesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

void CrashesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // There is no repeat here: the list is read again when the card is shown, its range changes or
  // the history generation moves on.
  reload();
}

}  // namespace ombrelith::ui
