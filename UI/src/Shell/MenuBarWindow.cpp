/*
 * Builds and drives a popup that hangs from the tray icon: a row of tabs, one page for the chosen
 * tab, notices and a volume card that scroll together, and a fixed footer. The placement functions
 * are plain rectangle arithmetic; popUp stores their inputs as an anchor, and fitToScreen reads it
 * again whenever the content asks for another height. The page is built before the window shows
 * and deleted when it hides, so a null page_ means that nothing is built. Showing and hiding also
 * tell the live metrics whether this surface is visible. Actions that leave the window go through
 * host callbacks, which may be empty.
 */
#include "UI/Shell/MenuBarWindow.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "Foundation/Texts.h"
#include "UI/Foundation/FocusRing.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/WheelGuard.h"
#include "UI/Shared/Audio/CompactVolumeSection.h"
#include "UI/Shared/Audio/PerAppAudioModel.h"
#include "UI/Shared/Checkup/SlowdownModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/NextMac/NextMacModel.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingIndicator.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::ui {

// ---- Placement -------------------------------------------------------------

namespace MenuBarWindowPlacement {

namespace {
// The middle of a rectangle, rounded up where QRect::center rounds down.
QPoint trayMiddle(const QRect& rect) { return {rect.x() + rect.width() / 2, rect.y() + rect.height() / 2}; }
}  // namespace

// Picks the screen edge nearest to the middle of the tray icon; ties go to top, then bottom, then
// left. On a 1920 by 1080 screen at the origin, a 24 by 24 icon at (1800, 1056) has its middle at
// (1812, 1068). That is 11 from the bottom and 107 from the right, so the answer is bottom.
Edge edge(const QRect& tray, const QRect& screen) {
  const QPoint centre = trayMiddle(tray);
  const int toTop = centre.y() - screen.top();
  const int toBottom = screen.bottom() - centre.y();
  const int toLeft = centre.x() - screen.left();
  const int toRight = screen.right() - centre.x();
  const int nearest = std::min({toTop, toBottom, toLeft, toRight});
  if (nearest == toTop) return Edge::top;
  if (nearest == toBottom) return Edge::bottom;
  return nearest == toLeft ? Edge::left : Edge::right;
}

// Centres the window on the icon along the nearest edge, gap pixels away from it, then pushes the
// result back onto the screen. The position returned is the window's top-left corner.
QPoint place(const QSize& window, const QRect& tray, const QPoint& cursor, const QRect& screen) {
  QPoint at;
  if (tray.isEmpty()) {
    // No geometry: hang the window from the cursor, below it in the upper
    // half of the screen and above it in the lower half.
    at.setX(cursor.x() - window.width() / 2);
    at.setY(cursor.y() < trayMiddle(screen).y() ? cursor.y() + gap : cursor.y() - gap - window.height());
  } else {
    switch (edge(tray, screen)) {
      case Edge::top:
        // QRect::bottom() is the last row inside the rectangle, so the 1 steps to the first row
        // below the icon. The left case needs the same for right(); top() and left() need no such
        // step.
        at = {trayMiddle(tray).x() - window.width() / 2, tray.bottom() + 1 + gap};
        break;
      case Edge::bottom:
        at = {trayMiddle(tray).x() - window.width() / 2, tray.top() - gap - window.height()};
        break;
      case Edge::left:
        at = {tray.right() + 1 + gap, trayMiddle(tray).y() - window.height() / 2};
        break;
      case Edge::right:
        at = {tray.left() - gap - window.width(), trayMiddle(tray).y() - window.height() / 2};
        break;
    }
  }
  // On screen; when larger than the screen, the top-left corner wins.
  at.setX(std::max(screen.left(), std::min(at.x(), screen.left() + screen.width() - window.width())));
  // The inner min pulls the window up from the lower end, the outer max has the last word. On a
  // screen 1080 high from 0, a window 500 high wanted at 700 lands at 580; one 1200 high gets -120
  // from the min and 0 from the max.
  at.setY(std::max(screen.top(), std::min(at.y(), screen.top() + screen.height() - window.height())));
  return at;
}

// Guesses where a tray icon would sit when only the screen and its free area are known: the
// difference between the two is taken for a panel. With a 1920 by 1080 screen and 1040 free rows
// from the top, the result is x 1896, y 1040, 24 wide and 40 high. Where panels lie on several
// sides, the first match in the order top, bottom, left, right wins.
QRect panelEdge(const QRect& screen, const QRect& available) {
  constexpr int icon = 24;
  const QRect free = available.isValid() ? available : screen;
  if (free.top() > screen.top()) return {free.right() + 1 - icon, screen.top(), icon, free.top() - screen.top()};
  if (free.bottom() < screen.bottom())
    return {free.right() + 1 - icon, free.bottom() + 1, icon, screen.bottom() - free.bottom()};
  // A panel at the side gets the icon at its lower end, where the horizontal ones get it at their
  // right end.
  if (free.left() > screen.left()) return {screen.left(), free.bottom() + 1 - icon, free.left() - screen.left(), icon};
  if (free.right() < screen.right())
    return {free.right() + 1, free.bottom() + 1 - icon, screen.right() - free.right(), icon};
  // No panel at all: a strip one pixel high in the top right corner. It is not empty, so place()
  // still treats it as an icon and not as missing geometry.
  return {screen.right() + 1 - icon, screen.top(), icon, 1};
}

}  // namespace MenuBarWindowPlacement

// ---- Window ----------------------------------------------------------------

namespace {

// The symbol tinted for the scheme; a null icon when no drawing exists.
QIcon traySymbolIcon(std::string_view symbol, const QColor& tint) {
  if (Symbols::icon(symbol).isNull()) return {};
  QPixmap pixmap(32, 32);
  // 32 device pixels at a ratio of 2 make 16 logical ones, which is why the symbol is painted into
  // a 16 by 16 rectangle.
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  Symbols::paint(painter, symbol, QRectF(0, 0, 16, 16), tint);
  // The painter has to let go of the pixmap before the icon takes its copy.
  painter.end();
  return QIcon(pixmap);
}

QString trayWindowText(std::string_view key) { return QString::fromStdString(uiText(key)); }

}  // namespace

// The window's middle: as tall as its content asks, so the window takes the
// height it needs; held to the screen, the content scrolls inside it.
class TrayWindowBody final : public QScrollArea {
 public:
  TrayWindowBody() {
    setFrameShape(QFrame::NoFrame);
    // The content follows the width of the viewport, so with the horizontal bar off its text wraps
    // instead of being cut.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The window paints its own rounded plate behind everything.
    viewport()->setAutoFillBackground(false);
  }

  // QScrollArea caps its own size hint, which would make the window scroll too early. This one
  // passes on the full height of the content at the width left between the window's paddings.
  QSize sizeHint() const override {
    const QWidget* content = widget();
    if (!content) return {};
    const int width = MenuBarWindow::fixedWidth - 2 * MenuBarWindow::padding;
    return {width, content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height()};
  }
  // Any height down to nothing: the window, not its content, decides.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  // QScrollArea installs itself as event filter on the widget given to setWidget, so no extra
  // installation is needed. From updateGeometry the request travels to the window, whose event()
  // calls fitToScreen.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The content laid out anew may want another height: the window asks
    // again, and fits itself to the screen once more.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    // The base class still needs the event to resize the content and set its scroll bars.
    return QScrollArea::eventFilter(watched, event);
  }
};

// Lays out the fixed parts from top to bottom and connects them, but builds no page: that waits
// for popUp or the first showEvent. The footer has to stay the last item of the column.
MenuBarWindow::MenuBarWindow(AppServices& services, core::Preferences& preferences, MenuBarWindowHost host,
                             ColorScheme scheme, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint),
      services_(services),
      preferences_(preferences),
      host_(std::move(host)),
      scheme_(scheme) {
  // The page scrolls under the wheel, past the volume card's pickers.
  installWheelGuard();
  // Lets the corners outside the rounded plate drawn by paintEvent show what lies behind the
  // window.
  setAttribute(Qt::WA_TranslucentBackground);
  setPalette(Tokens::Colors::palette(scheme_));
  setFixedWidth(fixedWidth);
  setFont(Tokens::Typography::body());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(static_cast<int>(Tokens::Spacing::m));

  // Tab buttons: symbols only; the title is the tooltip and the spoken name.
  auto* tabRow = new QHBoxLayout;
  tabRow->setSpacing(2);
  tabs_ = new QButtonGroup(this);
  tabs_->setExclusive(true);
  const bool hasBattery = services_.metrics().hardware().hasBattery;
  for (std::size_t i = 0; i < CompactTabs::all.size(); ++i) {
    const CompactTab each = CompactTabs::all[i];
    auto* button = new QToolButton;
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIcon(traySymbolIcon(CompactTabs::symbol(each, hasBattery), Tokens::Colors::label(scheme_)));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(QString::fromStdString(CompactTabs::title(each, hasBattery)));
    // Without a drawing of its symbol the button shows its title instead.
    if (button->icon().isNull()) button->setText(button->toolTip());
    button->setAccessibleName(button->toolTip());
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setChecked(each == tab_);
    // The button's id is its index in CompactTabs::all; the click handler below and setTab both
    // translate through it.
    tabs_->addButton(button, static_cast<int>(i));
    tabRow->addWidget(button);
    // Index 0 answers to Ctrl+1, index 2 to Ctrl+3. Digits run out after the ninth tab.
    auto* shortcut =
        new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(i))), this);
    connect(shortcut, &QShortcut::activated, this, [this, each] { setTab(each); });
  }
  // idClicked comes from clicks and not from setChecked, so the setChecked in setTab does not call
  // back into it.
  connect(tabs_, &QButtonGroup::idClicked, this,
          [this](int id) { setTab(CompactTabs::all[static_cast<std::size_t>(id)]); });
  column->addLayout(tabRow);

  // The page, the notices and the volume card scroll between the fixed tab
  // row and the fixed footer, so the footer's buttons stay on the screen.
  body_ = new TrayWindowBody;
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* bodyColumn = new QVBoxLayout(content);
  bodyColumn->setContentsMargins(0, 0, 0, 0);
  bodyColumn->setSpacing(static_cast<int>(Tokens::Spacing::m));
  // Three nested layouts hold places for the page, the notices and the volume card. Each part can
  // come and go by itself without changing the order on screen.
  pageSlot_ = new QVBoxLayout;
  pageSlot_->setContentsMargins(0, 0, 0, 0);
  bodyColumn->addLayout(pageSlot_);

  extrasSlot_ = new QVBoxLayout;
  extrasSlot_->setContentsMargins(0, 0, 0, 0);
  extrasSlot_->setSpacing(static_cast<int>(Tokens::Spacing::m));
  bodyColumn->addLayout(extrasSlot_);

  volumeSlot_ = new QVBoxLayout;
  volumeSlot_->setContentsMargins(0, 0, 0, 0);
  bodyColumn->addLayout(volumeSlot_);
  // Takes up spare height, so the cards stay together at the top when the window is taller than
  // they need.
  bodyColumn->addStretch(1);
  body_->setWidget(content);
  // The only stretch in the column: the body takes the height that the fixed rows leave, and gives
  // it up first when the window is held to the screen.
  column->addWidget(body_, 1);
  audioRefresh_ = new QTimer(this);
  audioRefresh_->setInterval(std::chrono::seconds(PerAppAudioModel::refreshSeconds));
  connect(audioRefresh_, &QTimer::timeout, this, [this] {
    if (audio_) audio_->refresh(services_.sources().audio);
  });
  // The change is handled from the event loop and not inside the observer's call, because
  // followPerAppVolume may delete widgets. With this as the context object, a queued call is
  // dropped if the window goes first.
  perAppVolumeWatch_ = preferences_.observe(std::string(PreferenceKey::perAppVolume), [this](const std::string&) {
    QMetaObject::invokeMethod(
        this, [this] { followPerAppVolume(); }, Qt::QueuedConnection);
  });

  recordingLine_ = new QWidget;
  auto* recordingRow = new QHBoxLayout(recordingLine_);
  recordingRow->setContentsMargins(0, 0, 0, 0);
  recordingRow->setSpacing(static_cast<int>(Tokens::Spacing::s));
  auto* recordingText = new QLabel(trayWindowText("Recording activity"));
  recordingText->setFont(Tokens::Typography::subheadline());
  recordingRow->addWidget(recordingText);
  recordingRow->addStretch(1);
  auto* indicator = new RecordingIndicator(services_.models().recording(), recordingLine_);
  indicator->setIconSize(QSize(14, 14));
  indicator->setFont(Tokens::Typography::subheadline());
  recordingRow->addWidget(indicator);
  recordingLine_->setVisible(false);
  column->addWidget(recordingLine_);

  toast_ = new QLabel;
  // Markup characters in a message appear as they are instead of being read as rich text.
  toast_->setTextFormat(Qt::PlainText);
  toast_->setWordWrap(true);
  toast_->setFont(Tokens::Typography::subheadline());
  toast_->setVisible(false);
  column->addWidget(toast_);
  connect(&services_, &AppServices::toastChanged, this, &MenuBarWindow::refreshToast);
  // Picks up a toast that was already standing before the window connected to the signal.
  refreshToast();

  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: %1").arg(Tokens::Colors::separator(scheme_).name(QColor::HexArgb)));
  column->addWidget(divider);

  // Footer.
  auto* footer = new QHBoxLayout;
  footer->setSpacing(static_cast<int>(Tokens::Spacing::s));
  quit_ = new QPushButton(trayWindowText("Quit Ombrelith"));
  quit_->setToolTip(trayWindowText("Quit Ombrelith"));
  connect(quit_, &QPushButton::clicked, this, [this] {
    if (host_.quit) host_.quit();
  });
  footer->addWidget(quit_);
  footer->addStretch(1);
  if (host_.keepAwakeControl)
    if (QWidget* keepAwake = host_.keepAwakeControl()) footer->addWidget(keepAwake);
  auto* slowdown = new QToolButton;
  slowdown->setIcon(traySymbolIcon("gauge.with.needle", Tokens::Colors::label(scheme_)));
  slowdown->setToolTip(trayWindowText("Why is my computer slow?"));
  if (slowdown->icon().isNull()) slowdown->setText(QStringLiteral("?"));
  slowdown->setAccessibleName(slowdown->toolTip());
  connect(slowdown, &QToolButton::clicked, this, &MenuBarWindow::lookForSlowdown);
  footer->addWidget(slowdown);

  auto* gear = new QToolButton;
  gear->setIcon(traySymbolIcon("gearshape", Tokens::Colors::label(scheme_)));
  gear->setToolTip(trayWindowText("Settings"));
  gear->setAccessibleName(gear->toolTip());
  // A click opens the settings through the clicked signal below; holding the button down opens the
  // menu.
  gear->setPopupMode(QToolButton::DelayedPopup);
  auto* menu = new QMenu(gear);
  menu->addAction(trayWindowText("Customize Tray\u2026"), this, &MenuBarWindow::customize);
  menu->addAction(trayWindowText("Your Next Computer\u2026"), this, &MenuBarWindow::openNextMac);
  // Asked once, while the menu is built: without an address there is neither a separator nor an
  // entry. The action keeps its own copy of the address.
  if (host_.feedbackAddress) {
    if (const auto address = host_.feedbackAddress()) {
      menu->addSeparator();
      menu->addAction(trayWindowText("Send Feedback\u2026"), this, [this, mail = *address] {
        if (host_.openAddress) host_.openAddress(mail);
      });
    }
  }
  gear->setMenu(menu);
  connect(gear, &QToolButton::clicked, this, &MenuBarWindow::openSettings);
  footer->addWidget(gear);

  open_ = new QPushButton(trayWindowText("Open Ombrelith"));
  open_->setToolTip(trayWindowText("Open Ombrelith"));
  open_->setDefault(true);
  connect(open_, &QPushButton::clicked, this, &MenuBarWindow::openCurrentPage);
  footer->addWidget(open_);
  // Adding the row to the window's layout makes the window the parent of its buttons, which the
  // findChildren call below relies on. fitFooter finds this row by its place at the end, so
  // nothing may be added to the column after it.
  column->addLayout(footer);
  // The style draws no focus on flat tool buttons, and the default button's
  // ring looks like focus: every button rings while the keyboard is on it.
  for (auto* button : findChildren<QAbstractButton*>())
    if (!FocusRing::of(button)) FocusRing::attach(button, Tokens::Radius::row);

  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, [this] {
    if (host_.quit) host_.quit();
  });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this), &QShortcut::activated, this,
          &MenuBarWindow::openSettings);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated, this,
          &MenuBarWindow::openCurrentPage);
  // The recording line follows the metrics: each new snapshot checks again whether a recording
  // runs.
  connect(&services_.metrics(), &LiveMetrics::snapshotChanged, this, &MenuBarWindow::refreshLines);
  fitFooter();
}

// The observer's callback captures this, so the watch is emptied first. A window destroyed while
// visible must also withdraw its surface here, because the base destructor no longer reaches this
// class's hideEvent.
MenuBarWindow::~MenuBarWindow() {
  perAppVolumeWatch_ = {};
  if (isVisible()) services_.metrics().setVisible(false, LiveMetrics::Surface::menuBarWindow);
}

// Measures the row with the long labels and falls back to the short ones if it is too wide. The
// long labels are set first, so a repeated call does not measure the short ones.
void MenuBarWindow::fitFooter() {
  // The long labels when the whole row fits inside the padding.
  quit_->setText(trayWindowText("Quit Ombrelith"));
  open_->setText(trayWindowText("Open Ombrelith"));
  auto* row = static_cast<QHBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout());
  int needed = 0;
  int items = 0;
  for (int i = 0; i < row->count(); ++i) {
    // The stretch has no widget and is left out of the sum and of the count.
    if (auto* widget = row->itemAt(i)->widget()) {
      needed += widget->sizeHint().width();
      ++items;
    }
  }
  // Gaps lie between widgets: four of them at a spacing of 8 add 24. The max keeps an empty row
  // from counting a negative gap.
  needed += row->spacing() * std::max(items - 1, 0);
  shortLabels_ = needed > fixedWidth - 2 * padding;
  if (shortLabels_) {
    quit_->setText(trayWindowText("Quit"));
    open_->setText(trayWindowText("Open"));
  }
}

// Checks the button before comparing, so a change by shortcut or from the overview page shows in
// the row as well. While no page exists only tab_ changes, and the next buildPage reads it.
void MenuBarWindow::setTab(CompactTab tab) {
  if (auto* button = tabs_->button(static_cast<int>(std::find(CompactTabs::all.begin(), CompactTabs::all.end(), tab) -
                                                    CompactTabs::all.begin())))
    button->setChecked(true);
  if (tab == tab_) return;
  tab_ = tab;
  if (page_) {
    dropPage();
    buildPage();
  }
}

// Creates the page for tab_ and then the parts that live as long as it does. It expects page_ to
// be null: an older page would be neither deleted nor replaced in the layout.
void MenuBarWindow::buildPage() {
  const auto select = [this](CompactTab tab) { setTab(tab); };
  if (tab_ == CompactTab::overview) {
    page_ =
        new CompactOverviewView(services_, preferences_, {select, [this] { customize(); }, host_.todayCard}, scheme_);
  } else if (const auto metric = CompactTabs::metricTab(tab_)) {
    page_ = new CompactMetricView(*metric, services_, preferences_, scheme_);
  } else {
    page_ = host_.projectsPage ? host_.projectsPage() : nullptr;
    // An empty widget stands in when the host has no page to give, so that page_ is set and counts
    // as built.
    if (!page_) page_ = new QWidget;
  }
  pageSlot_->addWidget(page_);
  // Layouts pass over hidden widgets, and a new widget is hidden. Without this call the height
  // taken right afterwards in popUp would leave the page out.
  page_->show();
  // The notices are asked for only while their slot is empty. The window owns the returned widget,
  // and dropPage deletes it.
  if (host_.notices && extrasSlot_->count() == 0)
    if (QWidget* notices = host_.notices()) extrasSlot_->addWidget(notices);
  followPerAppVolume();
  refreshLines();
}

// Brings the card and its timer in line with the preference and with whether a page exists. It can
// be called at any time and repeatedly; an unset preference counts as off.
void MenuBarWindow::followPerAppVolume() {
  const bool on = preferences_.boolean(PreferenceKey::perAppVolume).value_or(false) && page_;
  if (!on) {
    audioRefresh_->stop();
    delete volumeSection_;
    volumeSection_ = nullptr;
    return;
  }
  // The model lives as long as the window; the card only while it shows.
  if (!audio_) audio_ = new PerAppAudioModel(services_.runner(), this);
  if (!volumeSection_) {
    volumeSection_ = new CompactVolumeSection(*audio_, services_.metrics(), CompactVolumeSection::trayLimit, scheme_);
    volumeSlot_->addWidget(volumeSection_);
  }
  // Reads the audio state at once, as the timer fires only after its first full interval.
  audio_->refresh(services_.sources().audio);
  audioRefresh_->start();
}

// page_ has to be null before followPerAppVolume runs, because that is what makes it stop the
// timer and delete the volume card.
void MenuBarWindow::dropPage() {
  delete page_;
  page_ = nullptr;
  followPerAppVolume();
  // takeAt hands the item over to the caller, so both the widget and its layout item are deleted
  // here.
  while (auto* item = extrasSlot_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

void MenuBarWindow::refreshLines() { recordingLine_->setVisible(services_.models().recording().isRecording()); }

// Finds the screen from the icon, or from the cursor when the icon has no geometry, and falls back
// to the primary screen. With no screen at all the area is an invalid rectangle, and fitToScreen
// then neither limits nor moves the window.
void MenuBarWindow::popUp(const QRect& trayGeometry, const QPoint& cursor) {
  const QPoint probe = trayGeometry.isEmpty() ? cursor : trayGeometry.center();
  QScreen* screen = QGuiApplication::screenAt(probe);
  if (!screen) screen = QGuiApplication::primaryScreen();
  // The screen's area outside its panels: a bottom panel holding the tray
  // is no place for the window.
  popUp(trayGeometry, cursor, screen ? screen->availableGeometry() : QRect());
}

void MenuBarWindow::popUp(const QRect& trayGeometry, const QPoint& cursor, const QRect& available) {
  // The order matters: fitToScreen needs the anchor and a finished page, and it runs before show()
  // so that the window appears at its final size and place.
  anchor_ = Anchor{trayGeometry, cursor, available};
  // Fonts and style are settled before any size hint is read.
  ensurePolished();
  if (!page_) buildPage();
  fitToScreen();
  show();
  raise();
  activateWindow();
}

int MenuBarWindow::naturalHeight() const {
  const QLayout* column = layout();
  return column->hasHeightForWidth() ? column->totalHeightForWidth(fixedWidth) : column->totalSizeHint().height();
}

void MenuBarWindow::fitToScreen() {
  // Without an anchor the window is hidden or was not opened through popUp, and there is nothing
  // to place it by. The flag stops a resize or move that leads back here from starting a second
  // round.
  if (!anchor_ || fitting_) return;
  fitting_ = true;
  // As tall as the content asks, up to the available height less a gap at
  // either end; beyond it the content scrolls. Placed anew each time, so a
  // window that grows above a bottom tray grows upwards.
  int height = naturalHeight();
  if (anchor_->available.isValid())
    height = std::min(height, anchor_->available.height() - 2 * MenuBarWindowPlacement::gap);
  // The layout's minimum is applied after the limit and wins over it, so the tab row and the
  // footer are not squeezed on a very low screen.
  height = std::max(height, minimumSizeHint().height());
  resize(fixedWidth, height);
  if (anchor_->available.isValid())
    move(MenuBarWindowPlacement::place(size(), anchor_->tray, anchor_->cursor, anchor_->available));
  fitting_ = false;
}

// A layout request arrives here when a child's size hint changes, for example after TrayWindowBody
// calls updateGeometry.
bool MenuBarWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::LayoutRequest) fitToScreen();
  return handled;
}

std::optional<QString> MenuBarWindow::shownToast() const {
  // isHidden asks about the label's own state, so a toast is reported even while the window itself
  // is not on screen.
  if (toast_->isHidden()) return std::nullopt;
  return toast_->text();
}

void MenuBarWindow::refreshToast() {
  const auto& toast = services_.toast();
  toast_->setText(toast ? QString::fromStdString(*toast) : QString());
  toast_->setVisible(toast.has_value());
  // A hidden window needs no fitting now, since popUp measures it again before showing it.
  if (isVisible()) fitToScreen();
}

void MenuBarWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Covers a plain show() that did not come through popUp.
  if (!page_) buildPage();
  services_.metrics().setVisible(true, LiveMetrics::Surface::menuBarWindow);
}

void MenuBarWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  services_.metrics().setVisible(false, LiveMetrics::Surface::menuBarWindow);
  // Nothing of the page stays while nobody can see it.
  dropPage();
  // Layout requests that arrive after hiding find no anchor and leave the window alone.
  anchor_.reset();
}

void MenuBarWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Tokens::Colors::separator(scheme_), 1));
  painter.setBrush(Tokens::Colors::windowBackground(scheme_));
  // A pen one pixel wide is centred on its path. The half pixel inset puts the line on the
  // outermost pixels instead of half outside the window.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Tokens::Radius::l, Tokens::Radius::l);
}

void MenuBarWindow::openMain() {
  if (host_.openMainWindow) host_.openMainWindow();
  if (host_.activate) host_.activate();
}

// The selection is set first, so the main window opens on the page that matches the tab.
void MenuBarWindow::openCurrentPage() {
  services_.navigation().setSelection(CompactTabs::sidebarItem(tab_));
  openMain();
}

void MenuBarWindow::openSettings() {
  if (host_.openSettings) host_.openSettings();
  if (host_.activate) host_.activate();
}

// Stores the settings tab before the settings open, so that the stored choice is already there to
// be read. A failed write is ignored, and the settings open all the same.
void MenuBarWindow::customize() {
  (void)preferences_.setText(PreferenceKey::settingsTab, core::toString(SettingsTab::menuBar));
  openSettings();
}

void MenuBarWindow::openNextMac() {
  openMain();
  services_.models().nextMac().setPresented(true);
}

// Opens the main window, marks the slowdown model as presented there, and then asks the host to
// start looking.
void MenuBarWindow::lookForSlowdown() {
  openMain();
  services_.models().slowdown().setPresented(true);
  if (host_.startSlowdownLook) host_.startSlowdownLook();
}

}  // namespace ombrelith::ui
