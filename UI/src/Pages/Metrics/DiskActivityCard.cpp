#include "UI/Pages/Metrics/DiskActivityCard.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Metrics/AppBytesRow.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shell/LiveMetrics.h"
#include "UI/Shell/PageServices.h"

namespace ombrelith::ui {

namespace {

// Both queries of one row of a span; absent when either fails or answers a
// figure that is no number.
std::optional<core::SpanTotal> diskSpanRow(core::DailyHistoryStore& store, core::Metric metric, core::Date start,
                                           core::Date boot, core::Date now, std::optional<std::uint64_t> sinceStartup,
                                           std::optional<core::Date> firstRecorded) {
  double beforeBoot = 0;
  if (start < boot) {
    const auto answer = store.total({metric}, start, boot);
    if (!answer || !std::isfinite(*answer)) return std::nullopt;
    beforeBoot = *answer;
  }
  const auto sinceStart = store.total({metric}, start, now);
  if (!sinceStart || !std::isfinite(*sinceStart)) return std::nullopt;
  return core::SpanTotal::combine(start, boot, sinceStartup, beforeBoot, *sinceStart, firstRecorded);
}

const std::string& diskLowerBoundHelp() {
  static const std::string help =
      uiText("At least this much. Ombrelith started recording partway through, so earlier use isn't counted.");
  return help;
}

// A rate of the moment as a whole number; "–" when it is no finite number.
std::string diskRateText(double rate) { return core::Formatters::number(rate, 0); }

QColor diskReadDotColor(ColorScheme scheme) {
  switch (Tokens::customization().palette()) {
    case MetricPalette::graphite:
      return QColor::fromRgbF(0.56f, 0.56f, 0.56f);
    case MetricPalette::distinct:
      return QColor::fromRgbF(0.9f, 0.62f, 0.0f);
    case MetricPalette::standard:
      break;
  }
  return Tokens::Colors::system(SystemColor::orange, scheme);
}

QWidget* diskRowLabel(const std::string& title, const QColor& dot, ColorScheme scheme) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* circle = new QLabel;
  QPixmap pixmap(16, 16);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
  }
  circle->setPixmap(pixmap);
  row->addWidget(circle);
  auto* label = cardLabel(title, Tokens::Typography::body(), false);
  label->setPalette(Tokens::Colors::palette(scheme));
  row->addWidget(label);
  return box;
}

}  // namespace

namespace DiskActivity {

std::string spanTitle(DiskSpan span) {
  switch (span) {
    case DiskSpan::today:
      return uiText("Today");
    case DiskSpan::week:
      return uiText("7 days");
    case DiskSpan::month:
      return uiText("30 days");
    case DiskSpan::year:
      return uiText("Year");
  }
  return {};
}

core::Date spanStart(DiskSpan span, core::Date now, const core::LocalCalendar& calendar) {
  using std::chrono::seconds;
  switch (span) {
    case DiskSpan::today:
      return calendar.startOfDay(now);
    case DiskSpan::week:
      return now - seconds(604'800);
    case DiskSpan::month:
      return now - seconds(2'592'000);
    case DiskSpan::year:
      return now - seconds(31'536'000);
  }
  return now;
}

DiskActivityLoad load(core::DailyHistoryStore& store, const core::Snapshot& snapshot, core::Date now,
                      const core::LocalCalendar& calendar) {
  // A negative uptime is no boot in the future.
  const auto uptime =
      std::max(std::chrono::duration_cast<std::chrono::seconds>(snapshot.system.uptime), std::chrono::seconds(0));
  const core::Date boot = now - uptime;
  const auto& totals = snapshot.system.disk.totals;
  const std::optional<std::uint64_t> readSince = totals ? std::optional(totals->bytesRead) : std::nullopt;
  const std::optional<std::uint64_t> writtenSince = totals ? std::optional(totals->bytesWritten) : std::nullopt;
  const auto first = store.firstRecorded();
  const std::optional<core::Date> firstRecorded = first ? *first : std::nullopt;

  DiskActivityLoad result;
  for (const auto span : spans) {
    const auto start = spanStart(span, now, calendar);
    DiskSpanTotals pair;
    pair.read = diskSpanRow(store, core::Metric::diskRead, start, boot, now, readSince, firstRecorded);
    pair.written = diskSpanRow(store, core::Metric::diskWrite, start, boot, now, writtenSince, firstRecorded);
    result.spans[span] = pair;
  }
  auto writers = store.appTotals({core::Metric::diskWrite}, calendar.startOfDay(now), now, writerRows);
  if (writers) result.writers = std::move(*writers);
  return result;
}

Cell spanCell(const DiskActivityLoad* load, DiskSpan span, bool written) {
  const std::string dash(core::Formatters::dash);
  if (!load) return {dash, std::nullopt};
  const auto found = load->spans.find(span);
  if (found == load->spans.end()) return {dash, std::nullopt};
  const auto& total = written ? found->second.written : found->second.read;
  if (!total) return {dash, std::nullopt};
  if (total->isLowerBound) return {"\u2265 " + core::Formatters::bytes(total->value), diskLowerBoundHelp()};
  return {core::Formatters::bytes(total->value), std::nullopt};
}

std::string sinceStartup(const core::Snapshot* snapshot, bool written) {
  if (!snapshot || !snapshot->system.disk.totals) return std::string(core::Formatters::dash);
  const auto& totals = *snapshot->system.disk.totals;
  return core::Formatters::bytes(written ? totals.bytesWritten : totals.bytesRead);
}

std::string footnote(const core::Snapshot* snapshot, const DiskActivityLoad* load) {
  std::vector<std::string> segments;
  if (snapshot) {
    const auto& disk = snapshot->system.disk;
    if (disk.totals && disk.totals->reads && disk.totals->writes)
      segments.push_back(uiText("Since startup: %@ reads, %@ writes", compactCount(*disk.totals->reads),
                                compactCount(*disk.totals->writes)));
    if (disk.readsPerSecond && disk.writesPerSecond)
      segments.push_back(uiText("Per second now: reads %@, writes %@", diskRateText(*disk.readsPerSecond),
                                diskRateText(*disk.writesPerSecond)));
  }
  if (load) {
    const auto month = load->spans.find(DiskSpan::month);
    if (month != load->spans.end() && month->second.written && !month->second.written->isLowerBound &&
        month->second.written->value > 0 && std::isfinite(month->second.written->value))
      segments.push_back(uiText("about %@ written a day", core::Formatters::bytes(month->second.written->value / 30)));
  }
  std::string line;
  for (const auto& segment : segments) line += (line.empty() ? "" : " \u00b7 ") + segment;
  return line;
}

std::string compactCount(std::uint64_t count) {
  static constexpr std::pair<double, const char*> units[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
  const auto value = static_cast<double>(count);
  for (const auto& [size, suffix] : units) {
    // Rounded to three significant digits first, so 999,999 becomes "1M".
    const double scaled = value / size;
    if (scaled < 0.9995) continue;
    const int digits = scaled >= 99.95 ? 0 : scaled >= 9.995 ? 1 : 2;
    auto text = core::Formatters::number(scaled, digits);
    if (digits > 0) {
      // Trailing zeros and a bare separator go: "1.50" reads "1.5", "1.00" "1".
      while (text.back() == '0') text.pop_back();
      if (!std::isdigit(static_cast<unsigned char>(text.back()))) text.pop_back();
    }
    return text + suffix;
  }
  return std::to_string(count);
}

}  // namespace DiskActivity

DiskActivityCard::DiskActivityCard(LiveMetrics& metrics, AppHistoryModel& appHistory, PageServices& services,
                                   QWidget* parent)
    : QWidget(parent), metrics_(metrics), appHistory_(appHistory), services_(services) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  auto* row = new QHBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(24);

  auto* left = new QVBoxLayout;
  left->setSpacing(12);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(16);
  grid_->setVerticalSpacing(4);
  left->addLayout(grid_);
  footnote_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true);
  footnote_->setWordWrap(true);
  left->addWidget(footnote_);
  left->addStretch();
  row->addLayout(left, 1);

  row->addWidget(cardDivider(Qt::Vertical, desktopColorScheme()));

  auto* right = new QWidget;
  right->setMinimumWidth(220);
  right->setMaximumWidth(300);
  writers_ = new QVBoxLayout(right);
  writers_->setContentsMargins(0, 0, 0, 0);
  writers_->setSpacing(4);
  row->addWidget(right, 0, Qt::AlignTop);

  timer_ = new QTimer(this);
  timer_->setInterval(std::chrono::seconds(DiskActivity::reloadSeconds));
  connect(timer_, &QTimer::timeout, this, &DiskActivityCard::reload);
  timer_->start();

  hadSnapshot_ = metrics_.hasSnapshot();
  connect(&metrics_, &LiveMetrics::snapshotChanged, this, [this] {
    // The first snapshot lets a load run at once.
    if (!hadSnapshot_ && metrics_.hasSnapshot()) {
      hadSnapshot_ = true;
      reload();
    }
    refresh();
  });
  connect(&services_, &PageServices::historyGenerationChanged, this, &DiskActivityCard::reload);
  refresh();
  reload();
}

void DiskActivityCard::reload() {
  auto store = std::dynamic_pointer_cast<core::DailyHistoryStore>(services_.history());
  const auto snapshot = metrics_.snapshot();
  if (!store || !snapshot) return;
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [store, snapshot] {
        return DiskActivity::load(*store, *snapshot, core::ReferenceClock::now(), core::LocalCalendar::current());
      },
      [this, pass](DiskActivityLoad result) {
        if (pass != pass_) return;
        loaded_ = std::move(result);
        refresh();
      });
}

void DiskActivityCard::refresh() {
  const auto scheme = desktopColorScheme();
  const auto* snapshot = metrics_.snapshot().get();
  const auto* load = loaded_ ? &*loaded_ : nullptr;
  discardLayoutItems(*grid_);
  const auto headerFont = Tokens::Typography::subheadline();
  const auto cellFont = cardDigitsFont(Tokens::Typography::body());
  int column = 1;
  for (const auto span : DiskActivity::spans)
    grid_->addWidget(cardLabel(DiskActivity::spanTitle(span), headerFont, true), 0, column++, Qt::AlignRight);
  grid_->addWidget(cardLabel(uiText("Since startup"), headerFont, true), 0, column, Qt::AlignRight);
  for (int line = 0; line < 2; ++line) {
    const bool written = line == 1;
    const auto dot = written ? Tokens::Colors::system(SystemColor::red, scheme) : diskReadDotColor(scheme);
    grid_->addWidget(diskRowLabel(written ? uiText("Written") : uiText("Read"), dot, scheme), line + 1, 0,
                     Qt::AlignLeft);
    column = 1;
    for (const auto span : DiskActivity::spans) {
      const auto cell = DiskActivity::spanCell(load, span, written);
      auto* label = cardLabel(cell.text, cellFont, false);
      if (cell.help) label->setToolTip(QString::fromStdString(*cell.help));
      grid_->addWidget(label, line + 1, column++, Qt::AlignRight);
    }
    grid_->addWidget(
        cardLabel(DiskActivity::sinceStartup(snapshot, written), cardDigitsFont(Tokens::Typography::headline()), false),
        line + 1, column, Qt::AlignRight);
  }
  footnote_->setText(QString::fromStdString(DiskActivity::footnote(snapshot, load)));
  footnote_->setVisible(!footnote_->text().isEmpty());

  discardLayoutItems(*writers_);
  writers_->addWidget(cardLabel(uiText("Written today"), Tokens::Typography::subheadline(), true));
  const auto& writers = load ? load->writers : std::vector<core::AppTotal>{};
  if (writers.empty())
    writers_->addWidget(cardLabel(uiText("Nothing recorded yet."), Tokens::Typography::body(), true));
  for (std::size_t index = 0; index < writers.size() && index < DiskActivity::writerRows; ++index)
    writers_->addWidget(
        cardAppBytesRow(appHistory_, writers[index].app, writers[index].value, Tokens::IconSize::small));
  writers_->addStretch();
}

void DiskActivityCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
