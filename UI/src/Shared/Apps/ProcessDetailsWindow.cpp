/*
 * Shows one process in a dialog with a header, three tabs and buttons to quit it. The constructor
 * builds the widgets once, and refresh() fills them from the model whenever the model changes or
 * another tab is chosen. Live snapshots come in separately through takeSnapshot(), which extends
 * the trail drawn in the overview. Showing the window starts the model's reads and asks the
 * metrics for system detail; hiding it stops both. Quitting is handed to the services, and a
 * confirmation they hold pending for this window opens as a box over it.
 */
#include "UI/Shared/Apps/ProcessDetailsWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "Shared/Apps/ProcessDetailsParts.h"
#include "UI/Foundation/ConfirmedAction.h"
#include "UI/Foundation/IconCache.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Apps/ProcessFilesTab.h"
#include "UI/Shared/Apps/ProcessNetworkTab.h"
#include "UI/Shared/Apps/ProcessOverviewTab.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {

using namespace process_details;

namespace {

// These are indexes into area_, so the pages must be added in this order.
enum AreaPage { loadingPage = 0, exitedPage = 1, loadedPage = 2 };

QFrame* divider() {
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  return line;
}

}  // namespace

// The model is built from services_, not from the parameter, which has been moved from by then;
// services_ must therefore be declared before model_.
ProcessDetailsWindow::ProcessDetailsWindow(std::int32_t pid, Services services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      openedPID_(pid),
      model_(pid, services_.source, services_.runner, services_.ownPID) {
  setWindowTitle(QString::fromStdString(uiText("Get Info")));
  setMinimumSize(560, 460);
  resize(680, 620);
  const ColorScheme scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Header.
  auto* header = new QWidget;
  auto* headerColumn = new QVBoxLayout(header);
  const int pad = static_cast<int>(Tokens::Spacing::l);
  headerColumn->setContentsMargins(pad, pad, pad, pad);
  headerColumn->setSpacing(static_cast<int>(Tokens::Spacing::m));
  auto* top = new QHBoxLayout;
  top->setSpacing(static_cast<int>(Tokens::Spacing::m));
  icon_ = new QLabel;
  icon_->setFixedSize(32, 32);
  top->addWidget(icon_);
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  title_ = plainLabel({}, Tokens::Typography::headline(), false);
  names->addWidget(title_);
  subtitle_ = plainLabel({}, Tokens::Typography::subheadline(), true);
  names->addWidget(subtitle_);
  top->addLayout(names, 1);
  back_ = new QToolButton;
  back_->setAutoRaise(true);
  back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  back_->setIcon(Symbols::icon("chevron.backward"));
  back_->setFont(Tokens::Typography::subheadline());
  connect(back_, &QToolButton::clicked, this, [this] { model_.goBack(); });
  top->addWidget(back_);
  headerColumn->addLayout(top);
  banner_ = plainLabel({}, Tokens::Typography::subheadline(), true);
  banner_->setWordWrap(true);
  banner_->setMargin(static_cast<int>(Tokens::Spacing::m));
  // A label doesn't paint its background by itself, so without this the window colour set below
  // would not show.
  banner_->setAutoFillBackground(true);
  {
    QPalette palette = banner_->palette();
    palette.setColor(QPalette::Window, Tokens::Colors::quaternaryFill(scheme));
    banner_->setPalette(palette);
  }
  headerColumn->addWidget(banner_);
  column->addWidget(header);

  // Tab area: loading, exited, or the tabs.
  area_ = new QStackedWidget;
  auto* loading = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading);
  auto* busy = new QProgressBar;
  // An empty range makes the bar show activity without a percentage.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setMaximumWidth(120);
  loadingColumn->addWidget(busy, 0, Qt::AlignCenter);
  area_->addWidget(loading);

  auto* exited = new QWidget;
  auto* exitedColumn = new QVBoxLayout(exited);
  exitedColumn->addStretch(1);
  auto* exitedIcon = new QLabel;
  exitedIcon->setPixmap(symbolPixmap("xmark.circle", 32, secondaryColor(), devicePixelRatioF()));
  exitedColumn->addWidget(exitedIcon, 0, Qt::AlignHCenter);
  exited_ = plainLabel({}, Tokens::Typography::title3Semibold(), false);
  exitedColumn->addWidget(exited_, 0, Qt::AlignHCenter);
  exitedColumn->addWidget(plainLabel(uiText("It isn't running any more."), Tokens::Typography::body(), true), 0,
                          Qt::AlignHCenter);
  exitedColumn->addStretch(1);
  area_->addWidget(exited);

  auto* loaded = new QWidget;
  auto* loadedColumn = new QVBoxLayout(loaded);
  loadedColumn->setContentsMargins(pad, 0, pad, pad);
  loadedColumn->setSpacing(static_cast<int>(Tokens::Spacing::m));
  tabs_ = new QTabBar;
  tabs_->setAccessibleName(QString::fromStdString(uiText("Show")));
  // The order of the tabs, of the pages in tabPages_ and of the Tab values must agree, since the
  // index is cast from one to the other.
  tabs_->addTab(QString::fromStdString(uiText("Overview")));
  tabs_->addTab(QString::fromStdString(uiText("Open Files")));
  tabs_->addTab(QString::fromStdString(uiText("Network")));
  tabs_->setExpanding(false);
  loadedColumn->addWidget(tabs_, 0, Qt::AlignHCenter);
  tabPages_ = new QStackedWidget;
  // The callback is handed on and may be called late; once the window is gone it does nothing.
  const auto tellFilesFailed = [window = QPointer<ProcessDetailsWindow>(this)](const std::string& text) {
    if (window) window->tellFilesFailed(text);
  };
  // Choosing an ancestor in the overview opens it in this same window, and the back button then
  // leads to the process left.
  overview_ = new ProcessOverviewTab([this](std::int32_t ancestor) { model_.open(ancestor); }, tellFilesFailed);
  files_ = new ProcessFilesTab([tellFilesFailed](const std::vector<std::string>& paths) {
    ProcessDetailsTexts::reveal(paths, tellFilesFailed);
  });
  network_ = new ProcessNetworkTab(model_.names(), services_.allowsLookups.get());
  tabPages_->addWidget(overview_);
  tabPages_->addWidget(files_);
  tabPages_->addWidget(network_);
  loadedColumn->addWidget(tabPages_, 1);
  area_->addWidget(loaded);
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { setTab(static_cast<Tab>(index)); });
  column->addWidget(area_, 1);

  column->addWidget(divider());
  auto* footer = new QHBoxLayout;
  const int m = static_cast<int>(Tokens::Spacing::m);
  footer->setContentsMargins(m, m, m, m);
  footer->setSpacing(static_cast<int>(Tokens::Spacing::s));
  reason_ = plainLabel({}, Tokens::Typography::subheadline(), true);
  reason_->setWordWrap(true);
  footer->addWidget(reason_, 1);
  quit_ = new QPushButton(QString::fromStdString(uiText("Quit…")));
  // Buttons in a dialog are auto-default unless told otherwise, and Return could then press Quit.
  quit_->setAutoDefault(false);
  connect(quit_, &QPushButton::clicked, this, [this] { requestQuit(core::TerminationMode::quit); });
  footer->addWidget(quit_);
  forceQuit_ = new QPushButton(QString::fromStdString(uiText("Force Quit…")));
  forceQuit_->setAutoDefault(false);
  connect(forceQuit_, &QPushButton::clicked, this, [this] { requestQuit(core::TerminationMode::forceQuit); });
  footer->addWidget(forceQuit_);
  doneButton_ = new QPushButton(QString::fromStdString(uiText("Done")));
  // Appears once setDoneAction() is given something to do.
  doneButton_->hide();
  connect(doneButton_, &QPushButton::clicked, this, [this] {
    if (done_) done_();
  });
  footer->addWidget(doneButton_);
  column->addLayout(footer);

  connect(&model_, &ProcessDetailsModel::changed, this, &ProcessDetailsWindow::refresh);
  connect(&model_, &ProcessDetailsModel::pidChanged, this, [this] {
    // A new process starts a new trail.
    trail_ = ProcessTrail{};
  });
  connect(&services_.metrics, &LiveMetrics::snapshotChanged, this, [this] { takeSnapshot(); });
  // Without confirmations presentConfirmation() is not connected, which is why it uses the pointer
  // without a check.
  if (services_.confirmations)
    connect(services_.confirmations, &ConfirmedAction::pendingChanged, this, [this] { presentConfirmation(); });
  refresh();
}

ProcessDetailsWindow::~ProcessDetailsWindow() {
  // A window destroyed while shown doesn't get its own hideEvent() any more, so the request for
  // system detail is withdrawn here. After a normal hide shown_ is false and nothing is withdrawn
  // twice.
  if (shown_) services_.metrics.setSystemDetail(false, LiveMetrics::SystemDetailRequester::processDetails);
}

// An empty function takes the button away again. While there is an action, Return presses Done.
void ProcessDetailsWindow::setDoneAction(std::function<void()> done) {
  done_ = std::move(done);
  doneButton_->setVisible(static_cast<bool>(done_));
  doneButton_->setDefault(static_cast<bool>(done_));
  doneButton_->setAutoDefault(static_cast<bool>(done_));
}

// Also works from code: refresh() moves the tab bar along, or, if the details aren't loaded yet,
// does so once they are.
void ProcessDetailsWindow::setTab(Tab tab) {
  if (tab_ == tab) return;
  tab_ = tab;
  refresh();
}

// Records whichever tab is shown, so the overview has no holes when it is opened again. It is
// redrawn here just when it is the current tab and the details are loaded.
void ProcessDetailsWindow::takeSnapshot() {
  if (const auto& snapshot = services_.metrics.snapshot()) {
    trail_.record(*snapshot, model_.pid());
    if (tab_ == Tab::overview && model_.details() && model_.phase() == ProcessDetailsModel::Phase::loaded)
      overview_->show(*model_.details(), trail_);
  }
}

void ProcessDetailsWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // shown_ pairs each request for system detail with one withdrawal, even if Qt sends several show
  // events in a row.
  if (shown_) return;
  shown_ = true;
  services_.metrics.setSystemDetail(true, LiveMetrics::SystemDetailRequester::processDetails);
  // Uses the snapshot already at hand, so the trail need not wait for the next one.
  takeSnapshot();
  model_.start();
}

void ProcessDetailsWindow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (!shown_) return;
  shown_ = false;
  // A read still under way delivers its answer but schedules no further one.
  model_.stop();
  services_.metrics.setSystemDetail(false, LiveMetrics::SystemDetailRequester::processDetails);
}

// Ends nothing itself: it passes on the process, the mode and the time its details were read.
// Before the first details there is nothing to pass on.
void ProcessDetailsWindow::requestQuit(core::TerminationMode mode) {
  const auto sample = model_.processSample();
  if (!sample || !model_.details()) return;
  services_.quit(*sample, mode, model_.details()->sampledAt);
}

// Runs on each change of the pending action. An earlier box is closed first, so one whose action
// is settled disappears and two never stand side by side. A new one opens if the action is meant
// for a window and this one is visible.
void ProcessDetailsWindow::presentConfirmation() {
  if (confirmation_) confirmation_->close();
  const auto& pending = services_.confirmations->pending();
  if (!pending || pending->presenter != ConfirmedAction::Presenter::window || !isVisible()) return;
  confirmation_ = openConfirmationBox(*services_.confirmations, *this);
}

// Sets everything from the model's current state and so can be called at any time. While a process
// is loading there are no details, and the header makes do with the pid.
void ProcessDetailsWindow::refresh() {
  const auto& details = model_.details();
  const std::int32_t pid = model_.pid();

  // Header.
  // Programs here have no bundle to take an icon from: the theme's
  // executable icon stands for every one.
  icon_->setPixmap(IconCache::shared().executableIcon().pixmap(32, 32));
  title_->setText(
      QString::fromStdString(details ? isolatedName(details->name) : uiText("PID %@", std::to_string(pid))));
  std::string subtitle = uiText("PID") + " " + std::to_string(pid);
  if (details) {
    // A user without a name is shown by number, as in "uid 1000".
    const std::string user = details->user ? *details->user : uiText("uid %@", std::to_string(details->uid));
    // A start later than the reading, as after a change of the clock, counts as zero instead of a
    // negative time.
    const auto up = std::max(details->sampledAt - details->startedAt, core::Date::duration::zero());
    subtitle += " · " + user + " · " +
                uiText("up %@", core::Formatters::duration(std::chrono::duration_cast<core::Duration>(up)));
  }
  subtitle_->setText(QString::fromStdString(subtitle));
  const auto& history = model_.history();
  back_->setVisible(!history.empty());
  // The last entry is the one goBack() will show, and back() must not be called on an empty
  // history.
  if (!history.empty()) {
    back_->setText(
        QString::fromStdString(isolatedName(history.back().name) + " (" + std::to_string(history.back().pid) + ")"));
    back_->setToolTip(plainToolTip(uiText("Back to %@", isolatedName(history.back().name))));
  }
  // Needs a reason to show; a process that can't be read but gives none has no banner.
  const bool banner = details && !details->isReadable && details->unreadableReason;
  banner_->setVisible(banner);
  if (banner) banner_->setText(QString::fromStdString(*details->unreadableReason));

  // Tab area.
  switch (model_.phase()) {
    case ProcessDetailsModel::Phase::loading:
      area_->setCurrentIndex(loadingPage);
      break;
    case ProcessDetailsModel::Phase::exited:
      // The header above keeps the last details read, since the model doesn't drop them on an
      // exit.
      area_->setCurrentIndex(exitedPage);
      exited_->setText(QString::fromStdString(uiText("Process %@ has exited", std::to_string(pid))));
      break;
    case ProcessDetailsModel::Phase::loaded:
      area_->setCurrentIndex(loadedPage);
      if (details) {
        // The bar follows tab_ here, so its signal, meant for the user's choice, is held back.
        const QSignalBlocker block(tabs_);
        tabs_->setCurrentIndex(static_cast<int>(tab_));
        tabPages_->setCurrentIndex(static_cast<int>(tab_));
        // Just the visible page is filled; the others get their details when setTab() brings them
        // up.
        switch (tab_) {
          case Tab::overview:
            overview_->show(*details, trail_);
            break;
          case Tab::files:
            files_->show(*details);
            break;
          case Tab::network:
            network_->show(*details);
            break;
        }
      }
      break;
  }

  // Footer.
  const auto reason = model_.cannotQuitReason();
  // The reason against quitting goes before a file failure. The failure is kept and shows again
  // when there is no such reason.
  reason_->setText(QString::fromStdString(reason ? *reason : filesFailure_));
  quit_->setEnabled(model_.canQuit());
  forceQuit_->setEnabled(model_.canQuit());
}

// Kept as well as shown, because the next refresh() writes the footer anew and would otherwise
// wipe it out.
void ProcessDetailsWindow::tellFilesFailed(const std::string& text) {
  filesFailure_ = text;
  if (!model_.cannotQuitReason()) reason_->setText(QString::fromStdString(text));
}

QString ProcessDetailsWindow::titleText() const { return title_->text(); }
QString ProcessDetailsWindow::subtitleText() const { return subtitle_->text(); }
// isVisibleTo() asks whether the button would show if the window did, so the answer is right
// before the window is shown too. A hidden button may still hold an old text, hence the empty
// string.
QString ProcessDetailsWindow::backText() const { return back_->isVisibleTo(this) ? back_->text() : QString(); }
QString ProcessDetailsWindow::bannerText() const { return banner_->isVisibleTo(this) ? banner_->text() : QString(); }
QString ProcessDetailsWindow::reasonText() const { return reason_->text(); }
bool ProcessDetailsWindow::quitEnabled() const { return quit_->isEnabled(); }
bool ProcessDetailsWindow::showsLoading() const { return area_->currentIndex() == loadingPage; }
bool ProcessDetailsWindow::showsExited() const { return area_->currentIndex() == exitedPage; }
QString ProcessDetailsWindow::exitedText() const { return exited_->text(); }
bool ProcessDetailsWindow::hasDoneButton() const { return static_cast<bool>(done_); }

}  // namespace ombrelith::ui
