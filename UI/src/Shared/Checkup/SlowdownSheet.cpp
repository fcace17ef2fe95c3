/*
 * Shows a dialog that looks for what is slowing the computer and lists the causes found.
 * SlowdownModel holds the state: the sheet asks it to look, and each stateChanged signal throws
 * away the body and builds it again for the current phase. A cause can carry a button that quits
 * an app, opens a page or leads on to the unused apps. Closing runs both ways: the model's
 * presentedChanged rejects the dialog, and the dialog's finished signal cancels the look and
 * closes the model.
 */
#include "UI/Shared/Checkup/SlowdownSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Alerts/AlertsParts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Checkup/QuitRequests.h"
#include "UI/Shared/Checkup/SheetConfirmation.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Navigation/AppNavigation.h"

namespace ombrelith::ui {

namespace {

using Kind = core::SlowdownCause::Kind;
using Phase = SlowdownModel::Phase;

SidebarItem slowdownDestinationPage(core::SlowdownCause::Destination destination) {
  using D = core::SlowdownCause::Destination;
  switch (destination) {
    case D::cpu:
      return SidebarItem::cpu;
    case D::memory:
      return SidebarItem::memory;
    case D::disk:
      return SidebarItem::disk;
    case D::storage:
      return SidebarItem::storage;
    case D::gpu:
      return SidebarItem::gpu;
    case D::battery:
      return SidebarItem::battery;
  }
  // Reached just for a value outside the named destinations. The switch has no default case, so
  // compilers that check enum switches can point out a destination added without a page.
  return SidebarItem::cpu;
}

// A cause's symbol, 32 points wide, in the strain colour when it matters most.
class SlowdownCauseSymbol : public QWidget {
 public:
  SlowdownCauseSymbol(std::string_view symbol, QColor tint, QWidget* parent)
      : QWidget(parent), symbol_(symbol), tint_(tint) {
    // The widget is 32 wide and the symbol 24, so painting starts at x = (32 - 24) / 2 = 4 to
    // centre it.
    setFixedSize(32, 24);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, symbol_, QRectF(4, 0, 24, 24), tint_);
  }

 private:
  // An owned copy, because painting happens long after the constructor's string_view argument may
  // have ended.
  std::string symbol_;
  QColor tint_;
};

// The plate of one cause: the secondary background, corners of 12.
class SlowdownCausePlate : public QFrame {
 public:
  using QFrame::QFrame;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The scheme is read on each paint, so the plate follows a change at its next repaint. The
    // symbol's tint is fixed until the next rebuild.
    painter.setBrush(Tokens::Colors::cardBackground(desktopColorScheme()));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
  }
};

}  // namespace

// Takes the kind as a plain int and casts it back to the enum, so callers must pass a cast Kind. A
// number that matches no case gets the gauge, the same symbol as the sheet's header.
std::string_view slowdownSymbol(int kind) {
  switch (static_cast<Kind>(kind)) {
    case Kind::busyCPU:
    case Kind::busyApp:
      return "cpu";
    case Kind::memory:
    case Kind::swap:
      return "memorychip";
    case Kind::heat:
      return "thermometer.high";
    case Kind::diskFull:
      return "internaldrive";
    case Kind::diskBusy:
      return "externaldrive.badge.timemachine";
    case Kind::gpu:
      return "rectangle.3.group";
    case Kind::lowPower:
      return "battery.25percent";
    case Kind::spotlight:
      return "magnifyingglass";
    case Kind::timeMachine:
      return "clock.arrow.circlepath";
    case Kind::photos:
      return "photo.on.rectangle";
    case Kind::iCloud:
      return "icloud";
    case Kind::softwareUpdate:
      return "arrow.down.app";
    case Kind::malwareScan:
      return "checkmark.shield";
    case Kind::windowServer:
      return "macwindow.on.rectangle";
    case Kind::unusedApps:
      return "moon.zzz";
  }
  return "gauge.with.needle";
}

SlowdownSheet::SlowdownSheet(SlowdownSheetServices services, SlowdownModel& model, bool startLook, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), model_(model) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(uiText("Why is my computer slow?")));
  setFixedWidth(sheetWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(symbolLabel("gauge.with.needle", Tokens::Colors::secondaryLabel(scheme), 30, this), 0,
                    Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  title_ = cardLabel(uiText("Why is my computer slow?"), Tokens::Typography::figure(28), false, this);
  title_->setWordWrap(true);
  titles->addWidget(title_);
  subtitle_ = cardLabel({}, Tokens::Typography::body(), true, this);
  subtitle_->setWordWrap(true);
  titles->addWidget(subtitle_);
  header->addLayout(titles, 1);
  column->addLayout(header);

  body_ = new QVBoxLayout;
  column->addLayout(body_, 1);

  auto* buttons = new QHBoxLayout;
  again_ = new QPushButton(QString::fromStdString(uiText("Check Again")), this);
  // Push buttons in a dialog are auto-default unless told otherwise. Without this, Return would
  // start another look while this button has the focus, instead of closing through Done.
  again_->setAutoDefault(false);
  buttons->addWidget(again_);
  buttons->addStretch();
  auto* done = new QPushButton(QString::fromStdString(uiText("Done")), this);
  done->setDefault(true);
  buttons->addWidget(done);
  column->addLayout(buttons);
  connect(again_, &QPushButton::clicked, this, [this] { model_.look(); });
  connect(done, &QPushButton::clicked, this, &QDialog::accept);

  // However the sheet goes (Done, Return, Escape, the window's close), the
  // presentation and its look end.
  connect(this, &QDialog::finished, this, [this] {
    // The task pointer may be empty. A running look is cancelled before the pointer is dropped and
    // the model closed.
    if (model_.task) model_.task->cancel();
    model_.task.reset();
    model_.close();
  });
  connect(&model_, &SlowdownModel::presentedChanged, this, [this] {
    // QDialog hides itself before it emits finished, so when the sheet closes first and its
    // handler closes the model, isVisible() is already false and reject() does not run a second
    // time.
    if (!model_.isPresented() && isVisible()) reject();
  });
  connect(&model_, &SlowdownModel::stateChanged, this, &SlowdownSheet::rebuild);
  confirmation_ = new SheetConfirmation(services_.quit.confirmedAction, *this);
  // The look starts after stateChanged is connected, so no change is missed. The rebuild that
  // follows draws the state the model already has, which is what fills the body when startLook is
  // false.
  if (startLook) model_.look();
  rebuild();
}

QString SlowdownSheet::title() const { return title_->text(); }
QString SlowdownSheet::subtitle() const { return subtitle_->text(); }
bool SlowdownSheet::canCheckAgain() const { return again_->isEnabled(); }

void SlowdownSheet::rebuild() {
  // takeAt returns null once the layout is empty, which ends the loop. Deleting an item does not
  // delete its widget, so both need handling, and a spacer item has no widget. deleteLater keeps
  // old widgets alive until control is back in the event loop, in case a button in the body led
  // here.
  while (auto* item = body_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  const auto scheme = desktopColorScheme();
  const auto& state = model_.state();
  // Just a running look blocks the button. Idle shows the same text and bar as looking but leaves
  // it enabled, so a look can be started from there.
  again_->setEnabled(state.phase != Phase::looking);
  std::string subtitle;
  switch (state.phase) {
    case Phase::idle:
    case Phase::looking:
      subtitle = uiText("Watching your computer for a few seconds…");
      break;
    case Phase::noData:
      subtitle = uiText("Ombrelith has nothing to go on yet. Try again in a few seconds.");
      break;
    case Phase::done:
      subtitle = state.causes.empty() ? uiText("Nothing is slowing your computer right now.")
                                      : uiText("What's slowing it now, most important first.");
      break;
  }
  subtitle_->setText(QString::fromStdString(subtitle));

  if (state.phase == Phase::idle || state.phase == Phase::looking) {
    auto* busy = new QWidget(this);
    busy->setMinimumHeight(160);
    auto* center = new QVBoxLayout(busy);
    auto* bar = new QProgressBar(busy);
    // A range of 0 to 0 makes Qt show a moving busy bar instead of a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    center->addWidget(bar, 0, Qt::AlignCenter);
    body_->addWidget(busy);
    return;
  }
  if (state.phase == Phase::noData) {
    body_->addSpacing(40);
    return;
  }
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMaximumHeight(520);
  auto* list = new QWidget;
  // The list has no parent until setWidget below, so it is given the sheet's palette by hand.
  list->setPalette(palette());
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(16);
  auto* causes = new QVBoxLayout;
  causes->setSpacing(12);
  for (const auto& cause : state.causes) {
    auto* plate = new SlowdownCausePlate(list);
    auto* line = new QHBoxLayout(plate);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(12);
    const auto tint = cause.severity == core::SlowdownCause::Severity::major
                          ? Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast())
                          : Tokens::Colors::secondaryLabel(scheme);
    line->addWidget(new SlowdownCauseSymbol(slowdownSymbol(static_cast<int>(cause.kind)), tint, plate), 0,
                    Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* heading = cardLabel(cause.title, Tokens::Typography::headline(), false, plate);
    heading->setWordWrap(true);
    texts->addWidget(heading);
    auto* detail = cardLabel(cause.detail, Tokens::Typography::body(), true, plate);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    QPointer<SlowdownSheet> self(this);
    // The action is a variant, and get_if returns null unless it holds the asked type. An action
    // that is none of the three types handled here leaves the plate without a button.
    if (const auto* quit = std::get_if<core::SlowdownCause::Quit>(&cause.action)) {
      auto* button = new QPushButton(QString::fromStdString(uiText("Quit…")), plate);
      // Checked once per rebuild, so the button stays as it is until the state changes again.
      button->setEnabled(canTerminate(quit->app));
      connect(button, &QPushButton::clicked, this,
              [this, id = quit->app.id] { requestQuit(services_.quit, id, ConfirmedAction::Presenter::sheet); });
      line->addWidget(button, 0, Qt::AlignTop);
    } else if (const auto* show = std::get_if<core::SlowdownCause::Show>(&cause.action)) {
      auto* button = new QPushButton(QString::fromStdString(uiText("Show")), plate);
      connect(button, &QPushButton::clicked, this, [this, target = slowdownDestinationPage(show->destination)] {
        // The reference is taken first, since closing the model rejects this sheet through
        // presentedChanged. The page opens after that.
        auto& navigation = services_.navigation;
        model_.close();
        navigation.open(target);
      });
      line->addWidget(button, 0, Qt::AlignTop);
    } else if (std::holds_alternative<core::SlowdownCause::ShowUnusedApps>(cause.action)) {
      auto* button = new QPushButton(QString::fromStdString(uiText("Show")), plate);
      connect(button, &QPushButton::clicked, this, [this] {
        // The sheet may be gone by then: the model, which outlives it, waits.
        auto* unused = &services_.unusedApps;
        model_.close();
        // The delay lets this sheet close before the next one opens. The model is the timer's
        // context object, so the call is dropped if the model is destroyed first.
        QTimer::singleShot(reopenDelayMs, unused, [unused] { unused->open(); });
      });
      line->addWidget(button, 0, Qt::AlignTop);
    }
    causes->addWidget(plate);
  }
  rows->addLayout(causes);
  // Needs both lists to be empty. With no current cause but some earlier slowdowns, the subtitle
  // says nothing is slow now and the earlier section stands alone.
  if (state.causes.empty() && model_.earlier().empty())
    rows->addWidget(new EmptyState("checkmark.seal", Tokens::Colors::secondaryLabel(scheme), uiText("All clear"),
                                   uiText("If it felt slow a moment ago, the CPU and Memory tabs show the last hour."),
                                   list));
  if (!model_.earlier().empty()) {
    // Follows the same steps as the unused apps button: take the model's address, close, then open
    // after the delay. The app is copied into the timer's handler, so it does not depend on the
    // section that passed it.
    auto showHistory = [this](const core::AppIdentity& app) {
      auto* history = &services_.appHistory;
      model_.close();
      QTimer::singleShot(reopenDelayMs, history, [history, app] { history->show(app); });
    };
    rows->addWidget(new EarlierSlowdownsSection(model_.earlier(), std::move(showHistory)));
  }
  rows->addStretch();
  scroll->setWidget(list);
  // As tall as the list up to the limit, so short lists need no scrolling.
  const int width = sheetWidth - 48 - scroll->verticalScrollBar()->sizeHint().width();
  const int height = list->hasHeightForWidth() ? list->heightForWidth(width) : list->sizeHint().height();
  // A list 300 high gives a minimum of 302 and shows whole. One 700 high gives min(702, 520) =
  // 520, and the rest scrolls.
  scroll->setMinimumHeight(std::min(height + 2, scroll->maximumHeight()));
  body_->addWidget(scroll);
}

}  // namespace ombrelith::ui
