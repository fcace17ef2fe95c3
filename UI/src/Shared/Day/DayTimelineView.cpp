/*
 * Shows the day's timeline card: a header with the time in use and its buttons, and below it a
 * progress bar, a line for a quiet day, or one row per event. The view listens to its model: a
 * changed result rebuilds the whole body, and a changed draft swaps the note editor. Clicks in the
 * rows go back to the model through callbacks. Showing the card starts the model and hiding it
 * stops the model, so the repeated reading lasts only while the card is on screen.
 */
#include "UI/Shared/Day/DayTimelineView.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Foundation/FocusRing.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/HistoryNoteEditor.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

QWidget* timelineAppChip(const core::AppIdentity& app, std::function<void()> open) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(new AppIconView(app, Tokens::IconSize::small));
  row->addWidget(cardLabel(app.name, Tokens::Typography::subheadline(), true));
  auto* chip = new ClickableRow(content, true, std::move(open));
  chip->setToolTip(plainToolTip(uiText("Show %@\u2019s history", app.name)));
  return chip;
}

// An event's line. It wraps at words like any label, and a word longer than
// the whole line (a reverse-domain app id) breaks where it must, so that a
// narrow card gets one more line instead of a row wider than itself.
class DayEventLine final : public QLabel {
 public:
  explicit DayEventLine(const std::string& text) {
    // Plain text keeps markup in an event's words from being interpreted: a typed <b> shows as
    // typed.
    setTextFormat(Qt::PlainText);
    setText(QString::fromStdString(text));
    setFont(Tokens::Typography::body());
    setCardLabelSecondary(*this, false);
    // Word wrap also makes QLabel's size policy depend on the width. Without it the layout would
    // not ask heightForWidth() for the height worked out below.
    setWordWrap(true);
  }

  QSize minimumSizeHint() const override {
    // QLabel's own minimum is as wide as its longest word. The cap lets the row shrink further:
    // with an average character of 7 pixels it is 56, so a word of 200 pixels no longer holds the
    // card at 200.
    return {std::min(QLabel::minimumSizeHint().width(), fontMetrics().averageCharWidth() * minimumCharacters),
            fontMetrics().height()};
  }
  int heightForWidth(int width) const override {
    int height = 0;
    // Each line overwrites the value, so the bottom of the last one remains, rounded up so that no
    // part of a pixel row is cut off.
    lines(width, [&height](QTextLine& line) { height = static_cast<int>(std::ceil(line.y() + line.height())); });
    return height;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    lines(width(), [&painter](QTextLine& line) { line.draw(&painter, QPointF()); });
  }

 private:
  static constexpr int minimumCharacters = 8;

  // Measuring and painting both come through here, so the breaks that are drawn match the height
  // that was asked for. A change to the font or wrapping in only one of them would clip the text
  // or leave a gap.
  template <class Each>
  void lines(int width, Each each) const {
    QTextLayout layout(text(), font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      // A layout may ask with no width at all; the line still gets 1.
      line.setLineWidth(std::max(1, width));
      line.setPosition(QPointF(0, y));
      y += line.height();
    }
    layout.endLayout();
    for (int i = 0; i < layout.lineCount(); ++i) {
      QTextLine line = layout.lineAt(i);
      each(line);
    }
  }
};

}  // namespace

// ---- Row --------------------------------------------------------------------

DayEventRow::DayEventRow(core::DayEvent event, std::vector<core::AppIdentity> apps, bool isLast, std::string text,
                         std::string time, double timeColumn, std::function<void(const core::AppIdentity&)> showHistory,
                         std::function<void()> editNote)
    : event_(std::move(event)), isLast_(isLast), timeColumn_(timeColumn), editNote_(std::move(editNote)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(gap));
  auto* timeLabel = cardLabel(time, cardDigitsFont(Tokens::Typography::subheadline()), true);
  // Rows of one day get the same column width from rebuild(), so their texts line up. It is
  // rounded up here exactly as in paintEvent(), which finds the symbol's place from it.
  timeLabel->setFixedWidth(static_cast<int>(std::ceil(timeColumn_)));
  timeLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
  row->addWidget(timeLabel, 0, Qt::AlignTop);
  // The symbol is painted there; a spacer takes no layout spacing of its own.
  row->addSpacing(static_cast<int>(iconSide + gap));
  auto* column = new QVBoxLayout;
  // The space between events lies inside the row, not between rows, so that the joining line can
  // be painted through it without a break. The last row has no line and needs no space.
  column->setContentsMargins(0, 2, 0, isLast_ ? 0 : 12);
  column->setSpacing(4);
  column->addWidget(new DayEventLine(text));
  if (!apps.empty()) {
    auto* chipBox = new QWidget;
    auto* flow = new FlowLayout(12, 2, chipBox);
    for (const auto& app : apps) {
      // The app is captured by value, since the list it comes from is gone by the time a chip is
      // clicked.
      auto* chip = timelineAppChip(app, [showHistory, app] { showHistory(app); });
      flow->addWidget(chip);
      chips_.push_back(chip);
    }
    column->addWidget(chipBox);
  }
  row->addLayout(column, 1);
  setAccessibleName(QString::fromStdString(time + ", " + text));
  // Only a note that can be edited takes the focus; other rows stay out of the tab order.
  if (isNote() && editNote_) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(this, Tokens::Radius::row);
  }
}

bool DayEventRow::isNote() const { return std::holds_alternative<core::DayEvent::Note>(event_.kind); }

std::vector<QString> DayEventRow::menuItems() const {
  if (!isNote()) return {};
  return {QString::fromStdString(uiText("Edit Note\u2026"))};
}

void DayEventRow::click() {
  // The mouse handler calls this for a row of any kind, so the check has to be here.
  if (isNote() && editNote_) editNote_();
}

void DayEventRow::paintEvent(QPaintEvent*) {
  const auto scheme = desktopColorScheme();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // This must agree with the constructor's layout: the rounded time column, then one gap. A column
  // of 132.4 puts the symbol at 133 plus the gap.
  const double left = std::ceil(timeColumn_) + gap;
  if (!isLast_) {
    // The line that joins the symbols into one, behind them.
    painter.fillRect(QRectF(left + iconSide / 2 - lineWidth / 2, iconSide, lineWidth, height() - iconSide),
                     Tokens::Colors::quaternaryFill(scheme));
  }
  const QColor tint = DayEventWords::color(DayEventWords::tint(event_), scheme);
  QColor wash = tint;
  wash.setAlphaF(static_cast<float>(Tokens::Opacity::subtle));
  painter.setPen(Qt::NoPen);
  painter.setBrush(wash);
  const QRectF frame(left, 0, iconSide, iconSide);
  painter.drawEllipse(frame);
  Symbols::paint(painter, DayEventWords::symbol(event_), frame.adjusted(5, 5, -5, -5), tint);
}

void DayEventRow::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the row and released elsewhere does not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) click();
  QWidget::mouseReleaseEvent(event);
}

void DayEventRow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (isNote() && editNote_ && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
    click();
    // A key that was used ends here; the others go on to QWidget, which leaves them to the parent.
    return;
  }
  QWidget::keyPressEvent(event);
}

void DayEventRow::contextMenuEvent(QContextMenuEvent* event) {
  if (!isNote()) return;
  QMenu menu(this);
  // front() is valid because menuItems() is empty only for a row that is no note, and those have
  // returned above.
  menu.addAction(menuItems().front(), this, [this] { click(); });
  menu.exec(event->globalPos());
}

// ---- Timeline ---------------------------------------------------------------

DayTimelineView::DayTimelineView(PageServices& services, LiveMetrics& metrics, AppHistoryModel& appHistory,
                                 QWidget* parent)
    : QWidget(parent), services_(services), model_(new DayTimelineModel(services, metrics, appHistory, this)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(cardLabel(uiText("Your day"), Tokens::Typography::headline(), false));
  inUse_ = cardLabel("", Tokens::Typography::subheadline(), true);
  header->addWidget(inUse_);
  header->addStretch(1);
  addNote_ = new QPushButton(QString::fromStdString(uiText("Add Note\u2026")));
  connect(addNote_, &QPushButton::clicked, this, [this] { model_->addNote(); });
  header->addWidget(addNote_);
  compare_ = new QPushButton(QString::fromStdString(uiText("Compare\u2026")));
  connect(compare_, &QPushButton::clicked, this, [this] { model_->compare(); });
  header->addWidget(compare_);
  column->addLayout(header);
  body_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  bodyLayout_->setSpacing(0);
  column->addWidget(body_);
  connect(model_, &DayTimelineModel::resultChanged, this, &DayTimelineView::rebuild);
  connect(model_, &DayTimelineModel::draftChanged, this, &DayTimelineView::followDraft);
  connect(&services_.navigation(), &AppNavigation::historyDayChanged, this, &DayTimelineView::followRequestedDay);
  // The model is not started yet, so this only stores the day; the first load waits for
  // showEvent(). The rebuild that follows finds no result and puts up the progress bar.
  followRequestedDay();
  rebuild();
}

void DayTimelineView::followRequestedDay() {
  // Without a requested day the model stays on the one it has.
  if (const auto day = services_.navigation().historyDay()) model_->setDay(*day);
}

std::vector<DayEventRow*> DayTimelineView::rows() const {
  const auto found = body_->findChildren<DayEventRow*>();
  return {found.begin(), found.end()};
}

bool DayTimelineView::showsProgress() const { return body_->findChild<QProgressBar*>() != nullptr; }

// A missing result means that the day is still loading, not that it was quiet.
bool DayTimelineView::showsQuietDay() const { return model_->result() && model_->result()->story.events.empty(); }

void DayTimelineView::rebuild() {
  inUse_->setText(QString::fromStdString(model_->inUseText()));
  addNote_->setVisible(model_->canAddNote());
  // takeAt() gives up the layout item but not its widget, so both are deleted here, the widget
  // first because it is reached through the item. Pointers taken from rows() before a rebuild are
  // dead after it.
  while (auto* item = bodyLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const auto& result = model_->result();
  if (!result) {
    auto* progress = new QProgressBar;
    // An empty range makes Qt show a busy bar without a percentage.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedSize(120, 6);
    bodyLayout_->addWidget(progress, 0, Qt::AlignLeft);
    return;
  }
  const auto& events = result->story.events;
  if (events.empty()) {
    auto* quiet = cardLabel(uiText("A quiet day: no slowdowns, busy stretches, alerts or crashes."),
                            Tokens::Typography::subheadline(), true);
    quiet->setWordWrap(true);
    bodyLayout_->addWidget(quiet);
    return;
  }
  const auto calendar = model_->calendar();
  // The column is 132 points, or as wide as the day's widest time needs.
  std::vector<std::string> times;
  double timeColumn = DayEventRow::timeWidth;
  const QFontMetricsF metrics(cardDigitsFont(Tokens::Typography::subheadline()));
  // The times are formed in a pass of their own, because each row needs the final column width
  // when it is built. A widest time of 140.3 gives a column of 142.3, which the rows round up to
  // 143; one of 90 leaves it at 132.
  for (const auto& event : events) {
    times.push_back(DayTimelineModel::timeText(event, calendar));
    timeColumn = std::max(timeColumn, metrics.horizontalAdvance(QString::fromStdString(times.back())) + 2);
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& event = events[i];
    // An event without an entry here gets a row without chips.
    const auto found = result->story.apps.find(event.id());
    auto apps = found == result->story.apps.end() ? std::vector<core::AppIdentity>{} : found->second;
    // The callback copies the event, since a later load replaces the result that these references
    // point into.
    bodyLayout_->addWidget(new DayEventRow(
        event, std::move(apps), i + 1 == events.size(), DayEventWords::text(event, result->sensorNames), times[i],
        timeColumn, [this](const core::AppIdentity& app) { model_->showHistory(app); },
        [this, event] { model_->editNote(event); }));
  }
}

// Brings the dialog in line with the model's draft: the editor on screen goes first, then a new
// one opens if there is a draft. A failed save comes back through here as a new draft.
void DayTimelineView::followDraft() {
  const auto& draft = model_->noteDraft();
  if (editor_) {
    // Closing the editor being replaced must not close the new draft.
    editor_->disconnect(this);
    editor_->close();
    editor_ = nullptr;
  }
  if (!draft) return;
  editor_ = new HistoryNoteEditor(
      *draft, [this](const core::HistoryNote& note) { model_->saveNote(note); },
      [this](const core::HistoryNote& note) { model_->removeNote(note); }, model_->calendar(),
      core::ReferenceClock::now(), this);
  // Present only after a failed save; it puts the typed text back over that of the note.
  if (const auto& kept = model_->keptText()) editor_->textField().setText(QString::fromStdString(*kept));
  editor_->setAttribute(Qt::WA_DeleteOnClose);
  auto* shown = editor_;
  connect(editor_, &QDialog::finished, this, [this, shown] {
    // The dialog deletes itself once closed, so the captured pointer is only compared, never
    // followed.
    if (editor_ != shown) return;
    // Cleared before closeEditor(), which emits draftChanged and so runs followDraft() again. With
    // the pointer still set, that would close the finished dialog a second time.
    editor_ = nullptr;
    model_->closeEditor();
  });
  // open() returns at once, unlike exec(), so the outcome arrives through finished.
  editor_->open();
}

void DayTimelineView::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

void DayTimelineView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  model_->start();
}

void DayTimelineView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The result is kept, so a card shown again has its rows at once, and the new load replaces
  // them.
  model_->stop();
}

}  // namespace ombrelith::ui
