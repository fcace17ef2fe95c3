/*
 * Shows today so far on a small card: a line of totals and a ribbon with the events placed along
 * the day. refresh() reads the story off the interface thread, and display() hands the answer to
 * the header and the ribbon, which works out its shapes anew at each paint. The card reads when it
 * is shown, at each repeat, and on a new history generation while visible. A click or a key on the
 * card opens the day in the history.
 */
#include "UI/Shared/Day/TodayCard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/FocusRing.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/ContinuousRepeat.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

constexpr const char* todaySeparator = " \u00b7 ";

// The result is negative when the first date lies before the second; layout() clamps such values.
double todaySeconds(core::Date later, core::Date earlier) {
  return std::chrono::duration<double>(later - earlier).count();
}

}  // namespace

namespace TodayTexts {

std::string inUse(double activeSeconds) {
  // Less than a minute, or NaN, gives an empty text, which summary() leaves out.
  if (!(activeSeconds >= 60)) return {};
  return uiText("%@ in use", core::Formatters::hoursAndMinutes(activeSeconds, 2));
}

std::string compactLine(double activeSeconds) { return inUse(activeSeconds); }

std::string summary(const std::vector<core::DayEvent>& events, double activeSeconds, double agentSeconds) {
  std::vector<std::string> parts;
  if (auto use = inUse(activeSeconds); !use.empty()) parts.push_back(std::move(use));
  // Slowdowns are counted by event, while alerts add up the count each event carries: two alert
  // events with counts of 3 and 1 read as 4.
  std::int64_t slowdowns = 0, alerts = 0;
  for (const auto& event : events) {
    if (std::holds_alternative<core::DayEvent::Slowdown>(event.kind)) ++slowdowns;
    if (const auto* alert = std::get_if<core::DayEvent::AlertFired>(&event.kind)) alerts += alert->count;
  }
  if (slowdowns > 0) parts.push_back(uiText("Slowdowns: ") + std::to_string(slowdowns));
  if (alerts > 0) parts.push_back(uiText("Alerts: ") + std::to_string(alerts));
  if (agentSeconds >= 60) parts.push_back(uiText("Agents: ") + core::Formatters::hoursAndMinutes(agentSeconds, 2));
  std::string joined;
  for (const auto& part : parts) joined += (joined.empty() ? "" : todaySeparator) + part;
  return joined;
}

std::string accessibilityValue(const std::vector<core::DayEvent>& events, double activeSeconds, double agentSeconds,
                               const core::LocalCalendar& calendar, const std::map<std::string, std::string>& names) {
  // The summary is empty on a day without totals; the join below skips it, so that the spoken text
  // does not begin with a separator.
  std::vector<std::string> lines{summary(events, activeSeconds, agentSeconds)};
  for (const auto& event : events)
    lines.push_back(HistoryDates::shortTime(event.start, calendar) + ": " + DayEventWords::text(event, names));
  std::string joined;
  for (const auto& line : lines)
    if (!line.empty()) joined += (joined.empty() ? "" : ". ") + line;
  return joined;
}

}  // namespace TodayTexts

// Works out where everything on the ribbon goes, without painting. An event with an end becomes a
// span on the track, one without an end a point on its centre line.
RibbonShapes RibbonShapes::layout(const std::vector<core::DayEvent>& events, core::Date dayStart, core::Date now,
                                  QSizeF size, const core::LocalCalendar& calendar) {
  RibbonShapes shapes;
  const double width = size.width();
  // The end of the day comes from the calendar and not from adding 24 hours, since a day on which
  // the clocks change has 23 or 25.
  const core::Date dayEnd = calendar.addingDays(dayStart, 1);
  double length = todaySeconds(dayEnd, dayStart);
  // x() divides by this length, so a value that is zero, negative or NaN is replaced by a plain
  // day.
  if (!(length > 0)) length = 86'400;
  // The share of the day that has passed, times the width: on a ribbon 480 wide, 06:00 of a
  // 24-hour day is 21,600 / 86,400 = 0.25, so 120. Clamping puts a start before midnight at the
  // left edge and an end after the day at the right.
  const auto x = [&](core::Date at) { return width * std::clamp(todaySeconds(at, dayStart) / length, 0.0, 1.0); };
  // The labels take a band at the bottom, so the track is centred in the height above it.
  shapes.centre = (size.height() - labelBand) / 2;
  const double top = shapes.centre - trackHeight / 2;
  shapes.track = QRectF(0, top, width, trackHeight);
  for (const auto& event : events) {
    if (!event.end) continue;
    const double from = x(event.start);
    // A short event is widened to the least span so that it can still be seen. An end before the
    // start would give a negative width, and the same maximum lifts that too.
    shapes.spans.push_back({QRectF(from, top, std::max(minimumSpan, x(*event.end) - from), trackHeight),
                            DayEventWords::tint(event)});
  }
  for (const auto& event : events)
    if (!event.end) shapes.points.push_back({QPointF(x(event.start), shapes.centre), DayEventWords::tint(event)});
  shapes.nowX = x(now);
  const auto day = calendar.parts(dayStart);
  for (const int hour : {0, 6, 12, 18}) {
    // Asking the calendar for the hour keeps a label where the clock reads it. On a 23-hour day
    // that skips an hour in the night, 06:00 comes 5 hours in, at 5/23 of the width.
    const core::Date at = calendar.date(day.year, day.month, day.day, hour);
    shapes.labels.push_back(
        {QPointF(x(at), size.height() - labelBand / 2), HistoryDates::skeleton(at, calendar, u"j")});
  }
  return shapes;
}

// ---- Ribbon -----------------------------------------------------------------

TodayRibbon::TodayRibbon(double height, QWidget* parent)
    : QWidget(parent), dayStart_(core::LocalCalendar::current().startOfDay(core::ReferenceClock::now())),
      now_([] { return core::ReferenceClock::now(); }) {
  setFixedHeight(static_cast<int>(height));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(QString::fromStdString(uiText("Today so far")));
}

void TodayRibbon::setDay(std::vector<core::DayEvent> events, core::Date dayStart) {
  events_ = std::move(events);
  dayStart_ = dayStart;
  // This only asks for a repaint. The shapes, and with them the line for the current time, come
  // from the size and the clock at the moment of painting.
  update();
}

void TodayRibbon::paintEvent(QPaintEvent*) {
  const auto scheme = desktopColorScheme();
  const auto calendar = core::LocalCalendar::current();
  const auto shapes = RibbonShapes::layout(events_, dayStart_, now_(), QSizeF(size()), calendar);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QColor primary = Tokens::Colors::label(scheme);
  QColor track = primary;
  track.setAlphaF(static_cast<float>(Tokens::Opacity::faint));
  painter.setBrush(track);
  // Painting goes from back to front: track, spans, points, the current time, labels. The order
  // decides what covers what.
  painter.drawRoundedRect(shapes.track, 4, 4);
  for (const auto& span : shapes.spans) {
    QColor fill = DayEventWords::color(span.tint, scheme);
    fill.setAlphaF(static_cast<float>(Tokens::Opacity::prominent));
    painter.setBrush(fill);
    painter.drawRoundedRect(span.rect, 4, 4);
  }
  for (const auto& point : shapes.points) {
    painter.setBrush(DayEventWords::color(point.tint, scheme));
    // An outline in the background colour sets a point apart from a span that it lies on.
    painter.setPen(QPen(Tokens::Colors::windowBackground(scheme), 1.5));
    const double r = RibbonShapes::pointDiameter / 2;
    painter.drawEllipse(point.centre, r, r);
  }
  QColor nowColor = primary;
  nowColor.setAlphaF(static_cast<float>(Tokens::Opacity::secondary));
  painter.setPen(QPen(nowColor, 1.5));
  const double half = RibbonShapes::nowHeight / 2;
  painter.drawLine(QPointF(shapes.nowX, shapes.centre - half), QPointF(shapes.nowX, shapes.centre + half));
  painter.setFont(Tokens::Typography::caption2());
  painter.setPen(Tokens::Colors::secondaryLabel(scheme));
  const QFontMetricsF metrics(painter.font());
  for (const auto& label : shapes.labels) {
    const QString text = QString::fromStdString(label.text);
    const double w = metrics.horizontalAdvance(text);
    // A label never runs past the trailing edge.
    const double left = std::min(label.leadingMiddle.x(), width() - w);
    painter.drawText(QRectF(left, label.leadingMiddle.y() - metrics.height() / 2, w + 1, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
  }
}

// ---- Card -------------------------------------------------------------------

TodayCard::TodayCard(PageServices& services, bool compact, QWidget* parent, std::function<core::Date()> now)
    : QWidget(parent), services_(services), compact_(compact), now_(std::move(now)) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setFocusPolicy(Qt::StrongFocus);
  FocusRing::attach(this, Tokens::Radius::card);
  // Tab stops here, so the card is named as its title reads.
  setAccessibleName(QString::fromStdString(uiText("Today so far")));
  dayStart_ = core::LocalCalendar::current().startOfDay(now_());
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* titleBox = new QHBoxLayout;
  titleBox->setSpacing(6);
  titleBox->addWidget(new RowSymbol("clock.arrow.circlepath", Tokens::Colors::system(SystemColor::indigo, scheme)));
  titleBox->addWidget(cardLabel(uiText("Today so far"), Tokens::Typography::headline(), false));
  header->addLayout(titleBox);
  secondary_ = new CardElidedLabel("", Tokens::Typography::subheadline(), true, Qt::ElideRight);
  secondary_->setToolTip({});
  header->addWidget(secondary_, 1);
  // The compact card has no button, but in both forms a click on the card itself opens the day.
  if (!compact_) {
    auto* button = new QPushButton(QString::fromStdString(uiText("Your Day")));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(button, &QPushButton::clicked, this, [this] { openDay(); });
    header->addWidget(button);
  }
  column->addLayout(header);
  ribbon_ = new TodayRibbon(compact_ ? compactRibbon : fullRibbon);
  // The ribbon shares the card's clock; with another one, its line for the current time could
  // disagree with the day that the card loads.
  ribbon_->setNow(now_);
  // Until the first answer comes, the ribbon shows an empty track.
  ribbon_->setDay({}, dayStart_);
  column->addWidget(ribbon_);
  if (compact_) {
    setAccessibleDescription(QString::fromStdString(uiText("Opens Your day on History")));
    setCursor(Qt::PointingHandCursor);
  }
  repeat_ = new ContinuousRepeat(refreshInterval, [this] { refresh(); }, this, refreshTolerance);
  connect(&services_, &PageServices::historyGenerationChanged, this, [this] {
    // A new generation restarts the task: read at once, then every interval.
    if (!isVisible()) return;
    refresh();
    repeat_->start();
  });
}

QString TodayCard::headerText() const { return secondary_->text(); }

void TodayCard::openDay() { services_.navigation().showHistory(now_()); }

void TodayCard::refresh() {
  // The time is read once, so that the start of the day and the story agree even if midnight falls
  // in between.
  const auto now = now_();
  const auto calendar = core::LocalCalendar::current();
  // Taken anew at each pass, so a card left open overnight moves on to the new day.
  dayStart_ = calendar.startOfDay(now);
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      services_.runner(), this,
      [sources = DayStorySources::from(services_, services_.metrics()), now, calendar] {
        return DayStoryLoader::load(now, now, sources, calendar);
      },
      [this, pass](LoadedDay day) {
        // The answer of a pass a newer one replaced is dropped.
        if (pass == pass_) display(std::move(day));
      });
}

void TodayCard::display(LoadedDay day) {
  const auto& story = day.story;
  secondary_->setText(QString::fromStdString(compact_ ? TodayTexts::compactLine(story.activeSeconds)
                                                      : TodayTexts::summary(story.events, story.activeSeconds,
                                                                            story.agentSeconds)));
  ribbon_->setDay(story.events, dayStart_);
  ribbon_->setAccessibleDescription(QString::fromStdString(TodayTexts::accessibilityValue(
      story.events, story.activeSeconds, story.agentSeconds, core::LocalCalendar::current(), day.sensorNames)));
  // The move has to come last, because story refers into day.
  result_ = std::move(day);
}

void TodayCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

void TodayCard::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    openDay();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TodayCard::mouseReleaseEvent(QMouseEvent* event) {
  // The release must fall inside the card. The button takes its own releases, so a click on it
  // does not open the day twice.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) openDay();
  QWidget::mouseReleaseEvent(event);
}

void TodayCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  refresh();
  repeat_->start();
}

void TodayCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Only the repeat stops. The pass number stays, so a load under way still brings the hidden card
  // up to date.
  repeat_->stop();
}

}  // namespace ombrelith::ui
