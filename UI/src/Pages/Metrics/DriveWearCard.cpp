/*
 * Sets two figures about SSD wear next to each other: what each app wrote over the report's span,
 * and what the internal drive counted over its life. reload runs DriveWear::load through the
 * page's runner and keeps the result in loaded_; refresh then rebuilds both columns from it with
 * the DriveWear text functions. refresh also works before there is a result, and ends in arrange,
 * which puts the columns side by side or stacked by the width at hand. A resize queues arrange on
 * its own.
 */
#include "UI/Pages/Metrics/DriveWearCard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Metrics/AppBytesRow.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace DriveWear {

// Asks the history three questions and the drives one, then lets the report combine the answers.
// One that is missing doesn't stop the others: no totals become an empty list, no first date stays
// absent, and a null source gives no drives.
DriveWearLoad load(core::DailyHistoryStore& store, core::DriveHealthSource* drives, core::Date now) {
  const core::Date start = now - std::chrono::duration<double>(core::SSDWearReport::span);
  const auto totals = store.appTotals({core::Metric::diskWrite}, start, now, writerLimit);
  const auto all = store.total({core::Metric::diskWrite}, start, now);
  const auto first = store.firstRecorded();
  const auto health = drives ? drives->health() : std::vector<core::DriveHealth>{};
  DriveWearLoad result;
  // A total the history could not answer is unknown, not zero.
  result.allDrivesKnown = all.has_value() && std::isfinite(*all);
  // The 0 passed for an unknown total only fills the argument. allDrivesLine looks at
  // allDrivesKnown first and shows a dash, so the two must be set together. A NaN or infinite
  // total counts as unknown too.
  result.report =
      core::SSDWearReport::make(totals ? *totals : std::vector<core::AppTotal>{}, result.allDrivesKnown ? *all : 0,
                                first ? *first : std::nullopt, health, now, writerLimit);
  return result;
}

// Before the first result the heading assumes the full span. The "30 days" is fixed text while
// load takes its start from SSDWearReport::span, so a change to the span needs a change here.
std::string appsHeading(const DriveWearLoad* load) {
  if (!load || !load->report.startsLate) return uiText("Written by each app, last 30 days");
  return uiText("Written by each app since %@", cardDateText(load->report.since));
}

std::string allDrivesLine(const DriveWearLoad& load) {
  return uiText("All drives together: %@", load.allDrivesKnown ? core::Formatters::bytes(load.report.allDrivesWritten)
                                                               : std::string(core::Formatters::dash));
}

// Gives either nothing or exactly four lines. refresh picks them by position, 0 to 3, to give each
// its own font, so the order and the count can't change here alone.
std::vector<std::string> driveLines(const DriveWearLoad* load) {
  if (!load || !load->report.internalDrive) return {};
  const auto& drive = *load->report.internalDrive;
  return {core::Formatters::bytes(drive.bytesWritten), uiText("written over its life"),
          uiText("%@ of rated life used", core::Formatters::percent(static_cast<double>(drive.percentUsed), 0)),
          drive.model};
}

}  // namespace DriveWear

DriveWearCard::DriveWearCard(AppHistoryModel& appHistory, PageServices& services, QWidget* parent)
    : QWidget(parent), appHistory_(appHistory), services_(services) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  column->addWidget(cardLabel(uiText("What wears your SSD"), Tokens::Typography::headline(), false));
  // The card takes the width the page gives it and arranges itself in it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row_ = new QBoxLayout(QBoxLayout::LeftToRight);
  row_->setSpacing(24);
  apps_ = new QVBoxLayout;
  apps_->setSpacing(4);
  row_->addLayout(apps_, 1);
  divider_ = cardDivider(Qt::Vertical, desktopColorScheme());
  row_->addWidget(divider_);
  auto* driveBox = new QWidget;
  driveBox_ = driveBox;
  // arrange counts the drive column at this same minimum when it works out whether both columns
  // fit.
  driveBox->setMinimumWidth(driveMinimumWidth);
  driveBox->setMaximumWidth(driveMaximumWidth);
  driveBox->setToolTip(
      QString::fromStdString(uiText("The figure the drive keeps itself, since it was made. It's what counts against "
                                    "an SSD's rated life.")));
  drive_ = new QVBoxLayout(driveBox);
  drive_->setContentsMargins(0, 0, 0, 0);
  drive_->setSpacing(4);
  row_->addWidget(driveBox, 0, Qt::AlignTop);
  // The row has no parent until now; adding it to the column makes its widgets children of the
  // card.
  column->addLayout(row_);
  auto* note = cardLabel(uiText("Apps' figures count what they wrote to any drive. %@ doesn't record which drive an "
                                "app wrote to, so anything written to an external drive is in here too. Only the "
                                "drive's own figure is that drive alone.",
                                core::systemName()),
                         Tokens::Typography::subheadline(), true);
  note->setWordWrap(true);
  column->addWidget(note);
  connect(&services_, &PageServices::historyGenerationChanged, this, &DriveWearCard::reload);
  // Fills the columns with their empty texts first, because reload answers later, or not at all
  // when the history isn't a daily store.
  refresh();
  reload();
}

// The cast gives null for no history or another kind of store, and the card then keeps its earlier
// figures. The work lambda copies both shared pointers, so the store and the drive source live
// until it is done, even if the page switches to another history.
void DriveWearCard::reload() {
  auto store = std::dynamic_pointer_cast<core::DailyHistoryStore>(services_.history());
  if (!store) return;
  auto drives = services_.sources().driveHealth;
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [store, drives] { return DriveWear::load(*store, drives.get(), core::ReferenceClock::now()); },
      [this, pass](DriveWearLoad result) {
        // Changes of history can start several loads; only the answer to the last one is kept.
        if (pass != pass_) return;
        loaded_ = std::move(result);
        refresh();
      });
}

void DriveWearCard::refresh() {
  // Only the contents go. The two layouts stay, since row_ and arrange keep using them.
  for (auto* layout : {apps_, drive_}) discardLayoutItems(*layout);
  const auto* load = loaded_ ? &*loaded_ : nullptr;
  apps_->addWidget(cardLabel(DriveWear::appsHeading(load), Tokens::Typography::subheadline(), true));
  // With no writers the line for all drives is left out too, even when that total is known.
  if (load && !load->report.writers.empty()) {
    for (const auto& writer : load->report.writers)
      apps_->addWidget(cardAppBytesRow(appHistory_, writer.app, writer.value, Tokens::IconSize::small));
    auto* all = cardLabel(DriveWear::allDrivesLine(*load), cardDigitsFont(Tokens::Typography::subheadline()), true);
    all->setContentsMargins(0, 4, 0, 0);
    all->setToolTip(QString::fromStdString(uiText(
        "What every drive in this computer counted. It's usually more than the apps add up to: the file system's "
        "own work and programs that ran between readings aren't charged to an app.")));
    apps_->addWidget(all);
  } else {
    apps_->addWidget(cardLabel(uiText("Nothing recorded yet."), Tokens::Typography::body(), true));
  }
  apps_->addStretch();

  drive_->addWidget(cardLabel(uiText("The internal drive's own count"), Tokens::Typography::subheadline(), true));
  const auto lines = DriveWear::driveLines(load);
  if (lines.empty()) {
    auto* none = cardLabel(uiText("This drive doesn't report what it has written."), Tokens::Typography::body(), true);
    none->setWordWrap(true);
    drive_->addWidget(none);
  } else {
    drive_->addWidget(cardLabel(lines[0], cardDigitsFont(Tokens::Typography::headline()), false));
    drive_->addWidget(cardLabel(lines[1], Tokens::Typography::body(), true));
    drive_->addWidget(cardLabel(lines[2], cardDigitsFont(Tokens::Typography::body()), true));
    // Shortened in the middle, so both the start and the end of a long model name stay readable in
    // the narrow column.
    drive_->addWidget(new CardElidedLabel(lines[3], Tokens::Typography::subheadline(), true, Qt::ElideMiddle));
  }
  drive_->addStretch();
  // Has to come last: the apps column's minimum width depends on the rows just added.
  arrange();
}

void DriveWearCard::arrange() {
  const auto margins = contentsMargins() + layout()->contentsMargins();
  // Three items in the row have two gaps between them, so with a spacing of 24 the gaps take 48.
  const int beside = margins.left() + margins.right() + apps_->minimumSize().width() + 2 * row_->spacing() +
                     divider_->sizeHint().width() + driveMinimumWidth;
  // Beside again only with room to spare: the page's scroll bar comes and
  // goes with the card's height, and the two would otherwise take turns.
  const bool wasWide = row_->direction() == QBoxLayout::LeftToRight;
  // If beside were 500 and the slack 20, stacked columns would need a width of 520 to go side by
  // side, while columns already side by side would stay so down to 500.
  const bool wide = width() >= beside + (wasWide ? 0 : arrangementSlack);
  if (wide == wasWide) return;
  // These four go together. Stacked, the divider has to lie flat, and the drive box loses its
  // maximum width and its top alignment so it can fill the row.
  row_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  divider_->setFrameShape(wide ? QFrame::VLine : QFrame::HLine);
  driveBox_->setMaximumWidth(wide ? driveMaximumWidth : QWIDGETSIZE_MAX);
  row_->setAlignment(driveBox_, wide ? Qt::AlignTop : Qt::Alignment());
}

void DriveWearCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Once the layout pass that resized the card is over.
  QMetaObject::invokeMethod(
      this, [this] { arrange(); }, Qt::QueuedConnection);
}

void DriveWearCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
