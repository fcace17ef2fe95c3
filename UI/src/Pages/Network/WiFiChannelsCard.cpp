/*
 * Draws the card that tells how crowded the user's Wi-Fi channel is, with a scan started from its
 * button. A click asks the model to scan, and the model's change signal leads to rebuild, which
 * redraws the header and then the body for the state the reading is in. While the card is shown, a
 * moved last-scan time sends rebuild through runGapTimer, which closes the button until the gap
 * between scans has passed. The functions in WiFiChannelsTexts choose the table's rows and word
 * the results.
 */
#include "UI/Pages/Network/WiFiChannelsCard.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Network/NetworkCardParts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Network/WiFiChannelsModel.h"
#include "UI/Foundation/PageParts.h"

namespace ombrelith::ui {

using NetworkCardParts::Ink;

namespace WiFiChannelsTexts {

// Sorts twice: first by importance to choose the rows that fit, then by channel number to list
// them. Importance puts your channel first, then overlapping ones, then the rest; within a group
// more networks come first, and ties go to the lower channel. If two rows fit, with yours on 6, an
// overlapping 4 with one network and a separate 11 with nine, then 6 and 4 stay and are listed as
// 4, 6.
std::vector<core::WiFiCrowding::ChannelLoad> channelRows(const std::vector<core::WiFiCrowding::ChannelLoad>& loads) {
  auto rows = loads;
  const auto group = [](const core::WiFiCrowding::ChannelLoad& load) {
    return load.isYours ? 0 : (load.overlapsYours ? 1 : 2);
  };
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
    if (group(a) != group(b)) return group(a) < group(b);
    if (a.networks != b.networks) return a.networks > b.networks;
    return a.channel < b.channel;
  });
  // The check matters because resize would also grow a short list, adding blank rows.
  if (rows.size() > tableRows) rows.resize(tableRows);
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.channel < b.channel; });
  return rows;
}

std::string bandText(core::NetworkDetails::Band band) {
  switch (band) {
    case core::NetworkDetails::Band::ghz2:
      return "2.4 GHz";
    case core::NetworkDetails::Band::ghz5:
      return "5 GHz";
    case core::NetworkDetails::Band::ghz6:
      return "6 GHz";
  }
  return {};
}

// The level picks the sentence. The number in it covers just the competing networks, not
// everything that was heard.
std::string verdict(const core::WiFiCrowding& crowding) {
  const auto count = static_cast<std::int64_t>(crowding.competing().size());
  switch (crowding.level) {
    case core::WiFiCrowding::Level::clear:
      return uiText("No nearby network was heard on your channel.");
    case core::WiFiCrowding::Level::light:
      return uiPlural("%lld nearby network shares or overlaps your channel, not loud enough to matter much.",
                      "%lld nearby networks share or overlap your channel, not loud enough to matter much.", count,
                      count);
    case core::WiFiCrowding::Level::crowded:
      return uiPlural("Your channel is crowded: %lld nearby network shares or overlaps it.",
                      "Your channel is crowded: %lld nearby networks share or overlap it.", count, count);
  }
  return {};
}

std::string ownChannel(const core::WiFiCrowding& crowding) {
  return uiText("Your Wi-Fi is on channel %@, %@, %@ MHz wide.", std::to_string(crowding.own.channel),
                bandText(crowding.own.band), std::to_string(crowding.own.widthMHz));
}

// A suggested channel is worded whatever the level is. Without one, a crowded channel still gets a
// line saying that nothing quieter was found, and the other levels get no line at all.
std::optional<std::string> suggestion(const core::WiFiCrowding& crowding) {
  if (crowding.suggestion)
    return uiText(
        "Channel %@ sounds quieter from here. The channel is a setting on your router; Ombrelith doesn't change "
        "anything.",
        std::to_string(*crowding.suggestion));
  if (crowding.level == core::WiFiCrowding::Level::crowded)
    return uiText("No channel in this band sounds clearly quieter from here.");
  return std::nullopt;
}

// The note about routers is part of both results. With three networks on other bands, the sentence
// counting those three goes in front of it.
std::string footnote(const core::WiFiCrowding& crowding) {
  const auto router = uiText("One router can show up as more than one network.");
  if (crowding.otherBands < 1) return router;
  const auto others = static_cast<std::int64_t>(crowding.otherBands);
  return uiPlural("%lld more heard on other bands, which don't compete with yours.",
                  "%lld more heard on other bands, which don't compete with yours.", others, others) +
         " " + router;
}

}  // namespace WiFiChannelsTexts

WiFiChannelsCard::WiFiChannelsCard(WiFiChannelsModel& model, WiFiChannelsCardContext context, QWidget* parent)
    : QWidget(parent), model_(model), context_(std::move(context)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  auto* header = NetworkCardParts::row(12);
  header->addWidget(NetworkCardParts::label(uiText("Crowded channels"), Tokens::Typography::headline()));
  // Like body_, a lasting holder whose contents rebuild replaces; the busy indicator and the
  // button are kept and only updated.
  scannedAt_ = new QWidget;
  scannedAt_->setLayout(NetworkCardParts::row(0));
  header->addWidget(scannedAt_);
  header->addStretch();
  busy_ = NetworkCardParts::busyIndicator();
  header->addWidget(busy_);
  button_ = new QPushButton;
  button_->setToolTip(plainToolTip(uiText("A scan pauses Wi-Fi for a few seconds. You can scan once a minute.")));
  // The clock is optional in the context; without one the reference clock gives the time.
  connect(button_, &QPushButton::clicked, this,
          [this] { model_.scan(context_.now ? context_.now() : core::ReferenceClock::now()); });
  header->addWidget(button_);
  column->addLayout(header);
  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(12);
  column->addLayout(body_);
  connect(&model_, &WiFiChannelsModel::changed, this, &WiFiChannelsCard::rebuild);
  rebuild();
}

void WiFiChannelsCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

// Works the gap out anew after each hiding, since time went on meanwhile. The flag keeps a
// repeated show event from restarting the timer.
void WiFiChannelsCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!shown_) {
    shown_ = true;
    runGapTimer();
  }
}

void WiFiChannelsCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  shown_ = false;
  // A timer already handed out isn't cancelled; moving the run number on makes its callback return
  // without doing anything.
  ++gapRun_;
}

// Closes the button for what is left of the gap since the last scan. With a gap of 60 seconds and
// a scan 45 seconds ago, the wait is 15; with a scan 80 seconds ago, the difference of -20 is
// raised to 0. If there was no scan yet, the button is open at once. Both paths end in a rebuild.
void WiFiChannelsCard::runGapTimer() {
  const auto run = ++gapRun_;
  // Must be stored before rebuild is called: rebuild comes back here whenever this differs from
  // the model's last scan, and the two would otherwise call each other without end.
  timedScan_ = model_.lastScan();
  if (!timedScan_) {
    gapOver_ = true;
    rebuild();
    return;
  }
  gapOver_ = false;
  const auto now = context_.now ? context_.now() : core::ReferenceClock::now();
  const double elapsed = core::referenceSeconds(now) - core::referenceSeconds(*timedScan_);
  const double wait = std::max(0.0, WiFiChannelsModel::gapSeconds - elapsed);
  // The callback may come after the card is deleted, so it holds a guarded pointer and tests it
  // before reading gapRun_. The run number then rejects callbacks from earlier runs, which would
  // open the button too soon.
  QPointer<WiFiChannelsCard> self(this);
  if (context_.timing.timer)
    context_.timing.timer(std::chrono::duration_cast<core::Duration>(std::chrono::duration<double>(wait)), [self, run] {
      if (!self || run != self->gapRun_) return;
      self->gapOver_ = true;
      self->rebuild();
    });
  // Draws the button closed for now; the callback draws again when the gap is over.
  rebuild();
}

void WiFiChannelsCard::rebuild() {
  // The gap timer starts over whenever the last scan moves.
  if (shown_ && model_.lastScan() != timedScan_) {
    runGapTimer();
    return;
  }
  const auto subheadline = Tokens::Typography::subheadline();
  const auto& reading = model_.reading();
  // Points into the model's reading and is null unless that reading holds a finished scan.
  const auto* scan = reading ? reading->scan() : nullptr;
  discardLayoutItems(*scannedAt_->layout());
  if (scan)
    scannedAt_->layout()->addWidget(
        NetworkCardParts::label(uiText("Scanned at %@", cardTimeText(scan->at)), subheadline, Ink::secondary));
  busy_->setVisible(model_.scanning());
  button_->setText(QString::fromStdString(reading ? uiText("Scan Again") : uiText("Scan")));
  // Open only when no scan is running and the gap has passed.
  setEnabledInPlace(*button_, !model_.scanning() && gapOver_);

  // The header is up to date by now, so each early return below leaves a complete card with a
  // single explaining line.
  discardLayoutItems(*body_);
  if (!reading) {
    body_->addWidget(NetworkCardParts::label(
        uiText("Whether nearby networks share your channel, from what your computer hears. A scan pauses Wi-Fi for a "
               "few seconds, so it only runs when you ask."),
        subheadline, Ink::secondary, true));
    return;
  }
  if (std::holds_alternative<core::WiFiScanReading::NotJoined>(reading->value)) {
    body_->addWidget(NetworkCardParts::label(uiText("Join a Wi-Fi network to compare channels."), subheadline,
                                             Ink::secondary, true));
    return;
  }
  // A reading that is neither "not joined" nor a scan means the attempt brought no result. The
  // analysis below needs the scan, so this check has to come before it.
  if (!scan) {
    body_->addWidget(NetworkCardParts::label(
        uiText("%@ didn't finish the scan, which can happen when Wi-Fi is busy. Try again in a minute.",
               core::systemName()),
        subheadline, Ink::secondary, true));
    return;
  }
  const auto crowding = core::WiFiCrowding::analyze(*scan);
  const bool crowded = crowding.level == core::WiFiCrowding::Level::crowded;
  auto* verdictRow = NetworkCardParts::row(8);
  verdictRow->addWidget(
      NetworkCardParts::symbol(crowded ? "exclamationmark.triangle" : "checkmark.circle",
                               crowded ? Tokens::Colors::system(SystemColor::orange, desktopColorScheme())
                                       : NetworkCardParts::inkColor(Ink::secondary),
                               16),
      0, Qt::AlignTop);
  auto* verdictTexts = new QVBoxLayout;
  verdictTexts->setSpacing(4);
  verdictTexts->addWidget(
      NetworkCardParts::label(WiFiChannelsTexts::verdict(crowding), Tokens::Typography::body(), Ink::primary, true));
  verdictTexts->addWidget(
      NetworkCardParts::label(WiFiChannelsTexts::ownChannel(crowding), subheadline, Ink::secondary, true));
  verdictRow->addLayout(verdictTexts, 1);
  body_->addLayout(verdictRow);

  // Skipped without channels, so the column titles don't stand over an empty table.
  if (!crowding.channels.empty()) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(4);
    int column = 0;
    for (const auto& title : {uiText("Channel"), uiText("Networks"), uiText("Strongest")})
      grid->addWidget(NetworkCardParts::label(title, subheadline, Ink::secondary), 0, column++);
    int line = 1;
    for (const auto& load : WiFiChannelsTexts::channelRows(crowding.channels)) {
      auto font = subheadline;
      if (load.isYours) font.setWeight(QFont::DemiBold);
      grid->addWidget(NetworkCardParts::label(std::to_string(load.channel), font), line, 0);
      grid->addWidget(NetworkCardParts::label(core::Formatters::number(load.networks, 0), font), line, 1);
      grid->addWidget(NetworkCardParts::label(std::to_string(load.strongest) + " dBm", font), line, 2);
      // Your own channel is named as yours even if it is also marked as overlapping, the same
      // precedence channelRows uses.
      const auto tag = load.isYours ? uiText("Your channel") : (load.overlapsYours ? uiText("Overlaps yours") : "");
      grid->addWidget(
          NetworkCardParts::label(tag, font, load.isYours || load.overlapsYours ? Ink::primary : Ink::secondary), line,
          3);
      ++line;
    }
    // Columns 0 to 3 hold the table. The empty fifth one takes the spare width, which keeps the
    // others together at the left.
    grid->setColumnStretch(4, 1);
    body_->addLayout(grid);
  }
  if (const auto line = WiFiChannelsTexts::suggestion(crowding))
    body_->addWidget(NetworkCardParts::label(*line, subheadline, Ink::primary, true));
  body_->addWidget(NetworkCardParts::label(WiFiChannelsTexts::footnote(crowding), subheadline, Ink::secondary, true));
}

}  // namespace ombrelith::ui
