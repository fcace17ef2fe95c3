/*
 * Builds two battery cards: one shows the battery's temperature over a range as a summary line
 * above a strip, the other compares the chargers used. Both read the history store through
 * loadOffInterfaceThread, and a callback stores the result and redraws. Every reload takes a new
 * number from pass_, and a callback whose number is no longer the newest drops its result, so a
 * slow old read can't overwrite a newer one. The functions that word the texts take their data as
 * arguments and touch no widgets. A new history generation makes either card read again, while
 * live snapshots only redraw the temperature card when it has no summary.
 */
#include "UI/Pages/Metrics/BatteryHistoryCards.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <chrono>
#include <utility>

#include "Core/Devices/ChargerUse.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Stores.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryCardBase.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/CardHeader.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/HistoryStrip.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace BatteryTemperatureTexts {

// A series the store can't give is read as an empty one, so readings of only one kind still reach
// the summary. The store gets the range itself, the summary the start worked out from now.
std::optional<core::BatteryTemperatureSummary> load(core::HistoryStore& store, core::HistoryRange range,
                                                    core::Date now) {
  const auto start = now - std::chrono::duration_cast<core::Duration>(core::duration(range));
  auto charging = store.series(core::Metric::batteryTempCharging, std::nullopt, range);
  auto inUse = store.series(core::Metric::batteryTempInUse, std::nullopt, range);
  return core::BatteryTemperatureSummary::read(charging ? *charging : std::vector<core::SeriesPoint>{},
                                               inUse ? *inUse : std::vector<core::SeriesPoint>{}, start);
}

// Joins only the parts that have readings. Without a since the parts are returned bare, and with
// neither part the text after the date is empty.
std::string summary(const core::BatteryTemperatureSummary& summary, core::HistoryRange range,
                    const core::LocalCalendar& calendar) {
  const auto unit = core::currentTemperatureUnit();
  const auto degrees = [unit](double celsius) { return core::Formatters::temperature(celsius, {}, unit); };
  std::string parts;
  if (summary.charging)
    parts = uiText("While charging: average %@, peak %@", degrees(summary.charging->average),
                   degrees(summary.charging->peak));
  if (summary.inUse) {
    // The separator belongs between two parts, so it is left out when nothing was recorded while
    // charging.
    if (!parts.empty()) parts += " · ";
    parts += uiText("In use: average %@, peak %@", degrees(summary.inUse->average), degrees(summary.inUse->peak));
  }
  if (!summary.since) return parts;
  // For the two ranges counted in hours a clock time is enough; any other range gets the date as
  // well.
  const bool hours = range == core::HistoryRange::h12 || range == core::HistoryRange::h24;
  const auto when = hours ? HistoryDates::shortTime(*summary.since, calendar)
                          : HistoryDates::abbreviatedDateTime(*summary.since, calendar);
  return uiText("Recording since %@. %@", when, parts);
}

// A missing snapshot, battery or temperature all lead to the first text. The choice can therefore
// change when the next snapshot brings a reading, which is why the card refreshes on snapshots
// while it is empty.
std::string emptyText(const core::Snapshot* snapshot) {
  if (!snapshot || !snapshot->system.battery || !snapshot->system.battery->temperatureCelsius)
    return uiText("This computer's battery isn't reporting its temperature, so there's nothing to record.");
  return uiText("Ombrelith has only just started recording the battery's temperature. The first readings appear "
                "here within a few minutes.");
}

}  // namespace BatteryTemperatureTexts

namespace {

class TemperatureEmptyCard : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

}  // namespace

const HistoryStripModel::Plan& BatteryTemperatureCard::plan() {
  // Built on the first call and then shared, so the title is looked up once and stays as it was
  // for as long as the program runs.
  static const HistoryStripModel::Plan shared{
      "batteryTemperature",
      uiText("Battery temperature"),
      {core::Metric::batteryTempCharging, core::Metric::batteryTempInUse},
      std::nullopt,
      false,
      {Tokens::Colors::system(SystemColor::orange, ColorScheme::light),
       Tokens::Colors::system(SystemColor::orange, ColorScheme::dark)}};
  return shared;
}

BatteryTemperatureCard::BatteryTemperatureCard(StripContext context, core::HistoryRange range, QWidget* parent)
    : QWidget(parent), context_(std::move(context)), range_(range) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const auto help = QString::fromStdString(
      uiText("How warm the battery itself runs, from its own sensor. Heat is one of the things that wears a battery "
             "fastest, more so while it charges. In use is all the other time your computer is awake: on battery, or "
             "plugged in and not charging."));
  auto* header = new CardHeader(QString::fromStdString(plan().title), "thermometer.medium", std::nullopt,
                                plan().tint.in(scheme));
  header->setToolTip(help);
  column->addWidget(header);
  line_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true);
  line_->setWordWrap(true);
  line_->setToolTip(help);
  column->addWidget(line_);
  emptyCard_ = new TemperatureEmptyCard;
  emptyCard_->setPalette(palette());
  auto* emptyColumn = new QVBoxLayout(emptyCard_);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  emptyColumn->setContentsMargins(pad, pad, pad, pad);
  empty_ = cardLabel("", Tokens::Typography::subheadline(), true);
  empty_->setWordWrap(true);
  emptyColumn->addWidget(empty_);
  column->addWidget(emptyCard_);
  // Takes the member context_, because the parameter context was already moved from in the
  // initializer list.
  strip_ = new HistoryStrip(plan(), range_, context_);
  strip_->setFixedHeight(210);
  column->addWidget(strip_);
  connect(&context_.services, &PageServices::historyGenerationChanged, this, &BatteryTemperatureCard::reload);
  // A snapshot affects only the wording of the empty card, so it is ignored before the first read
  // is back and while there is a summary.
  connect(&context_.metrics, &LiveMetrics::snapshotChanged, this, [this] {
    if (loaded_ && !summary_) refresh();
  });
  refresh();
  reload();
}

// The strip has its own model and must be told of the range separately. The summary line keeps the
// old range's text until the new read returns.
void BatteryTemperatureCard::setRange(core::HistoryRange range) {
  if (range == range_) return;
  range_ = range;
  strip_->model().setRange(range);
  reload();
}

// Numbers this read so that only the newest one counts. If the range changes twice in a row,
// passes 4 and 5 are both under way; when 4 returns, pass_ is already 5 and its summary is
// dropped.
void BatteryTemperatureCard::reload() {
  const auto pass = ++pass_;
  // The first lambda works on its own copies of the store, range and time and touches no member,
  // so the card can change while the read is running.
  loadOffInterfaceThread(
      context_.services.runner(), this,
      [store = context_.services.history(), range = range_, now = context_.now()] {
        // Having no store gives the same answer as having no readings, and the card then shows its
        // empty text.
        return store ? BatteryTemperatureTexts::load(*store, range, now) : std::nullopt;
      },
      [this, pass](std::optional<core::BatteryTemperatureSummary> summary) {
        if (pass != pass_) return;
        summary_ = std::move(summary);
        loaded_ = true;
        refresh();
      });
}

// Covers three states. Before the first read is back the strip shows without a line; with a
// summary both show; after a read without one the empty card takes the strip's place.
void BatteryTemperatureCard::refresh() {
  line_->setVisible(summary_.has_value());
  if (summary_)
    line_->setText(QString::fromStdString(BatteryTemperatureTexts::summary(*summary_, range_, context_.calendar())));
  const bool empty = loaded_ && !summary_;
  emptyCard_->setVisible(empty);
  strip_->setVisible(!empty);
  if (empty) empty_->setText(QString::fromStdString(BatteryTemperatureTexts::emptyText(context_.metrics.snapshot().get())));
}

// ---- Chargers compared -------------------------------------------------------------

namespace ChargersComparedTexts {

namespace {
// Formatters::power is given watts times 1000, here and in the rating column below: 65 watts go in
// as 65,000.
std::string watts(double value) { return core::Formatters::power(value * 1000); }
}  // namespace

// The average decides: without it the result is a dash even if a peak is known, and without a peak
// the average stands alone.
std::string delivers(const core::ChargerComparison::Charger& charger) {
  if (!charger.averageDeliveredWatts) return std::string(core::Formatters::dash);
  if (!charger.peakDeliveredWatts) return watts(*charger.averageDeliveredWatts);
  return uiText("%@, up to %@", watts(*charger.averageDeliveredWatts), watts(*charger.peakDeliveredWatts));
}

// A band missing from the map was not measured, so it shows a dash and not a speed of zero.
std::string fillSpeed(const core::ChargerComparison::Charger& charger, core::ChargeBand band) {
  const auto found = charger.fillSpeed.find(band);
  if (found == charger.fillSpeed.end()) return std::string(core::Formatters::dash);
  return uiText("%@ an hour", core::Formatters::percent(found->second, 0));
}

// With fewer than two chargers the verdicts are not looked at and a hint is returned. Otherwise
// there are at most verdictLimit lines, in the order of the comparison, and none if it holds no
// verdicts.
std::vector<std::string> verdictLines(const core::ChargerComparison& comparison) {
  if (comparison.chargers.size() < 2)
    return {uiText("Charge with another charger and the two are compared here, like for like.")};
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < comparison.verdicts.size() && i < verdictLimit; ++i) {
    // The last branch takes whatever is neither Faster nor AboutTheSame. A new kind of verdict
    // with the same fields would compile and be worded as too little charging, so give it a branch
    // of its own.
    lines.push_back(std::visit(
        [](const auto& verdict) -> std::string {
          using T = std::decay_t<decltype(verdict)>;
          const auto matched = HistoryTexts::durationText(verdict.matchedSeconds);
          // The ratio is turned into the gain over the slower charger: 1.25 becomes (1.25 - 1) *
          // 100, so 25 percent faster.
          if constexpr (std::is_same_v<T, core::ChargerComparison::Faster>) {
            return uiText(
                "Like for like, the %@ charger filled the battery %@ faster than the %@ one, over %@ of matching "
                "charging.",
                watts(static_cast<double>(verdict.faster)), core::Formatters::percent((verdict.ratio - 1) * 100, 0),
                watts(static_cast<double>(verdict.slower)), matched);
          } else if constexpr (std::is_same_v<T, core::ChargerComparison::AboutTheSame>) {
            return uiText(
                "Like for like, the %@ and %@ chargers fill the battery about as fast, over %@ of matching charging.",
                watts(static_cast<double>(verdict.first)), watts(static_cast<double>(verdict.second)), matched);
          } else {
            return uiText("Too little matching charging to compare the %@ and %@ chargers yet: %@ of the hour it takes.",
                          watts(static_cast<double>(verdict.first)), watts(static_cast<double>(verdict.second)),
                          matched);
          }
        },
        comparison.verdicts[i]));
  }
  return lines;
}

// While the comparison has no starting date, the current day stands in for it.
std::string recordingNote(const core::ChargerComparison& comparison, core::Date now) {
  return uiText("Recording since %@. Chargers are told apart only by the power rating your computer reports, so two "
                "of the same rating count as one.",
                cardDateText(comparison.since.value_or(now)));
}

}  // namespace ChargersComparedTexts

namespace {

class ChargersBody : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

}  // namespace

ChargersComparedCard::ChargersComparedCard(std::shared_ptr<core::ChargerHistoryStore> store, PageServices& services,
                                           QWidget* parent)
    : QWidget(parent), store_(std::move(store)), services_(services) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(new CardHeader(QString::fromStdString(uiText("Chargers compared")), "powerplug", std::nullopt,
                                   Tokens::Colors::metric(MetricTab::battery, scheme)));
  body_ = new ChargersBody;
  body_->setPalette(palette());
  content_ = new QVBoxLayout(body_);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  content_->setContentsMargins(pad, pad, pad, pad);
  content_->setSpacing(12);
  column->addWidget(body_);
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    // The hub may have replaced its stores: read the one it holds now.
    store_ = std::dynamic_pointer_cast<core::ChargerHistoryStore>(services_.history());
    reload();
  });
  // Shows the busy bar while there is no comparison yet. Without a store, the reload that follows
  // replaces it at once.
  refresh();
  reload();
}

// Either path ends with a comparison in place, even one made from an empty list, because refresh
// keeps showing the busy bar for as long as comparison_ is unset.
void ChargersComparedCard::reload() {
  if (!store_) {
    // A store that records no chargers: nothing recorded, and nothing of
    // the store before it left standing.
    ++pass_;
    // Raising pass_ just before makes a read still running on the former store drop its result, so
    // it can't replace this empty comparison later.
    comparison_ = core::ChargerComparison::read({});
    refresh();
    return;
  }
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [store = store_] {
        // No answer from the store is treated as no recorded uses.
        auto uses = store->chargerUses(365);
        return core::ChargerComparison::read(uses ? *uses : std::vector<core::ChargerUse>{});
      },
      [this, pass](core::ChargerComparison comparison) {
        if (pass != pass_) return;
        comparison_ = std::move(comparison);
        refresh();
      });
}

// Rebuilds the whole body each time, so the old items have to go first or the new ones would be
// stacked below them. The result is a busy bar, a hint that nothing is recorded yet, or the table
// with its verdicts and note.
void ChargersComparedCard::refresh() {
  discardLayoutItems(*content_);
  const auto subheadline = Tokens::Typography::subheadline();
  if (!comparison_) {
    auto* busy = new QProgressBar;
    // A range from 0 to 0 makes QProgressBar show a moving busy indicator instead of a percentage.
    busy->setRange(0, 0);
    busy->setFixedSize(120, 6);
    busy->setTextVisible(false);
    auto* holder = new QWidget;
    holder->setMinimumHeight(80);
    auto* center = new QVBoxLayout(holder);
    center->addWidget(busy, 0, Qt::AlignCenter);
    content_->addWidget(holder);
    return;
  }
  const auto wrapped = [](const std::string& text, const QFont& font, bool secondary) {
    auto* label = cardLabel(text, font, secondary);
    label->setWordWrap(true);
    return label;
  };
  if (comparison_->chargers.empty()) {
    content_->addWidget(wrapped(uiText("Ombrelith has only just started recording chargers. Each one you use appears "
                                       "here after it has charged your computer for a while."),
                                subheadline, true));
    return;
  }
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(8);
  const auto bandHelp = QString::fromStdString(
      uiText("How many percent the battery gained in an hour of charging at that level. A battery slows down as it "
             "fills, and when it's warm or the computer is busy. These figures mix all of that; the line below "
             "compares only charging that matched."));
  const std::vector<std::string> titles{uiText("Rating"), uiText("Delivers"), uiText("Under 50%"),
                                        uiText("50\u201380%"), uiText("Over 80%")};
  // The titles set the column order the rows below must follow: 0 is the rating, 1 what was
  // delivered, 2 to 4 the three charge levels. Only column 0 is aligned left.
  for (int c = 0; c < static_cast<int>(titles.size()); ++c) {
    auto* title = cardLabel(titles[c], subheadline, true);
    if (c == 1)
      title->setToolTip(QString::fromStdString(
          uiText("What really came in from the charger: the average while charging, and the most it ever delivered. "
                 "A charger gives what your computer asks for, so this can sit well under its rating.")));
    if (c >= 2) title->setToolTip(bandHelp);
    grid->addWidget(title, 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
  }
  // The divider fills row 1 across all columns, which is why the chargers start at row 2.
  grid->addWidget(cardDivider(Qt::Horizontal, desktopColorScheme()), 1, 0, 1, static_cast<int>(titles.size()));
  int row = 2;
  const auto digits = cardDigitsFont(Tokens::Typography::body());
  for (const auto& charger : comparison_->chargers) {
    grid->addWidget(cardLabel(core::Formatters::power(static_cast<double>(charger.ratingWatts) * 1000), digits, false),
                    row, 0, Qt::AlignLeft);
    grid->addWidget(cardLabel(ChargersComparedTexts::delivers(charger), digits, false), row, 1, Qt::AlignRight);
    int c = 2;
    // The order of the bands must match the titles for under 50, 50 to 80 and over 80 percent, as
    // c only counts upwards from 2.
    for (const auto band : {core::ChargeBand::low, core::ChargeBand::middle, core::ChargeBand::high})
      grid->addWidget(cardLabel(ChargersComparedTexts::fillSpeed(charger, band), digits, false), row, c++,
                      Qt::AlignRight);
    ++row;
  }
  // The five titles use columns 0 to 4, so this stretches column 5, which is empty. It takes up
  // the spare width and keeps the figures together.
  grid->setColumnStretch(static_cast<int>(titles.size()), 1);
  content_->addLayout(grid);
  for (const auto& line : ChargersComparedTexts::verdictLines(*comparison_))
    content_->addWidget(wrapped(line, subheadline, false));
  content_->addWidget(
      wrapped(ChargersComparedTexts::recordingNote(*comparison_, core::ReferenceClock::now()), subheadline, true));
}

}  // namespace ombrelith::ui
