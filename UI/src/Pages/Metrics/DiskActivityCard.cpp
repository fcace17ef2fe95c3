/*
 * Builds the card that shows how many bytes the disk read and wrote over several spans and since
 * startup, beside the apps that wrote the most today. The history store is queried off the
 * interface thread by load, whose answer is kept in loaded_. The since-startup figures and the
 * current rates come straight from the live snapshot, so they change without a load. Each snapshot
 * and each accepted load leads to refresh, which makes the labels anew and has arrange place them,
 * while a resize only moves the labels already there. The free functions of DiskActivity turn
 * snapshot and load into texts and need no widget.
 */
#include "UI/Pages/Metrics/DiskActivityCard.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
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
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// Where the history read as "before startup" ends. The store adds up whole
// buckets, each with the window its start lies in, so a window ending at
// startup took in all of the bucket startup fell in, the writing after
// startup too, which the kernel's counter counts again; and as that bucket
// is an hour for the year but a quarter for the week, spans holding the
// same recorded time disagreed. The whole hour before startup is where the
// buckets of every tier begin.
core::Date diskRecordedBeforeBoot(core::Date boot) {
  // A boot at Unix second 7,500 gives floor(2.08) * 3600 = 7,200, so the 300 seconds between that
  // hour and the boot are left out of the recorded part.
  const double unix = core::ReferenceClock::toUnixSeconds(boot);
  return core::ReferenceClock::fromUnixSeconds(std::floor(unix / 3600) * 3600);
}

// Both queries of one row of a span; absent when either fails or answers a
// figure that is no number.
std::optional<core::SpanTotal> diskSpanRow(core::DailyHistoryStore& store, core::Metric metric, core::Date start,
                                           core::Date boot, core::Date now, std::optional<std::uint64_t> sinceStartup,
                                           std::optional<core::Date> firstRecorded) {
  double beforeBoot = 0;
  // The second test matters when the span starts within the hour of the boot: with a start at
  // 10:10 and a boot at 10:40 the recorded part would end at 10:00, before it began. The query is
  // then skipped and beforeBoot stays 0.
  if (const auto recordedUntil = diskRecordedBeforeBoot(boot); start < boot && start < recordedUntil) {
    const auto answer = store.total({metric}, start, recordedUntil);
    // One failed query drops the whole row, so a sum that lacks one of its parts is never shown as
    // a figure.
    if (!answer || !std::isfinite(*answer)) return std::nullopt;
    beforeBoot = *answer;
  }
  // Covers the whole span from its start, not from the boot. The similarly named sinceStartup is
  // the kernel's counter, and combine is given both.
  const auto sinceStart = store.total({metric}, start, now);
  if (!sinceStart || !std::isfinite(*sinceStart)) return std::nullopt;
  return core::SpanTotal::combine(start, boot, sinceStartup, beforeBoot, *sinceStart, firstRecorded);
}

const std::string& diskLowerBoundHelp() {
  // Looked up on the first call and kept from then on, which is what makes it possible to return a
  // reference.
  static const std::string help =
      uiText("At least this much. Ombrelith started recording partway through, so earlier use isn't counted.");
  return help;
}

// A rate of the moment as a whole number; "–" when it is no finite number.
std::string diskRateText(double rate) { return core::Formatters::number(rate, 0); }

QColor diskReadDotColor(ColorScheme scheme) {
  // The standard palette leaves the switch for the system orange below, which is also the answer
  // for a value outside the enumerators.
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

// The returned box has no parent yet; it gains one when arrange adds it to the grid.
QWidget* diskRowLabel(const std::string& title, const QColor& dot, ColorScheme scheme) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto* circle = new QLabel;
  QPixmap pixmap(16, 16);
  // Sixteen pixels at a ratio of 2 make a dot 8 units wide, which is why the ellipse below is
  // drawn as 8 by 8.
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  {
    // The braces end the painter before the pixmap is handed to the label, as a pixmap must not be
    // copied while it is being painted on.
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(dot);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
  }
  circle->setPixmap(pixmap);
  markDecorative(circle);  // a legend dot beside its title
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

// Only today follows the calendar and starts at local midnight. The others go back a fixed number
// of seconds, 604,800 being 7 * 86,400, so across a clock change their start shifts by an hour of
// local time.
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

// Runs away from the interface thread, so it works on its arguments alone and touches no widget or
// member of the card. Every span is measured against the same now and boot, which keeps the
// columns comparable.
DiskActivityLoad load(core::DailyHistoryStore& store, const core::Snapshot& snapshot, core::Date now,
                      const core::LocalCalendar& calendar) {
  // A negative uptime is no boot in the future.
  const auto uptime =
      std::max(std::chrono::duration_cast<std::chrono::seconds>(snapshot.system.uptime), std::chrono::seconds(0));
  const core::Date boot = now - uptime;
  const auto& totals = snapshot.system.disk.totals;
  // Missing kernel totals stay absent and do not become 0, so combine can tell an unknown count
  // from a disk that did nothing.
  const std::optional<std::uint64_t> readSince = totals ? std::optional(totals->bytesRead) : std::nullopt;
  const std::optional<std::uint64_t> writtenSince = totals ? std::optional(totals->bytesWritten) : std::nullopt;
  const auto first = store.firstRecorded();
  // An absent answer and an answer without a date both end as no date, and the rows are still
  // worked out.
  const std::optional<core::Date> firstRecorded = first ? *first : std::nullopt;

  DiskActivityLoad result;
  for (const auto span : spans) {
    const auto start = spanStart(span, now, calendar);
    DiskSpanTotals pair;
    // Reads and writes are queried apart, so a failure leaves a dash in one cell and not in its
    // neighbours.
    pair.read = diskSpanRow(store, core::Metric::diskRead, start, boot, now, readSince, firstRecorded);
    pair.written = diskSpanRow(store, core::Metric::diskWrite, start, boot, now, writtenSince, firstRecorded);
    result.spans[span] = pair;
  }
  // Starts at the same local midnight as the today span and asks for no more rows than the card
  // lists. Without an answer the list stays empty and the rest of the load still counts.
  auto writers = store.appTotals({core::Metric::diskWrite}, calendar.startOfDay(now), now, writerRows);
  if (writers) result.writers = std::move(*writers);
  return result;
}

std::string sinceStartupTitle() { return uiText("Since startup (kernel)"); }

std::string spansCaption() { return uiText("Recorded history plus the kernel's count"); }

std::string writersTitle() { return uiText("Written by apps today"); }

std::string writersHelp() {
  return uiText("What apps wrote since midnight, as recorded. The system's own writing isn't counted.");
}

// A dash stands for three cases: nothing loaded yet, a span the load does not hold, and a query
// that failed. A measured total of 0 is none of these and is printed as a figure.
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

// Reads the snapshot and not the load, so this column can be filled while the spans still show
// dashes.
std::string sinceStartup(const core::Snapshot* snapshot, bool written) {
  if (!snapshot || !snapshot->system.disk.totals) return std::string(core::Formatters::dash);
  const auto& totals = *snapshot->system.disk.totals;
  return core::Formatters::bytes(written ? totals.bytesWritten : totals.bytesRead);
}

// Each part is left out when one of its figures is missing, and the separator goes only between
// parts. With nothing to say the result is empty, which makes refresh hide the label.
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
    // A lower bound is refused because dividing a partly recorded month by 30 would give too small
    // a daily figure. A full month of 300 GB reads as about 10 GB a day.
    if (month != load->spans.end() && month->second.written && !month->second.written->isLowerBound &&
        month->second.written->value > 0 && std::isfinite(month->second.written->value))
      segments.push_back(uiText("about %@ written a day", core::Formatters::bytes(month->second.written->value / 30)));
  }
  std::string line;
  for (const auto& segment : segments) line += (line.empty() ? "" : " \u00b7 ") + segment;
  return line;
}

// Tries the units from the largest down and takes the first that fits, so 1,234,567 becomes
// "1.23M". Counts below 1,000 fit none and are printed in full.
std::string compactCount(std::uint64_t count) {
  static constexpr std::pair<double, const char*> units[] = {{1e12, "T"}, {1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
  const auto value = static_cast<double>(count);
  for (const auto& [size, suffix] : units) {
    // Rounded to three significant digits first, so 999,999 becomes "1M".
    const double scaled = value / size;
    // The limit is 0.9995 and not 1 so that rounding cannot yield four digits: 999,600 would read
    // "1000K", but at 0.9996 of a million it is taken here and reads "1M". 999,499 stays below the
    // limit and reads "999K".
    if (scaled < 0.9995) continue;
    // The bounds sit just under 100 and 10 for the same reason: 9.996 is given one decimal, since
    // rounding carries it to 10.0. 12,345 is scaled to 12.345 and reads "12.3K".
    const int digits = scaled >= 99.95 ? 0 : scaled >= 9.995 ? 1 : 2;
    auto text = core::Formatters::number(scaled, digits);
    // Whole numbers must skip the trimming, or "100" would lose its zeros and read "1".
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

// Sets up the parts that last as long as the card; the labels in the grid and the writers' list
// are left to refresh. The caption, footnote, divider and writers' box must exist before the first
// refresh, which measures or fills them.
DiskActivityCard::DiskActivityCard(LiveMetrics& metrics, AppHistoryModel& appHistory, PageServices& services,
                                   QWidget* parent)
    : QWidget(parent), metrics_(metrics), appHistory_(appHistory), services_(services) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  row_->setContentsMargins(pad, pad, pad, pad);
  row_->setSpacing(24);
  // The card takes the width the page gives it and arranges itself in it;
  // its widest arrangement never widens the page.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* left = new QVBoxLayout;
  left->setSpacing(12);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(gridSpacing);
  grid_->setVerticalSpacing(4);
  left->addLayout(grid_);
  caption_ = cardLabel(DiskActivity::spansCaption(), Tokens::Typography::subheadline(), true);
  left->addWidget(caption_);
  footnote_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true);
  footnote_->setWordWrap(true);
  left->addWidget(footnote_);
  // Takes up spare height, so the grid and its notes stay at the top when the writers' list is
  // taller.
  left->addStretch();
  row_->addLayout(left, 1);

  divider_ = cardDivider(Qt::Vertical, desktopColorScheme());
  row_->addWidget(divider_);

  writersBox_ = new QWidget;
  writersBox_->setMinimumWidth(writersMinimumWidth);
  writersBox_->setMaximumWidth(writersMaximumWidth);
  writers_ = new QVBoxLayout(writersBox_);
  writers_->setContentsMargins(0, 0, 0, 0);
  writers_->setSpacing(4);
  row_->addWidget(writersBox_, 0, Qt::AlignTop);

  timer_ = new QTimer(this);
  timer_->setInterval(std::chrono::seconds(DiskActivity::reloadSeconds));
  connect(timer_, &QTimer::timeout, this, &DiskActivityCard::reload);
  timer_->start();

  // Noted before connecting, so the handler starts the extra load only if the card was built
  // without a snapshot. In that case the reload at the end of the constructor returns early, and
  // the next chance would otherwise be the timer.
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
  // Refresh goes first so the card has its labels, with dashes for the spans, while the load is
  // still under way.
  refresh();
  reload();
}

// Asks the services for the history each time, so a changed store is picked up by the next reload.
// Without a store that keeps daily totals, or without a snapshot, it returns and the figures
// loaded earlier stay.
void DiskActivityCard::reload() {
  auto store = std::dynamic_pointer_cast<core::DailyHistoryStore>(services_.history());
  const auto snapshot = metrics_.snapshot();
  if (!store || !snapshot) return;
  // Numbered only once a load is sure to start, so a reload that gives up does not cancel one
  // already running.
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [store, snapshot] {
        // The copied store pointer keeps the store alive until the load is done, even if the
        // services let go of it. The time is read when the work runs, not when it was queued.
        return DiskActivity::load(*store, *snapshot, core::ReferenceClock::now(), core::LocalCalendar::current());
      },
      [this, pass](DiskActivityLoad result) {
        // Loads can overlap: if load 5 has been started when load 4 answers, 4 no longer equals
        // pass_ and its older figures are dropped.
        if (pass != pass_) return;
        loaded_ = std::move(result);
        refresh();
      });
}

// Makes the grid's labels and the writers' rows anew from the current snapshot and the last
// accepted load. It may run without either, as the text functions accept null for both.
void DiskActivityCard::refresh() {
  const auto scheme = desktopColorScheme();
  const auto* snapshot = metrics_.snapshot().get();
  const auto* load = loaded_ ? &*loaded_ : nullptr;
  // From here until the lists are filled again, the members still point to labels the grid has
  // given up, so neither arrange nor neededWidth may run in between. Resizes keep to this because
  // they only queue their call.
  discardLayoutItems(*grid_);
  spanTitles_.clear();
  const auto headerFont = Tokens::Typography::subheadline();
  const auto cellFont = cardDigitsFont(Tokens::Typography::body());
  for (const auto span : DiskActivity::spans)
    spanTitles_.push_back(cardLabel(DiskActivity::spanTitle(span), headerFont, true));
  // The startup column comes last here and in both rows of cells below. neededWidth and arrange
  // use one index for a title and its two figures, so the three lists must keep the same length
  // and order.
  spanTitles_.push_back(cardLabel(DiskActivity::sinceStartupTitle(), headerFont, true));
  for (int line = 0; line < 2; ++line) {
    const bool written = line == 1;
    const auto dot = written ? Tokens::Colors::system(SystemColor::red, scheme) : diskReadDotColor(scheme);
    rowTitles_[line] = diskRowLabel(written ? uiText("Written") : uiText("Read"), dot, scheme);
    auto& cells = cells_[line];
    cells.clear();
    for (const auto span : DiskActivity::spans) {
      const auto cell = DiskActivity::spanCell(load, span, written);
      auto* label = cardLabel(cell.text, cellFont, false);
      if (cell.help) label->setToolTip(QString::fromStdString(*cell.help));
      cells.push_back(label);
    }
    cells.push_back(cardLabel(DiskActivity::sinceStartup(snapshot, written),
                              cardDigitsFont(Tokens::Typography::headline()), false));
  }
  // Forced because the labels are new and sit in no grid cell yet, even if the arrangement stays
  // the same.
  arrange(true);
  footnote_->setText(QString::fromStdString(DiskActivity::footnote(snapshot, load)));
  footnote_->setVisible(!footnote_->text().isEmpty());

  discardLayoutItems(*writers_);
  auto* writersTitle = cardLabel(DiskActivity::writersTitle(), Tokens::Typography::subheadline(), true);
  writersTitle->setToolTip(QString::fromStdString(DiskActivity::writersHelp()));
  writers_->addWidget(writersTitle);
  // Both branches yield a temporary list, which the const reference keeps alive to the end of the
  // function.
  const auto& writers = load ? load->writers : std::vector<core::AppTotal>{};
  if (writers.empty())
    writers_->addWidget(cardLabel(uiText("Nothing recorded yet."), Tokens::Typography::body(), true));
  for (std::size_t index = 0; index < writers.size() && index < DiskActivity::writerRows; ++index)
    writers_->addWidget(
        cardAppBytesRow(appHistory_, writers[index].app, writers[index].value, Tokens::IconSize::small));
  writers_->addStretch();
}

// Works from the size hints of the present labels and not from where they stand, so arrange can
// measure an arrangement that is not in use. The labels must therefore be filled in first.
int DiskActivityCard::neededWidth(Arrangement arrangement) const {
  const auto width = [](const QWidget* widget) { return widget ? widget->sizeHint().width() : 0; };
  // Span columns: each as wide as its title and its two figures.
  int spans = std::max(width(rowTitles_[0]), width(rowTitles_[1]));
  for (std::size_t index = 0; index < spanTitles_.size(); ++index)
    spans += gridSpacing + std::max({width(spanTitles_[index]), width(cells_[0][index]), width(cells_[1][index])});
  // Turned: a column of titles, then one of read and one of written figures.
  int turned = 0;
  for (const auto* title : spanTitles_) turned = std::max(turned, width(title));
  for (std::size_t line = 0; line < cells_.size(); ++line) {
    int column = width(rowTitles_[line]);
    for (const auto* cell : cells_[line]) column = std::max(column, width(cell));
    turned += gridSpacing + column;
  }
  // The spans' caption stays on one line under them.
  spans = std::max(spans, width(caption_));
  turned = std::max(turned, width(caption_));
  const auto margins = row_->contentsMargins();
  const int pad = margins.left() + margins.right();
  switch (arrangement) {
    case Arrangement::beside:
      // The spacing counts twice because the divider has a gap on either side. The writers' box is
      // taken at its minimum, and any width beyond that is shared out by the layout.
      return pad + spans + 2 * row_->spacing() + divider_->sizeHint().width() + writersMinimumWidth;
    case Arrangement::below:
      return pad + std::max(spans, writersMinimumWidth);
    case Arrangement::turned:
      return pad + std::max(turned, writersMinimumWidth);
  }
  return pad + spans;
}

// Picks the widest arrangement that fits and moves the labels into it. With force it places them
// even when the choice is unchanged, which refresh relies on.
void DiskActivityCard::arrange(bool force) {
  // A wider arrangement is taken only with room to spare: the page's scroll
  // bar comes and goes with the card's height, and without the spare room
  // the two arrangements would take turns for ever.
  const auto room = [this](Arrangement arrangement) {
    // Slack is asked only of arrangements that compare lower than the present one, so the
    // enumerators must run from widest to narrowest. If beside needs 900, a card already beside
    // keeps it at 900, while one that is below must reach 900 plus the slack.
    return width() >= neededWidth(arrangement) + (arrangement < arrangement_ ? arrangementSlack : 0);
  };
  // The fallback is not measured: it is used whenever the other two do not fit, however narrow the
  // card is.
  auto next = Arrangement::turned;
  if (room(Arrangement::beside))
    next = Arrangement::beside;
  else if (room(Arrangement::below))
    next = Arrangement::below;
  if (!force && next == arrangement_) return;
  arrangement_ = next;
  // The same labels move; none is made or deleted here, as this runs from
  // resize events.
  for (auto* part : spanTitles_) grid_->removeWidget(part);
  for (int line = 0; line < 2; ++line) {
    grid_->removeWidget(rowTitles_[line]);
    for (auto* cell : cells_[line]) grid_->removeWidget(cell);
  }
  const bool turned = next == Arrangement::turned;
  for (int index = 0; index < static_cast<int>(spanTitles_.size()); ++index) {
    const auto at = static_cast<std::size_t>(index);
    if (turned) {
      // Row 0 and column 0 are kept for titles, hence the index + 1. Turning swaps the axes: the
      // written figure of the third title goes to row 3, column 2 here, and to row 2, column 3
      // otherwise.
      grid_->addWidget(spanTitles_[at], index + 1, 0, Qt::AlignLeft);
      for (int line = 0; line < 2; ++line) grid_->addWidget(cells_[line][at], index + 1, line + 1, Qt::AlignRight);
    } else {
      grid_->addWidget(spanTitles_[at], 0, index + 1, Qt::AlignRight);
      for (int line = 0; line < 2; ++line) grid_->addWidget(cells_[line][at], line + 1, index + 1, Qt::AlignRight);
    }
  }
  for (int line = 0; line < 2; ++line)
    grid_->addWidget(rowTitles_[line], turned ? 0 : line + 1, turned ? line + 1 : 0,
                     turned ? Qt::AlignRight : Qt::AlignLeft);
  const bool beside = next == Arrangement::beside;
  row_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  divider_->setFrameShape(beside ? QFrame::VLine : QFrame::HLine);
  // Under the spans the box may use the card's full width, so the limit is lifted here and the top
  // alignment is dropped below, as an aligned item would not be stretched to fill its space.
  writersBox_->setMaximumWidth(beside ? writersMaximumWidth : QWIDGETSIZE_MAX);
  row_->setAlignment(writersBox_, beside ? Qt::AlignTop : Qt::Alignment());
}

// Several resizes may queue several calls, which is harmless: an unforced arrange returns at once
// when the choice has not changed. With the card as context object, a call still queued when the
// card is destroyed is dropped.
void DiskActivityCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Once the layout pass that resized the card is over.
  QMetaObject::invokeMethod(
      this, [this] { arrange(false); }, Qt::QueuedConnection);
}

// Paints the plate only; the labels are child widgets and are drawn on top of it.
void DiskActivityCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
