/*
 * Shows a question with its answer, a failure text or a busy bar in a scroll area of fixed height.
 * The constructor builds the widgets once; afterwards each changed signal of the model runs
 * refresh, which reads the whole state again and leaves exactly one of the three parts visible.
 * Clicked links go through openLink, which checks the target before the desktop opens it. The
 * model is held by reference and must outlive the view.
 */
#include "UI/Shell/AskAnswerView.h"

#include <QCursor>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shell/AskModel.h"
#include "UI/Shell/InlineMarkdown.h"

namespace ombrelith::ui {

namespace {

void paintSecondary(QLabel* label, ColorScheme scheme) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
  label->setPalette(palette);
}

}  // namespace

// False means either a refused target or a desktop that couldn't open it. Strict parsing makes a
// malformed address invalid instead of repairing it into something other than the text just
// checked.
bool AskAnswerView::openLink(const QString& target) {
  if (!InlineMarkdown::isOpenable(target.toStdString())) return false;
  return QDesktopServices::openUrl(QUrl(target, QUrl::StrictMode));
}

AskAnswerView::AskAnswerView(AskModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  const ColorScheme scheme = desktopColorScheme();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // The column follows the viewport's width, so the labels wrap instead of needing the horizontal
  // bar that is switched off below.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setFixedHeight(areaHeight);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);

  auto* column = new QWidget;
  column->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(column);
  const int pad = static_cast<int>(Tokens::Spacing::l);
  layout->setContentsMargins(pad, pad, pad, pad);
  layout->setSpacing(static_cast<int>(Tokens::Spacing::m));
  layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

  auto* heading = new QHBoxLayout;
  heading->setSpacing(static_cast<int>(Tokens::Spacing::s));
  auto* icon = new QLabel;
  // Sized in device pixels but painted in logical ones: at a ratio of 2 the pixmap has 36 by 36
  // pixels for an 18 by 18 icon. It starts uninitialised, hence the transparent fill.
  QPixmap pixmap(QSize(18, 18) * devicePixelRatioF());
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  pixmap.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is handed to the label.
    QPainter painter(&pixmap);
    Symbols::paint(painter, "sparkles", QRectF(0, 0, 18, 18), Tokens::Colors::accent(scheme));
  }
  icon->setPixmap(pixmap);
  heading->addWidget(icon, 0, Qt::AlignTop);
  question_ = new QLabel;
  // Markup typed into a question shows as typed instead of being rendered.
  question_->setTextFormat(Qt::PlainText);
  question_->setWordWrap(true);
  question_->setFont(Tokens::Typography::headline());
  heading->addWidget(question_, 1);
  layout->addLayout(heading);

  answer_ = new QLabel;
  answer_->setWordWrap(true);
  answer_->setFont(Tokens::Typography::body());
  answer_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
  // Keeps the label from opening links itself, so a click arrives at openLink and its check.
  answer_->setOpenExternalLinks(false);
  answer_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  connect(answer_, &QLabel::linkActivated, this, [](const QString& target) { openLink(target); });
  // The target shows before the click: the answer's author read outside text.
  connect(answer_, &QLabel::linkHovered, this, [this](const QString& target) {
    // The label sends an empty target when the pointer leaves a link.
    if (target.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(QCursor::pos(), plainToolTip(target), answer_);
    }
  });
  layout->addWidget(answer_);

  failure_ = new QLabel;
  failure_->setTextFormat(Qt::PlainText);
  failure_->setWordWrap(true);
  failure_->setFont(Tokens::Typography::body());
  paintSecondary(failure_, scheme);
  layout->addWidget(failure_);

  busy_ = new QProgressBar;
  // An empty range makes the bar show activity without a percentage.
  busy_->setRange(0, 0);
  busy_->setTextVisible(false);
  busy_->setMaximumWidth(120);
  busy_->setMaximumHeight(6);
  layout->addWidget(busy_);
  layout->addStretch(1);

  scroll->setWidget(column);
  connect(&model_, &AskModel::changed, this, &AskAnswerView::refresh);
  // The signal covers later changes only; this call shows the state the model already has.
  refresh();
}

// The answer's text stays in its hidden label when there is nothing to show, so visibility and not
// text tells whether an answer is present.
void AskAnswerView::refresh() {
  question_->setText(QString::fromStdString(model_.question()));
  const bool failed = model_.state() == AskModel::State::failed;
  failure_->setVisible(failed);
  failure_->setText(QString::fromStdString(model_.failureMessage()));
  const bool hasAnswer = !failed && !model_.answer().empty();
  answer_->setVisible(hasAnswer);
  // Visible whenever there is neither a failure nor any text, which includes the wait before the
  // first piece of an answer.
  busy_->setVisible(!failed && !hasAnswer);
  if (hasAnswer) {
    // Parsed anew on each change, because the text grows while it streams. Text the parser rejects
    // is shown literally, and the format is set on both paths since the previous piece may have
    // used the other.
    if (const auto spans = InlineMarkdown::parse(model_.answer())) {
      answer_->setTextFormat(Qt::RichText);
      const auto link = Tokens::Colors::accent(desktopColorScheme()).name().toStdString();
      answer_->setText(QString::fromStdString(InlineMarkdown::html(*spans, link)));
    } else {
      answer_->setTextFormat(Qt::PlainText);
      answer_->setText(QString::fromStdString(model_.answer()));
    }
  }
}

QString AskAnswerView::questionText() const { return question_->text(); }
// isVisibleTo ignores whether the window itself is on screen, so these queries also work on a view
// that was never shown.
QString AskAnswerView::answerText() const { return answer_->isVisibleTo(this) ? answer_->text() : QString(); }
bool AskAnswerView::answerIsRich() const { return answer_->textFormat() == Qt::RichText; }
bool AskAnswerView::isBusy() const { return busy_->isVisibleTo(this); }
bool AskAnswerView::showsFailure() const { return failure_->isVisibleTo(this); }

}  // namespace ombrelith::ui
