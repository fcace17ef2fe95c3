/*
 * Shows a recap of one month or year, with a header to switch span and step through time, and can
 * save or copy it as a picture. The card holds a span and an anchor date; changing either
 * refreshes the header and, when visible, starts a load off the interface thread. The result fills
 * recap_, and rebuild() draws a progress bar, an empty text or the figures from it. Card and
 * picture share one content widget, so their figures agree. A pass counter drops stale results,
 * and a key of span, anchor and history generation tells whether a reload is needed.
 */
#include "UI/Shared/Recaps/LookingBackCard.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "Core/Devices/TimeInFront.h"
#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Files.h"
#include "Core/Foundation/Formatters.h"
#include "Export/ImageExport.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Day/FigureColumnsLayout.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Recaps/RecapLoader.h"
#include "UI/Shared/History/SavedFiles.h"
#include "UI/Shared/Reports/ExportLook.h"

namespace ombrelith::ui {

namespace {

using RecapSpan = core::PeriodRecap::Span;

std::string recapCount(std::int64_t count) { return core::Formatters::number(static_cast<double>(count), 0); }

// A far date that stands for "no present": a whole period around the anchor.
const core::Date lookingBackFarFuture = core::dateFromReference(63'113'904'000.0);  // the year 4001

// Clears nested layouts before deleting them: their widgets belong to the parent widget, so they
// would otherwise outlive the layout and stay visible. An item that is a layout has no widget, and
// deleting that null pointer does nothing.
void lookingBackEmpty(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (item->layout()) lookingBackEmpty(item->layout());
    delete item->widget();
    delete item;
  }
}

// A symbol as a button icon in the scheme's label colour, faded when the
// button is disabled (the theme's own drawing may be dark on a dark card).
QIcon lookingBackIcon(const char* symbol, ColorScheme scheme) {
  QIcon icon;
  QColor faded = Tokens::Colors::secondaryLabel(scheme);
  faded.setAlphaF(static_cast<float>(Tokens::Opacity::soft));
  for (const auto& [mode, tint] :
       {std::pair{QIcon::Normal, Tokens::Colors::label(scheme)}, std::pair{QIcon::Disabled, faded}}) {
    // At a ratio of 2, 32 device pixels give a logical area of 16 by 16, which is the rectangle
    // painted below. The icon so stays sharp on dense screens.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    Symbols::paint(painter, symbol, QRectF(0, 0, 16, 16), tint);
    // Painting has to be finished before the pixmap is handed to the icon.
    painter.end();
    icon.addPixmap(pixmap, mode);
  }
  return icon;
}

QLabel* recapLabel(const std::string& text, const QFont& font, bool secondary) {
  auto* label = cardLabel(text, font, secondary);
  label->setWordWrap(false);
  return label;
}

}  // namespace

// ---- The recap body ----------------------------------------------------------

std::optional<std::string> LookingBackContent::changeText(const core::PeriodRecap& recap) {
  // The change is a signed fraction. The wording carries the direction, so the sign is dropped:
  // -0.12 becomes 12 and picks the "less" text. A change of exactly 0 reads as "more", and no
  // change value at all gives no text.
  const auto change = recap.activeChange();
  if (!change) return std::nullopt;
  const std::string figure = core::Formatters::percent(std::fabs(*change) * 100, 0);
  const bool more = *change >= 0;
  if (recap.span == RecapSpan::month)
    return more ? uiText("%@ more than the month before", figure) : uiText("%@ less than the month before", figure);
  return more ? uiText("%@ more than the year before", figure) : uiText("%@ less than the year before", figure);
}

std::vector<LookingBackContent::Cell> LookingBackContent::cells(const core::PeriodRecap& recap,
                                                                const core::LocalCalendar& calendar) {
  using core::Formatters::hoursAndMinutes;
  // The result is six cells in all cases, two full rows at three columns. A figure with nothing to
  // show becomes a dash or a blank cell instead of being left out, so the cells after it do not
  // move up.
  std::vector<Cell> cells;
  cells.push_back({uiText("In use"), hoursAndMinutes(recap.activeSeconds, 2), changeText(recap)});
  if (recap.busiestDays.empty()) {
    cells.push_back({uiText("Busiest day"), std::string(core::Formatters::dash), std::nullopt});
  } else {
    const auto& day = recap.busiestDays.front();
    cells.push_back(
        {uiText("Busiest day"), HistoryDates::skeleton(day.day, calendar, u"MMMd"), hoursAndMinutes(day.seconds, 2)});
  }
  // Without a busiest month the slowdowns take the third cell. The flag remembers this so that the
  // sixth cell does not repeat them.
  const bool slowdownsAbove = !recap.busiestMonth;
  if (recap.busiestMonth)
    cells.push_back({uiText("Busiest month"), HistoryDates::skeleton(recap.busiestMonth->day, calendar, u"LLLL"),
                     hoursAndMinutes(recap.busiestMonth->seconds, 1)});
  else
    cells.push_back({uiText("Slowdowns"), recapCount(recap.slowdowns), std::nullopt});
  cells.push_back({uiText("Data used"), core::Formatters::bytes(recap.dataBytes), std::nullopt});
  cells.push_back({uiText("Written to disk"), core::Formatters::bytes(recap.writtenBytes), std::nullopt});
  // The first match wins: agents with at least a minute of work, then crashes, then slowdowns.
  // With 59 agent seconds and a crash count of 0 the cell is still the one for crashes, since the
  // test asks whether there is a count, not whether it is above zero.
  if (recap.agentSeconds >= 60)
    cells.push_back({uiText("Agents worked"), hoursAndMinutes(recap.agentSeconds, 1), recap.topAgentProject});
  else if (recap.crashes)
    // Translator: Your week: crash count
    cells.push_back({uiText("Crashes"), recapCount(*recap.crashes), std::nullopt});
  else if (!slowdownsAbove)
    cells.push_back({uiText("Slowdowns"), recapCount(recap.slowdowns), std::nullopt});
  else
    // The slowdowns stand in the first row already: the cell stays blank.
    cells.push_back({});
  return cells;
}

std::vector<LookingBackContent::AppList> LookingBackContent::lists(const core::PeriodRecap& recap) {
  // An empty list is left out together with its heading, so the result can hold from none to three
  // lists. The flag at the end of an entry tells the content widget whether to print a time beside
  // each app; the apps not used in the period go without one.
  const bool month = recap.span == RecapSpan::month;
  std::vector<AppList> lists;
  // Translator: Looking back: apps by time in front
  if (!recap.topApps.empty()) lists.push_back({uiText("Most used"), recap.topApps, true});
  if (!recap.came.empty())
    lists.push_back({month ? uiText("New this month") : uiText("New this year"), recap.came, true});
  if (!recap.went.empty())
    lists.push_back({month ? uiText("Not used this month") : uiText("Not used this year"), recap.went, false});
  return lists;
}

std::optional<std::string> LookingBackContent::recordedSince(const core::PeriodRecap& recap,
                                                             const core::LocalCalendar& calendar) {
  if (!recap.recordingSince) return std::nullopt;
  // Translator: Looking back: History started during this month or year
  return uiText("Recorded since %@", HistoryDates::abbreviatedDate(*recap.recordingSince, calendar));
}

LookingBackContent::LookingBackContent(const core::PeriodRecap& recap, const core::LocalCalendar& calendar,
                                       QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  if (const auto since = recordedSince(recap, calendar))
    column->addWidget(recapLabel(*since, Tokens::Typography::subheadline(), true));

  // Three figures a row, fewer on a card too narrow for them.
  auto* grid = new FigureColumnsLayout(3, 24, 16);
  const auto shown = cells(recap, calendar);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    auto* cell = new QWidget;
    auto* lines = new QVBoxLayout(cell);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    // A cell without a title is the blank one from cells(). Its widget is still added to the grid,
    // so it keeps its place in the row.
    if (!shown[i].title.empty()) {
      lines->addWidget(recapLabel(shown[i].title, Tokens::Typography::subheadline(), true));
      lines->addWidget(recapLabel(shown[i].value, cardDigitsFont(Tokens::Typography::figure(28)), false));
      // Project names are outside text: plain, cut where they do not fit.
      if (shown[i].detail)
        lines->addWidget(
            new CardElidedLabel(*shown[i].detail, Tokens::Typography::subheadline(), true, Qt::ElideRight));
    }
    // Spare height goes below the text, so titles in a row stay level when one cell has a detail
    // line and its neighbour has none.
    lines->addStretch(1);
    grid->addWidget(cell);
  }
  column->addLayout(grid);

  for (const auto& list : lists(recap)) {
    auto* part = new QVBoxLayout;
    part->setSpacing(4);
    part->addWidget(recapLabel(list.title, Tokens::Typography::subheadline(), true));
    auto* flowBox = new QWidget;
    auto* flow = new FlowLayout(16, 8, flowBox);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& entry : list.apps) {
      auto* row = new QWidget;
      auto* parts = new QHBoxLayout(row);
      parts->setContentsMargins(0, 0, 0, 0);
      parts->setSpacing(4);
      parts->addWidget(new AppIconView(entry.app, 16), 0, Qt::AlignVCenter);
      parts->addWidget(recapLabel(entry.app.name, Tokens::Typography::subheadline(), false), 0, Qt::AlignVCenter);
      if (list.showsTime)
        parts->addWidget(recapLabel(core::Formatters::hoursAndMinutes(entry.value, 1),
                                    cardDigitsFont(Tokens::Typography::subheadline()), true),
                         0, Qt::AlignVCenter);
      flow->addWidget(row);
    }
    part->addWidget(flowBox);
    column->addLayout(part);
  }
}

// ---- The picture -------------------------------------------------------------

std::string RecapImageView::shareTitle(const core::PeriodRecap& recap, const core::LocalCalendar& calendar) {
  // The title comes from the start of the recap's own interval, not from the card's anchor, so it
  // names the period the figures belong to.
  const std::string period = recap.span == RecapSpan::month
                                 ? HistoryDates::skeleton(recap.interval.start, calendar, u"LLLL")
                                 : HistoryDates::skeleton(recap.interval.start, calendar, u"y");
  // Translator: Title of the shared Looking back image: a month (October) or a year (2026)
  return uiText("My computer in %@", period);
}

std::string RecapImageView::fileName(const core::PeriodRecap& recap, const core::LocalCalendar& calendar) {
  return SavedFiles::suggestedName(shareTitle(recap, calendar)) + ".png";
}

RecapImageView::RecapImageView(const core::PeriodRecap& recap, const core::LocalCalendar& calendar, QWidget* parent)
    : QWidget(parent) {
  const auto scheme = desktopColorScheme();
  setAutoFillBackground(true);
  QPalette palette = Tokens::Colors::palette(scheme);
  palette.setColor(QPalette::Window, Tokens::Colors::windowBackground(scheme));
  setPalette(palette);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(16);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  // The application's window icon is tried first, then the icon theme. With neither, no label is
  // added and the title starts at the left margin.
  QIcon appIcon = QApplication::windowIcon();
  if (appIcon.isNull()) appIcon = QIcon::fromTheme(QStringLiteral("app.ombrelith.Ombrelith"));
  if (!appIcon.isNull()) {
    auto* icon = new QLabel;
    icon->setFixedSize(28, 28);
    icon->setPixmap(appIcon.pixmap(28, 28));
    header->addWidget(icon, 0, Qt::AlignVCenter);
  }
  header->addWidget(recapLabel(shareTitle(recap, calendar), Tokens::Typography::figure(28), false), 0,
                    Qt::AlignVCenter);
  header->addStretch(1);
  column->addLayout(header);
  column->addWidget(new LookingBackContent(recap, calendar));
  column->addWidget(recapLabel("Ombrelith", Tokens::Typography::subheadline(), true));
}

std::optional<QByteArray> RecapImageView::png(const core::PeriodRecap& recap, ColorScheme scheme,
                                              const core::LocalCalendar& calendar) {
  // The picture keeps its designed sizes whatever figure size the user
  // chose, and the user's choice is back once it is drawn.
  const ExportLook look(scheme);
  // Built after the look above, because the constructor already picks fonts and colours. Declared
  // later, the view is also destroyed before the look ends.
  RecapImageView view(recap, calendar);
  return exporting::ImageExport::png(view, width, scale);
}

// ---- The card ----------------------------------------------------------------

LookingBackCard::Period LookingBackCard::initialPeriod(core::Date now, const core::LocalCalendar& calendar) {
  // Around the turn of the year the card opens on a whole year. 10 December 2026 gives 2026; 10
  // January 2027 goes back 12 months and gives 2026 as well; 16 January 2027 gives the month of
  // January 2027.
  const auto parts = calendar.parts(now);
  if (parts.month == 12) return {RecapSpan::year, now};
  if (parts.month == 1 && parts.day <= 15) return {RecapSpan::year, calendar.addingMonths(now, -12)};
  return {RecapSpan::month, now};
}

std::optional<core::Date> LookingBackCard::movedAnchor(Span span, core::Date anchor, int steps,
                                                       const core::LocalCalendar& calendar) {
  // Calendar steps need a real date, so an infinite or NaN anchor has no target. Years are moved
  // as months: two years back is -24 months.
  if (!std::isfinite(core::referenceSeconds(anchor))) return std::nullopt;
  return calendar.addingMonths(anchor, span == RecapSpan::month ? steps : steps * 12);
}

bool LookingBackCard::canMove(Span span, core::Date anchor, int steps, std::optional<core::Date> first, core::Date now,
                              const core::LocalCalendar& calendar) {
  const auto target = movedAnchor(span, anchor, steps, calendar);
  if (!target) return false;
  const auto period = core::LookingBack::interval(span, *target, lookingBackFarFuture, calendar);
  // Going forward, the target must have begun: on 10 April, April can be reached from March, but
  // May cannot be reached from April. Going back, it must end after the first record: with history
  // from 20 March, March can be reached and February cannot. While no first date is known, there
  // is no way back.
  if (steps > 0) return period.start <= now;
  return first && period.end > *first;
}

std::string LookingBackCard::periodTitle(Span span, core::Date anchor, const core::LocalCalendar& calendar) {
  return HistoryDates::skeleton(anchor, calendar, span == RecapSpan::month ? u"MMMMy" : u"y");
}

LookingBackCard::LookingBackCard(PageServices& services, core::Date now, QWidget* parent)
    : QWidget(parent), services_(services), calendar_(core::LocalCalendar::current()) {
  const auto period = initialPeriod(now, calendar_);
  span_ = period.span;
  anchor_ = period.anchor;
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* picker = new QWidget;
  picker->setAccessibleName(QString::fromStdString(uiText("Span")));
  auto* segments = new QHBoxLayout(picker);
  segments->setContentsMargins(0, 0, 0, 0);
  segments->setSpacing(0);
  const auto segment = [&](const std::string& text, Span value) {
    auto* button = new QToolButton;
    button->setText(QString::fromStdString(text));
    button->setCheckable(true);
    // Auto-exclusive buttons work among siblings. Both segments get the picker as parent through
    // its layout, so checking one unchecks the other without a button group.
    button->setAutoExclusive(true);
    connect(button, &QToolButton::clicked, this, [this, value] { setSpan(value); });
    segments->addWidget(button);
    return button;
  };
  // Translator: Looking back: one month
  monthButton_ = segment(uiText("Month"), RecapSpan::month);
  // Translator: Looking back: one year
  yearButton_ = segment(uiText("Year"), RecapSpan::year);
  header->addWidget(picker);
  header->addStretch(1);
  const auto arrow = [&](const char* symbol, const std::string& name, int steps) {
    auto* button = new QToolButton;
    button->setIcon(lookingBackIcon(symbol, desktopColorScheme()));
    button->setAutoRaise(true);
    button->setAccessibleName(QString::fromStdString(name));
    button->setToolTip(plainToolTip(name));
    connect(button, &QToolButton::clicked, this, [this, steps] { move(steps); });
    header->addWidget(button);
    return button;
  };
  // Translator: Looking back: the month or year before
  earlier_ = arrow("chevron.left", uiText("Earlier"), -1);
  title_ = recapLabel("", cardDigitsFont(Tokens::Typography::headline()), false);
  // The header is pushed to the right by the stretch, so a title changing its width would move the
  // earlier arrow. Titles that fit this minimum leave it in place under the pointer.
  title_->setMinimumWidth(static_cast<int>(titleWidth));
  title_->setAlignment(Qt::AlignCenter);
  header->addWidget(title_);
  // Translator: Looking back: the month or year after
  later_ = arrow("chevron.right", uiText("Later"), 1);
  column->addLayout(header);

  body_ = new QVBoxLayout;
  body_->setContentsMargins(0, 0, 0, 0);
  body_->setSpacing(12);
  column->addLayout(body_);
  // A hidden card can ignore the signal: the generation is part of key(), so showEvent() sees a
  // different key and loads then.
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    if (isVisible()) load();
  });
  // Needs the segments, arrows and title made above. The earlier arrow stays disabled until a load
  // has filled first_.
  refreshHeader();
  rebuild();
  // A new appearance redraws what the card holds, in place.
  connect(&Tokens::customization(), &Customization::changed, this, &LookingBackCard::rebuild);
}

// Names what a loaded recap depends on. showEvent() compares it with loadedKey_, so a further
// input to load() has to be added here too, or a card shown again would keep an outdated recap.
LookingBackCard::Key LookingBackCard::key() const { return {span_, anchor_, services_.historyGeneration()}; }

bool LookingBackCard::canMove(int steps) const {
  return canMove(span_, anchor_, steps, first_, core::ReferenceClock::now(), calendar_);
}

void LookingBackCard::setSpan(Span span) {
  // Clicking the segment already chosen would otherwise read the same period again and replace the
  // figures with the progress bar meanwhile.
  if (span == span_) return;
  // The anchor stays: October switched to year shows its year, and back.
  span_ = span;
  // The header follows at once, ahead of the figures. A hidden card leaves the load to
  // showEvent(), where the changed key calls for it.
  refreshHeader();
  if (isVisible()) load();
}

void LookingBackCard::move(int steps) {
  // The range is not checked here. refreshHeader() keeps an arrow disabled when its step leads
  // before the first record or past the present, and this method relies on that.
  const auto target = movedAnchor(span_, anchor_, steps, calendar_);
  if (!target) return;
  anchor_ = *target;
  refreshHeader();
  if (isVisible()) load();
}

void LookingBackCard::refreshHeader() {
  // In Qt setChecked() does not emit clicked, so bringing the segments in line with span_ does not
  // run setSpan() again.
  monthButton_->setChecked(span_ == RecapSpan::month);
  yearButton_->setChecked(span_ == RecapSpan::year);
  title_->setText(QString::fromStdString(periodTitle(span_, anchor_, calendar_)));
  // The arrows depend on the span, the anchor and first_, so this method has to run after a change
  // to one of them.
  earlier_->setEnabled(canMove(-1));
  later_->setEnabled(canMove(1));
}

void LookingBackCard::load() {
  // The new number makes the result of a load still running stale. The key is fixed at the same
  // moment, so the recap is later filed under the period and generation that were asked for.
  const auto pass = ++pass_;
  const auto key = this->key();
  // Clearing the recap before rebuild() brings up the progress bar and removes the image buttons,
  // so the old figures never stand under the new period's title.
  recap_.reset();
  rebuild();
  struct Read {
    std::optional<core::Date> first;
    core::PeriodRecap recap;
  };
  auto sources = DayStorySources::from(services_, services_.metrics());
  // The work owns its sources and has copies of the key and calendar, so it touches no member of
  // the card while the user goes on clicking. Members are written in the second function, after
  // the pass check.
  loadOffInterfaceThread(
      services_.runner(), this,
      [sources = std::move(sources), key, calendar = calendar_] {
        Read read;
        // The first record's date is optional. If the history is not a focus store, or gives no
        // first start, it stays empty and the earlier arrow is disabled, while the recap itself is
        // still loaded.
        if (auto* focus = dynamic_cast<core::FocusStore*>(sources.history.get()))
          if (auto first = focus->firstStart()) read.first = *first;
        read.recap = RecapLoader::load(sources, key.span, key.anchor, core::ReferenceClock::now(), calendar);
        return read;
      },
      [this, pass, key](Read read) {
        // A load for another period, generation or showing stores nothing.
        if (pass != pass_) return;
        // Has to be set before refreshHeader(), which tests the earlier arrow against it. Likewise
        // recap_ has to be in place before rebuild().
        first_ = read.first;
        recap_ = std::move(read.recap);
        loadedKey_ = key;
        refreshHeader();
        rebuild();
      });
}

// Draws one of three states from recap_ alone and starts no read, so an appearance change can call
// it in the middle of a load and get the progress bar again.
void LookingBackCard::rebuild() {
  lookingBackEmpty(body_);
  if (!recap_) {
    auto* frame = new QWidget;
    frame->setMinimumHeight(static_cast<int>(progressHeight));
    auto* centre = new QVBoxLayout(frame);
    auto* progress = new QProgressBar;
    // A range from 0 to 0 makes Qt show a busy bar without a percentage; the load reports no
    // progress in between.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumWidth(120);
    centre->addWidget(progress, 0, Qt::AlignCenter);
    body_->addWidget(frame);
    return;
  }
  // A period without history returns before the image buttons are made, so there is no picture of
  // an empty recap to copy or save.
  if (recap_->isEmpty()) {
    // Translator: Looking back: a month or year with no history
    auto* empty = recapLabel(uiText("Nothing recorded then."), Tokens::Typography::subheadline(), true);
    empty->setAlignment(Qt::AlignCenter);
    empty->setMinimumHeight(static_cast<int>(emptyHeight));
    body_->addWidget(empty);
    return;
  }
  body_->addWidget(new LookingBackContent(*recap_, calendar_));
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* copy = new QToolButton;
  copy->setText(QString::fromStdString(uiText("Copy Image")));
  connect(copy, &QToolButton::clicked, this, [this] { copyImage(); });
  auto* save = new QToolButton;
  save->setText(QString::fromStdString(uiText("Save Image\u2026")));
  save->setIcon(lookingBackIcon("square.and.arrow.up", desktopColorScheme()));
  save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(save, &QToolButton::clicked, this, [this] { saveImage(); });
  actions->addWidget(copy);
  actions->addWidget(save);
  body_->addLayout(actions);
}

void LookingBackCard::saveImage() {
  if (!recap_) return;
  // The file dialog below runs its own event loop. A history change in that time can call load(),
  // which resets recap_, so the title and file name are taken from a copy. The picture is made
  // before the dialog opens and so shows what was on the card at the click.
  const auto recap = *recap_;
  const auto png = RecapImageView::png(recap, desktopColorScheme(), calendar_);
  if (!png) {
    services_.showToast(uiText("Couldn't make the image."));
    return;
  }
  const QString chosen = QFileDialog::getSaveFileName(
      this, QString::fromStdString(RecapImageView::shareTitle(recap, calendar_)),
      QString::fromStdString((SavedFiles::picturesFolder() / RecapImageView::fileName(recap, calendar_)).string()),
      QStringLiteral("PNG (*.png)"));
  // An empty name means the dialog was cancelled, which ends the save without a message.
  if (chosen.isEmpty()) return;
  if (!SavedFiles::write(chosen.toStdString(),
                         std::string_view(png->constData(), static_cast<std::size_t>(png->size()))))
    services_.showToast(uiText("Couldn't save the image."));
}

void LookingBackCard::copyImage() {
  if (!recap_) return;
  // No dialog comes in between here, so recap_ is used directly. Making the picture and putting it
  // on the clipboard count as one step for the user: if either fails, the same message appears.
  const auto png = RecapImageView::png(*recap_, desktopColorScheme(), calendar_);
  if (png && exporting::ImageExport::copyToClipboard(*png))
    services_.showToast(uiText("Image copied."));
  else
    services_.showToast(uiText("Couldn't make the image."));
}

void LookingBackCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

void LookingBackCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Back on screen with the period and generation it showed: nothing to do.
  if (recap_ && loadedKey_ && *loadedKey_ == key()) return;
  load();
}

// load() clears recap_ and its result sets it again, so an empty recap_ here means a load may be
// running. Raising the pass makes that result stale, and showEvent() starts afresh because it
// finds no recap. A finished recap is kept for the next showing.
void LookingBackCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Off screen the running load is dropped.
  if (!recap_) ++pass_;
}

}  // namespace ombrelith::ui
