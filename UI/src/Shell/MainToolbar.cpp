/*
 * Builds the main window's toolbar and keeps it in step with the page, the selection, the
 * recording and the live snapshot. The constructor makes the items once; refresh then shows,
 * hides, enables and retitles them by the rules of toolbarLayout, and ends by choosing between
 * titles and bare symbols for the width at hand. The range and search controls are tied to
 * MainWindowState in both directions, while the other items call the hub's models or the hooks
 * passed in.
 */
#include "UI/Shell/MainToolbar.h"

#include <QAction>
#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/MenuCommands.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingIndicator.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::ui {

namespace {

QString toolbarText(std::string_view english) { return QString::fromStdString(uiText(english)); }

// Theme icons are drawn for the desktop's scheme, not the window's: the
// toolbar draws its symbols itself in the scheme's label colour.
QIcon toolbarSymbol(std::string_view name, const QColor& tint) {
  // A margin of 2 on each side leaves the symbol a square of 28 by 28 pixels.
  constexpr int side = 32;
  QPixmap pixmap(side, side);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  Symbols::paint(painter, name, QRectF(2, 2, side - 4, side - 4), tint);
  // Painting ends before the icon takes the pixmap, so it does not copy one that is still being
  // drawn on.
  painter.end();
  return QIcon(pixmap);
}

QWidget* toolbarSpacer(QWidget* parent) {
  auto* spacer = new QWidget(parent);
  spacer->setFixedWidth(static_cast<int>(Tokens::Spacing::m));
  markDecorative(spacer);
  return spacer;
}

}  // namespace

// Works from the page and the recording state alone and touches no widget. The history page, for
// example, gets the range picker but neither share nor search. The diagnose flag is not set here,
// so it keeps the default that ToolbarLayout gives it.
ToolbarLayout toolbarLayout(SidebarItem page, bool isRecording) {
  const bool metricPage = metricTab(page).has_value();
  ToolbarLayout layout;
  layout.selectionButtons = metricPage;
  layout.recordingIndicator = isRecording;
  layout.rangePicker = metricPage || page == SidebarItem::history;
  layout.share = metricPage || page == SidebarItem::overview;
  layout.search = metricPage;
  return layout;
}

MainToolbar::MainToolbar(AppServices& services, MainWindowState& state, Hooks hooks, QWidget* parent)
    : QToolBar(parent), services_(services), state_(state), hooks_(std::move(hooks)) {
  setMovable(false);
  setFloatable(false);
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setObjectName(QStringLiteral("mainToolbar"));

  quit_ = addAction(Symbols::icon("xmark.circle"), toolbarText("Quit\u2026"));
  quit_->setToolTip(toolbarText("Quit the selected app or process"));
  connect(quit_, &QAction::triggered, this, [this] { quitSelection(services_, core::TerminationMode::quit); });
  // Translator: toolbar button, the process inspector.
  info_ = addAction(Symbols::icon("info.circle"), toolbarText("Get Info"));
  info_->setToolTip(toolbarText("Show details of the selected app or process"));
  connect(info_, &QAction::triggered, this, [this] { inspectSelection(services_); });
  // addWidget returns the action that stands for the widget in the toolbar. Showing and hiding
  // must go through that action, so it is kept to let the gap vanish together with its buttons.
  selectionSpacer_ = addWidget(toolbarSpacer(this));

  recording_ = addAction(Symbols::icon("record.circle"), toolbarText("Recording"));
  recording_->setToolTip(toolbarText("Stop recording and show the file"));
  connect(recording_, &QAction::triggered, this, [this] { services_.models().recording().stop(true); });
  recordingSpacer_ = addWidget(toolbarSpacer(this));

  // Translator: toolbar button, finds what slows the computer down.
  diagnose_ = addAction(Symbols::icon("gauge.with.needle"), toolbarText("Diagnose"));
  diagnose_->setToolTip(toolbarText("Why is my computer slow?"));
  connect(diagnose_, &QAction::triggered, this, [this] { services_.models().slowdown().setPresented(true); });
  addWidget(toolbarSpacer(this));

  // The history range as a row of segments, one per range.
  // Translator: the history range picker.
  auto* rangeBar = rangeBar_ = new QToolBar(toolbarText("Range"), this);
  rangeBar->setToolTip(toolbarText("History range"));
  rangeBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  rangeBar->setStyleSheet(QStringLiteral("QToolBar { border: none; padding: 0; }"));
  ranges_ = new QActionGroup(this);
  ranges_->setExclusive(true);
  for (auto range : core::allCases<core::HistoryRange>()) {
    auto* segment = rangeBar->addAction(QString::fromStdString(core::label(range)));
    segment->setCheckable(true);
    // The number is what rangeSegment looks a segment up by; the click handler below carries the
    // range itself.
    segment->setData(static_cast<int>(range));
    segment->setChecked(range == state_.range());
    ranges_->addAction(segment);
    // A click emits triggered, but setChecked does not, so a segment checked in answer to
    // rangeChanged does not write the range back to the state.
    connect(segment, &QAction::triggered, this, [this, range] { state_.setRange(range); });
  }
  for (auto* segment : ranges_->actions())
    if (auto* button = rangeBar->widgetForAction(segment)) {
      // The segment's tooltip is its own title: the description says what
      // the segments choose instead.
      button->setAccessibleDescription(toolbarText("History range"));
      button->setFocusPolicy(Qt::TabFocus);
    }
  rangeHolder_ = addWidget(rangeBar);
  rangeSpacer_ = addWidget(toolbarSpacer(this));
  // A range chosen elsewhere checks its segment here, and the exclusive group unchecks the one
  // before it.
  connect(&state_, &MainWindowState::rangeChanged, this, [this] {
    if (auto* segment = rangeSegment(state_.range())) segment->setChecked(true);
  });

  // Translator: toolbar menu.
  share_ = new QToolButton(this);
  share_->setText(toolbarText("Share"));
  share_->setIcon(Symbols::icon("square.and.arrow.up"));
  share_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  share_->setToolTip(toolbarText("Share an image of your computer's figures"));
  share_->setPopupMode(QToolButton::InstantPopup);
  auto* shareMenu = new QMenu(share_);
  // A hook left empty gets no entry in the menu.
  if (hooks_.copyImage)
    connect(shareMenu->addAction(toolbarText("Copy Image")), &QAction::triggered, this, hooks_.copyImage);
  if (hooks_.saveImage)
    connect(shareMenu->addAction(toolbarText("Save Image to Downloads")), &QAction::triggered, this, hooks_.saveImage);
  share_->setMenu(shareMenu);
  shareHolder_ = addWidget(share_);

  search_ = new QLineEdit(this);
  search_->setPlaceholderText(toolbarText("Search apps"));
  search_->setClearButtonEnabled(true);
  search_->setMaximumWidth(220);
  // The text is set before the connection below exists, so taking over the state's search does not
  // write it back.
  search_->setText(QString::fromStdString(state_.search()));
  connect(search_, &QLineEdit::textChanged, this,
          [this](const QString& text) { state_.setSearch(text.toStdString()); });
  connect(&state_, &MainWindowState::searchChanged, this, [this] {
    // Typing comes back here by way of the state. The comparison stops that echo, because setText
    // would move the cursor to the end while the user is editing in the middle of the text.
    const auto text = QString::fromStdString(state_.search());
    if (search_->text() != text) search_->setText(text);
  });
  searchHolder_ = addWidget(search_);
  search_->setAccessibleName(toolbarText("Search apps"));
  nameClearButton(*search_);
  // A toolbar leaves its buttons out of the Tab order; the keyboard reaches
  // them like any other control.
  for (auto* action : {quit_, info_, recording_, diagnose_})
    if (auto* button = widgetForAction(action)) button->setFocusPolicy(Qt::TabFocus);

  auto& navigation = services_.navigation();
  connect(&navigation, &AppNavigation::selectionChanged, this, &MainToolbar::refresh);
  connect(&navigation, &AppNavigation::appListSelectionChanged, this, &MainToolbar::refresh);
  connect(&services_.metrics(), &LiveMetrics::snapshotChanged, this, &MainToolbar::refresh);
  connect(&services_.models().recording(), &RecordingModel::changed, this, &MainToolbar::refresh);
  // The recording button reads the time since the start, ticking each second.
  recordingTick_ = new QTimer(this);
  recordingTick_->setInterval(1000);
  connect(recordingTick_, &QTimer::timeout, this, &MainToolbar::refresh);
  // Has to come last, since refresh uses the items made above and the timer as well.
  refresh();
}

// Replaces the theme icons from the constructor with symbols painted for the given scheme. The
// recording symbol takes the alarm colour instead of the label colour.
void MainToolbar::setScheme(ColorScheme scheme) {
  const auto tint = Tokens::Colors::label(scheme);
  quit_->setIcon(toolbarSymbol("xmark.circle", tint));
  info_->setIcon(toolbarSymbol("info.circle", tint));
  recording_->setIcon(toolbarSymbol("record.circle", Tokens::Colors::alarm(scheme)));
  diagnose_->setIcon(toolbarSymbol("gauge.with.needle", tint));
  share_->setIcon(toolbarSymbol("square.and.arrow.up", tint));
  // The selection colour may be translucent, so it is written out as rgba below; a colour's plain
  // name, used for the text, carries no alpha.
  const auto checked = Tokens::Surfaces::selection(scheme, AccessibilitySettings::shared().contrast());
  rangeBar_->setStyleSheet(QStringLiteral("QToolBar { border: none; padding: 0; }"
                                          "QToolButton { color: %1; padding: 2px 6px; border-radius: 5px; }"
                                          "QToolButton:checked { background: %2; }")
                               .arg(tint.name())
                               .arg(QStringLiteral("rgba(%1, %2, %3, %4)")
                                        .arg(checked.red())
                                        .arg(checked.green())
                                        .arg(checked.blue())
                                        .arg(checked.alphaF())));
}

// Returns null when no segment carries the range, so the result needs a check before use.
QAction* MainToolbar::rangeSegment(core::HistoryRange range) const {
  for (auto* segment : ranges_->actions())
    if (segment->data().toInt() == static_cast<int>(range)) return segment;
  return nullptr;
}

// Sets the items from the current state rather than from what changed, so it can be called at any
// time and repeated. Signals, the one-second timer and the window, after it swaps a page, all lead
// here.
void MainToolbar::refresh() {
  const auto layout = toolbarLayout(services_.navigation().selection(), services_.models().recording().isRecording());
  quit_->setVisible(layout.selectionButtons);
  info_->setVisible(layout.selectionButtons);
  selectionSpacer_->setVisible(layout.selectionButtons);
  recording_->setVisible(layout.recordingIndicator);
  recordingSpacer_->setVisible(layout.recordingIndicator);
  if (const auto& started = services_.models().recording().startedAt()) {
    recording_->setText(QString::fromStdString(RecordingIndicator::elapsedText(*started, core::ReferenceClock::now())));
    // Starting a running timer would begin its second anew. As snapshots and selection changes
    // also call refresh, they could keep pushing the next tick back.
    if (!recordingTick_->isActive()) recordingTick_->start();
  } else {
    recordingTick_->stop();
  }
  diagnose_->setVisible(layout.diagnose);
  rangeHolder_->setVisible(layout.rangePicker);
  rangeSpacer_->setVisible(layout.rangePicker);
  shareHolder_->setVisible(layout.share);
  searchHolder_->setVisible(layout.search);

  // The page decides whether these buttons are seen, the selection whether they can be pressed: on
  // a metric page they may well be visible but disabled.
  const auto can = selectionActions(services_.navigation().appListSelection(), services_.signalsAnyProcess());
  quit_->setEnabled(can.canQuit);
  info_->setEnabled(can.canInspect);
  share_->setEnabled(services_.metrics().hasSnapshot());
  // Comes after the changes above, because the items shown and the length of the elapsed time
  // decide how much width is needed.
  fitToWidth();
}

// Gives the width the toolbar needs with titles, whichever mode it is in. With titles on, the
// layout's hint is that width; with symbols alone, the missing titles are added to the hint.
// Comparing the same quantity in both modes keeps fitToWidth from switching back and forth at one
// width.
int MainToolbar::widthWithTitles() const {
  int width = layout()->sizeHint().width();
  if (!symbolsOnly_) return width;
  // What each shown title adds beside its symbol, as a tool button
  // measures it.
  const auto addedTitle = [](const QToolButton& button) {
    const QFontMetrics metrics = button.fontMetrics();
    // A title 50 pixels wide in a font whose space takes 4 adds 4 + 50 + 8 = 62 pixels.
    return 4 + metrics.size(Qt::TextShowMnemonic, button.text()).width() + 2 * metrics.horizontalAdvance(u' ');
  };
  // Share is a widget of its own and is added separately below. The range segments show text in
  // both modes, so they add nothing here.
  for (auto* action : {quit_, info_, recording_, diagnose_})
    if (action->isVisible())
      if (const auto* button = qobject_cast<const QToolButton*>(widgetForAction(action))) width += addedTitle(*button);
  if (shareHolder_->isVisible()) width += addedTitle(*share_);
  return width;
}

void MainToolbar::fitToWidth() {
  // Titles beside the symbols while every item fits; else the symbols alone,
  // rather than items cut or dropped into the overflow menu.
  const bool symbolsOnly = widthWithTitles() > width();
  if (symbolsOnly == symbolsOnly_) return;
  // Stored before the styles change, so a resize that follows from them is measured for the new
  // mode.
  symbolsOnly_ = symbolsOnly;
  const auto style = symbolsOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon;
  setToolButtonStyle(style);
  // A tool button added as a widget does not take over the toolbar's style, so it is set by hand.
  share_->setToolButtonStyle(style);
}

void MainToolbar::resizeEvent(QResizeEvent* event) {
  QToolBar::resizeEvent(event);
  fitToWidth();
}

}  // namespace ombrelith::ui
