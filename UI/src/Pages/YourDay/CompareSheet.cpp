/*
 * Compares two days or two weeks side by side in a dialog: a table of figures with their change,
 * and below it the apps whose processor or memory use shifted. CompareModel holds the dates, the
 * span and the loaded sides, and the widgets only pass choices to it. A choice comes back as
 * datesChanged, which syncs the pickers and starts a load; sidesChanged then rebuilds the table
 * and cards. Closing also goes through the model's presented flag, so that the model and the
 * dialog agree on whether the sheet is open.
 */
#include "UI/Pages/YourDay/CompareSheet.h"

#include <unicode/measunit.h>
#include <unicode/numberformatter.h>

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/Localized.h"
#include "Core/Reports/UnusualText.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Shared/History/DayStory.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/CompareModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// Stands for both a missing value and a change too small to report.
constexpr const char* sheetDash = "\u2013";

// A fraction as a percentage with its sign always shown, in the current
// locale ("+50%").
std::string sheetSigned(double value) {
  using namespace icu::number;
  // ICU carries one status through the calls. The scale multiplies by 100 before rounding to a
  // whole number, halves going away from zero: 0.125 becomes 12.5 and then "+13%".
  UErrorCode status = U_ZERO_ERROR;
  auto formatter = NumberFormatter::withLocale(icu::Locale(core::currentLocaleName().c_str()))
                       .sign(UNUM_SIGN_ALWAYS)
                       .roundingMode(UNUM_ROUND_HALFUP)
                       .precision(Precision::integer())
                       .unit(icu::MeasureUnit::getPercent())
                       .scale(Scale::powerOfTen(2));
  const auto formatted = formatter.formatDouble(value, status);
  if (U_FAILURE(status)) return sheetDash;
  std::string out;
  formatted.toString(status).toUTF8String(out);
  // Conversion to text can fail as well, so the status is read again instead of returning a partly
  // filled string.
  return U_FAILURE(status) ? std::string(sheetDash) : out;
}

// The formatter runs only on a present value, so the callbacks need not handle a missing one.
std::string sheetOrDash(const std::optional<double>& value, const std::function<std::string(double)>& format) {
  return value ? format(*value) : std::string(sheetDash);
}

// Goes through the calendar's own year, month and day, so the picker shows the day that calendar
// assigns to the instant. The pickers' handler makes the reverse trip with calendar.date().
QDate sheetQDate(core::Date date, const core::LocalCalendar& calendar) {
  const auto parts = calendar.parts(date);
  return QDate(parts.year, parts.month, parts.day);
}

// A plain card for the sheet's parts.
class CompareSheetCard : public QWidget {
 public:
  CompareSheetCard() { setPalette(Tokens::Colors::palette(desktopColorScheme())); }

 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

}  // namespace

// Relative change of the first value against the second, so the second is the base: 150 against
// 100 gives 0.5 and "+50%", while 100 against 150 gives "-33%". Written as !(*second > 0), the
// test turns away zero, negative and NaN bases alike, before the division.
std::string CompareSheet::changeText(std::optional<double> first, std::optional<double> second) {
  if (!first || !second || !(*second > 0) || !std::isfinite(*first)) return sheetDash;
  const double x = *first / *second - 1;
  // The quotient is checked again because two finite numbers can still overflow, as with a huge
  // value over a tiny one. Changes under one percent count as none: 100.5 against 100 is 0.005 and
  // gives the dash.
  if (!std::isfinite(x) || std::abs(x) < 0.01) return sheetDash;
  return sheetSigned(x);
}

// Counts show their plain difference, not a percentage, so a zero on either side still gives a
// useful change: 3 against 0 reads "+3", and 3 against 5 reads "-2". Equal counts keep the dash
// set at the start.
CompareSheet::Row CompareSheet::countRow(std::string label, std::int64_t first, std::int64_t second) {
  Row row{std::move(label), core::Formatters::number(static_cast<double>(first), 0),
          core::Formatters::number(static_cast<double>(second), 0), sheetDash};
  if (first != second) {
    const auto difference = first - second;
    // The sign is written by hand and the formatter gets the magnitude, so a minus cannot appear
    // twice.
    row.change = (difference > 0 ? "+" : "-") +
                 core::Formatters::number(static_cast<double>(difference > 0 ? difference : -difference), 0);
  }
  return row;
}

std::vector<CompareSheet::Row> CompareSheet::rows(const CompareModel::Side& first, const CompareModel::Side& second) {
  const auto percent = [](double v) { return core::Formatters::percent(v, 1); };
  const auto memory = [](double v) { return core::Formatters::memory(v); };
  const auto power = [](double v) { return core::Formatters::power(v); };
  const auto bytes = [](double v) { return core::Formatters::bytes(v); };
  // A figure missing on one side shows a dash there and also in the change column, since
  // changeText() needs both values.
  const auto figureRow = [](std::string label, const std::optional<double>& a, const std::optional<double>& b,
                            const std::function<std::string(double)>& format) {
    return Row{std::move(label), sheetOrDash(a, format), sheetOrDash(b, format), changeText(a, b)};
  };
  // The order here is the order on screen, as refreshSides() lays the rows out from top to bottom
  // without sorting.
  return {
      Row{uiText("Time in use"), core::Formatters::hoursAndMinutes(first.inUse, 2),
          core::Formatters::hoursAndMinutes(second.inUse, 2), changeText(first.inUse, second.inUse)},
      countRow(uiText("Slowdowns"), first.slowdowns, second.slowdowns),
      countRow(uiText("Alerts"), first.alerts, second.alerts),
      figureRow(uiText("Processor"), first.cpu, second.cpu, percent),
      figureRow(uiText("Memory"), first.memory, second.memory, memory),
      figureRow(uiText("Power"), first.power, second.power, power),
      figureRow(uiText("Data received"), first.received, second.received, bytes),
      figureRow(uiText("Data sent"), first.sent, second.sent, bytes),
      figureRow(uiText("Written to disk"), first.written, second.written, bytes),
  };
}

CompareSheet::CompareSheet(YourDayServices services, QWidget* parent)
    : QDialog(parent), services_(services), model_(services.compare) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(uiText("Compare")));
  setMinimumSize(minimum);
  setMaximumSize(maximum);
  resize(ideal);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->addWidget(cardLabel(uiText("Compare"), Tokens::Typography::figure(28), false));
  header->addStretch(1);
  // Auto-exclusive buttons exclude each other among siblings. Both go into the header layout and
  // so end up with the dialog as their parent, which makes day and week a pair.
  const auto spanButton = [header](CompareModel::Span span) {
    auto* button = new QToolButton;
    button->setText(QString::fromStdString(CompareModel::title(span)));
    button->setCheckable(true);
    button->setAutoExclusive(true);
    header->addWidget(button);
    return button;
  };
  dayButton_ = spanButton(CompareModel::Span::day);
  weekButton_ = spanButton(CompareModel::Span::week);
  // Listens to clicked, which setChecked() does not emit; refreshDates() can therefore set the
  // buttons from the model without calling back into it.
  connect(dayButton_, &QToolButton::clicked, this, [this] { model_.setSpan(CompareModel::Span::day); });
  connect(weekButton_, &QToolButton::clicked, this, [this] { model_.setSpan(CompareModel::Span::week); });
  column->addLayout(header);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(16);
  gridCard_ = new CompareSheetCard;
  grid_ = new QGridLayout(gridCard_);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  grid_->setContentsMargins(pad, pad, pad, pad);
  grid_->setHorizontalSpacing(24);
  grid_->setVerticalSpacing(12);
  // The two value columns share the spare width equally, leaving the labels and the change column
  // at the width they need.
  grid_->setColumnStretch(1, 1);
  grid_->setColumnStretch(2, 1);
  const auto picker = [this] {
    auto* edit = new QDateEdit;
    edit->setCalendarPopup(true);
    edit->setAccessibleName(QString::fromStdString(uiText("Day")));
    return edit;
  };
  firstPicker_ = picker();
  secondPicker_ = picker();
  grid_->addWidget(new QWidget, 0, 0);
  grid_->addWidget(firstPicker_, 0, 1, Qt::AlignLeft);
  grid_->addWidget(secondPicker_, 0, 2, Qt::AlignLeft);
  grid_->addWidget(cardLabel(uiText("Change"), Tokens::Typography::subheadline(), true), 0, 3, Qt::AlignRight);
  // Grid rows 0 and 1 hold the pickers and this divider for the sheet's whole life. refreshSides()
  // fills from row 2 down, so another fixed row here means moving its starting line too.
  grid_->addWidget(cardDivider(Qt::Horizontal, scheme), 1, 0, 1, 4);
  const auto pick = [this](QDateEdit* edit, bool first) {
    // Passes a picked day to the model as a date in the model's calendar. The picker is then set
    // again by way of datesChanged, with its signals blocked so that the exchange ends there.
    connect(edit, &QDateEdit::dateChanged, this, [this, first](const QDate& date) {
      const auto at = model_.calendar().date(date.year(), date.month(), date.day());
      first ? model_.setFirst(at) : model_.setSecond(at);
    });
  };
  pick(firstPicker_, true);
  pick(secondPicker_, false);
  stack->addWidget(gridCard_);
  appCardsBox_ = new QWidget;
  appCards_ = new QHBoxLayout(appCardsBox_);
  appCards_->setContentsMargins(0, 0, 0, 0);
  appCards_->setSpacing(12);
  stack->addWidget(appCardsBox_);
  stack->addStretch(1);
  scroll->setWidget(content);
  column->addWidget(scroll, 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  done_ = new QPushButton(QString::fromStdString(uiText("Done")));
  done_->setDefault(true);
  connect(done_, &QPushButton::clicked, this, [this] { dismiss(); });
  bottom->addWidget(done_);
  column->addLayout(bottom);
  // Escape (the dialog's reject), the window's close and Done all end here.
  connect(this, &QDialog::rejected, this, [this] { model_.setPresented(false); });

  // The pickers are synced before the load starts, so they already show the new dates while the
  // figures are on their way.
  connect(&model_, &CompareModel::datesChanged, this, [this] {
    refreshDates();
    load();
  });
  connect(&model_, &CompareModel::sidesChanged, this, &CompareSheet::refreshSides);
  // Lets the model close the sheet. QDialog hides itself before it emits rejected, so on that path
  // isVisible() is already false and accept() is not run on top of the rejection.
  connect(&model_, &CompareModel::presentedChanged, this, [this] {
    if (!model_.isPresented() && isVisible()) accept();
  });
  // The signals above report later changes only, so the starting state is drawn by hand.
  // refreshSides() shows the sides the model already has, or the progress bar until the load
  // delivers them.
  refreshDates();
  refreshSides();
  load();
}

// Any span other than week answers with the day button, so the reference is always to a real
// button.
QToolButton& CompareSheet::spanButton(CompareModel::Span span) const {
  return span == CompareModel::Span::week ? *weekButton_ : *dayButton_;
}

// Reads the state from the widget tree: the bar lives in the grid card only while there are no
// sides. This relies on refreshSides() deleting old cells at once, because a deferred delete would
// leave the bar findable for a while.
bool CompareSheet::showsProgress() const { return gridCard_->findChild<QProgressBar*>() != nullptr; }

void CompareSheet::dismiss() {
  model_.setPresented(false);
  accept();
}

void CompareSheet::openAppHistory(const core::AppShift& shift) {
  auto& sheet = services_.appHistory;
  sheet.show(shift.app);
}

void CompareSheet::load() {
  model_.load(services_.pages.runner(), DayStorySources::from(services_.pages, services_.pages.metrics()));
}

// Brings the pickers and span buttons in line with the model. Signals are blocked throughout,
// since a programmatic date change would otherwise reach setFirst() or setSecond() as if the user
// had picked it.
void CompareSheet::refreshDates() {
  const auto calendar = model_.calendar();
  const QDate today = sheetQDate(core::ReferenceClock::now(), calendar);
  for (auto* edit : {firstPicker_, secondPicker_}) {
    const QSignalBlocker quiet(edit);
    // The limit is set before the dates, and again on each pass, so a sheet left open past
    // midnight gets the new day. It needs the blocker too, because lowering a maximum can move the
    // date shown.
    edit->setMaximumDate(today);
  }
  {
    const QSignalBlocker quiet(firstPicker_);
    firstPicker_->setDate(sheetQDate(model_.first(), calendar));
  }
  {
    const QSignalBlocker quiet(secondPicker_);
    secondPicker_->setDate(sheetQDate(model_.second(), calendar));
  }
  dayButton_->setChecked(model_.span() == CompareModel::Span::day);
  weekButton_->setChecked(model_.span() == CompareModel::Span::week);
}

// Rebuilds everything below the divider from the model's sides, first deleting what the last pass
// made.
void CompareSheet::refreshSides() {
  // Deleting a widget also takes it out of its layout, so the grid needs no separate removal. The
  // pointers are dangling until the clear() that follows.
  for (auto* cell : gridCells_) delete cell;
  gridCells_.clear();
  shown_.clear();
  // takeAt() hands over the layout item, and an item does not own its widget, so both are deleted,
  // the widget first while the item can still name it.
  while (auto* item = appCards_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const auto& sides = model_.sides();
  if (!sides) {
    auto* progress = new QProgressBar;
    // An equal minimum and maximum of zero puts the bar in its busy state, with no fraction shown.
    // It is stored with the grid cells so that the next pass removes it in the same way.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 6);
    grid_->addWidget(progress, 2, 0, 1, 4, Qt::AlignLeft);
    gridCells_.push_back(progress);
    appCardsBox_->hide();
    return;
  }
  shown_ = rows(sides->left, sides->right);
  const auto digits = cardDigitsFont(Tokens::Typography::body());
  // The first free grid row under the pickers and divider: "Time in use" lands on row 2,
  // "Slowdowns" on row 3 and "Alerts" on row 4.
  int line = 2;
  for (const auto& row : shown_) {
    QWidget* cells[] = {cardLabel(row.label, Tokens::Typography::body(), true), cardLabel(row.first, digits, false),
                        cardLabel(row.second, digits, false), cardLabel(row.change, digits, true)};
    for (int column = 0; column < 4; ++column) {
      grid_->addWidget(cells[column], line, column, column == 3 ? Qt::AlignRight : Qt::AlignLeft);
      gridCells_.push_back(cells[column]);
    }
    ++line;
  }
  // Builds one card per metric. Equal stretch factors let the two cards share the width, and the
  // stretch at the end of each list keeps its rows at the top when the other card is taller.
  for (const auto& [title, metric] : {std::pair{uiText("Processor"), core::Metric::cpu},
                                      std::pair{uiText("Memory"), core::Metric::memory}}) {
    auto* card = new CompareSheetCard;
    auto* list = new QVBoxLayout(card);
    const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
    list->setContentsMargins(pad, pad, pad, pad);
    list->setSpacing(8);
    list->addWidget(cardLabel(title, Tokens::Typography::subheadlineSemibold(), false));
    const auto shifts = model_.shifts(metric);
    if (shifts.empty())
      list->addWidget(cardLabel(uiText("No app changed much."), Tokens::Typography::subheadline(), true));
    for (const auto& shift : shifts) {
      auto* content = new QWidget;
      auto* row = new QHBoxLayout(content);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(12);
      row->addWidget(new AppIconView(shift.app, Tokens::IconSize::small));
      row->addWidget(new CardElidedLabel(shift.app.name, Tokens::Typography::body(), false, Qt::ElideRight), 1);
      row->addSpacing(8);
      row->addWidget(cardLabel(core::UnusualText::figure(metric, shift.first) + " \u00b7 " +
                                   core::UnusualText::figure(metric, shift.second),
                               cardDigitsFont(Tokens::Typography::subheadline()), true));
      // The shift is captured by copy because the row can be clicked long after this loop's
      // reference is gone.
      list->addWidget(new ClickableRow(content, true, [this, shift] { openAppHistory(shift); }));
    }
    list->addStretch(1);
    appCards_->addWidget(card, 1);
  }
  appCardsBox_->show();
}

}  // namespace ombrelith::ui
