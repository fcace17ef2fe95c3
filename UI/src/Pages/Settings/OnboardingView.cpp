/*
 * Builds the welcome sheet: feature rows in a scrolling list, a login checkbox, and buttons for
 * Bluetooth and for getting started. The constructor makes every widget once; after that
 * showStates only shows or hides them from cached fields, which appear reads anew each time the
 * sheet is shown. Permission requests go to the page runner if there is one, and their answers are
 * queued back to the application's thread, where a guarded pointer tells whether the sheet still
 * exists. Get Started applies the login choice, asks about notifications, then calls the done
 * callback, which is left to close the sheet.
 */
#include "UI/Pages/Settings/OnboardingView.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>

#include "Pages/Settings/SettingsParts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Pages/Settings/PrivacySettings.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// The row is returned without a parent; adding it to a layout that belongs to a widget gives it
// one. The detail label wraps, and the text column takes all the width the icon leaves.
QWidget* onboardingRow(std::string_view symbol, const std::string& title, const std::string& detail) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(12);
  auto* icon = new QLabel;
  icon->setFixedWidth(32);
  icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // The symbol in the accent colour, as every feature row shows it.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it holds 44
  // by 44 pixels, and the painter still draws into 22 by 22. A new pixmap's content is undefined,
  // hence the transparent fill.
  QPixmap tinted(QSize(22, 22) * ratio);
  tinted.setDevicePixelRatio(ratio);
  tinted.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is handed to the label; a pixmap shouldn't be
    // copied while it is being painted on.
    QPainter painter(&tinted);
    Symbols::paint(painter, symbol, QRectF(0, 0, 22, 22), Tokens::Colors::accent(desktopColorScheme()));
  }
  icon->setPixmap(tinted);
  line->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  texts->addWidget(cardLabel(title, Tokens::Typography::headline(), false));
  auto* detailLabel = cardLabel(detail, Tokens::Typography::body(), true);
  detailLabel->setWordWrap(true);
  texts->addWidget(detailLabel);
  line->addLayout(texts, 1);
  return row;
}

}  // namespace

OnboardingView::OnboardingView(SettingsServices services, std::function<void()> done, QWidget* parent)
    : QDialog(parent), services_(std::move(services)), done_(std::move(done)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  setWindowTitle(qtText(uiText("Welcome to Ombrelith")));
  setFixedWidth(sheetWidth);
  setMaximumHeight(tallestHeight);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(32, 32, 32, 32);
  column->setSpacing(24);

  auto* header = new QHBoxLayout;
  header->setSpacing(16);
  auto* icon = new QLabel;
  icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
  icon->setFixedSize(64, 64);
  header->addWidget(icon);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(cardLabel(uiText("Welcome to Ombrelith"), Tokens::Typography::title2Semibold(), false));
  auto* subtitle =
      cardLabel(uiText("What your computer is doing, one line at a time."), Tokens::Typography::body(), true);
  subtitle->setWordWrap(true);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  column->addLayout(header);

  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // The list follows the width of the viewport, so long texts wrap. That is why the horizontal bar
  // can stay off.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(16);
  rows->addWidget(onboardingRow("square.stack.3d.up", uiText("Apps, not processes"),
                                uiText("Helpers and background processes add up under the app that started them.")));
  rows->addWidget(onboardingRow("clock.arrow.circlepath", uiText("A year of history"),
                                uiText("So \"why was my computer slow at 2 pm\" has an answer.")));
  rows->addWidget(onboardingRow(
      "bell.badge", uiText("It tells you"),
      uiText("Find out the moment an app pins the processor, swells in memory, or floods the disk or network. Get "
             "Started asks the desktop to let Ombrelith notify you.")));
  // The vulnerability check asks Homebrew: named only where it is installed.
  rows->addWidget(onboardingRow(
      "lock", uiText("It all stays here"),
      services_.controls().homebrewInstalled()
          ? uiText("On its own, Ombrelith sends nothing. If you turn them on in Settings → Privacy, it looks up the "
                   "names of addresses you ask about and known vulnerabilities in your Homebrew packages.")
          : uiText("On its own, Ombrelith sends nothing. If you turn it on in Settings → Privacy, it looks up the "
                   "names of addresses you ask about.")));
  // This row and the storage row are kept in members because showStates hides them when they don't
  // apply.
  airPods_ = onboardingRow("airpods", uiText("Bluetooth batteries"),
                           uiText("Ombrelith can show your Bluetooth accessories' batteries. It asks for Bluetooth "
                                  "access first."));
  rows->addWidget(airPods_);
  space_ = onboardingRow("internaldrive", uiText("Free up space, if you like"),
                         uiText("Storage finds large files, old downloads and caches you can move to the Trash."));
  rows->addWidget(space_);
  rows->addStretch();
  scroll->setWidget(list);
  // The rows stand on the sheet itself, not on a panel of their own.
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  // Tab reaches the list, and the arrow and page keys scroll it.
  scroll->setFocusPolicy(Qt::StrongFocus);

  login_ = new QCheckBox(qtText(uiText("Open Ombrelith at login, so its history has no gaps")));
  // Set before the connection, so the starting value doesn't run the handler. Ticking the box only
  // updates the field; nothing is registered with the system until getStarted.
  login_->setChecked(opensAtLogin_);
  connect(login_, &QCheckBox::toggled, this, [this](bool on) { opensAtLogin_ = on; });
  column->addWidget(login_);

  auto* buttons = new QHBoxLayout;
  bluetoothButton_ = new QPushButton(qtText(uiText("Allow Bluetooth…")));
  // In a dialog a focused auto-default button takes over Return. With that off, Return stays with
  // Get Started even when this button has the focus.
  bluetoothButton_->setAutoDefault(false);
  connect(bluetoothButton_, &QPushButton::clicked, this, &OnboardingView::requestBluetooth);
  buttons->addWidget(bluetoothButton_);
  buttons->addStretch();
  start_ = new QPushButton(qtText(uiText("Get Started")));
  start_->setDefault(true);
  connect(start_, &QPushButton::clicked, this, &OnboardingView::getStarted);
  buttons->addWidget(start_);
  column->addLayout(buttons);
  // This first pass uses the fields' starting values; the real states are read in appear, when the
  // sheet is shown.
  showStates();
  // The sheet opens at its full height, so the list is read without
  // scrolling where the screen has room.
  resize(sheetWidth, tallestHeight);
}

void OnboardingView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  appear();
}

// The states are read on each show, so a change made elsewhere while the sheet was hidden is
// picked up. The fields must be set before showStates, which reads nothing else.
void OnboardingView::appear() {
  const auto& controls = services_.controls();
  bluetooth_ = controls.accessoryBatteryAccess();
  fullDiskAccess_ = fullDiskAccessHere();
  alreadyOpensAtLogin_ = controls.isLaunchAtLoginEnabled();
  showStates();
}

// Goes through the checkbox, so the box and the field can't drift apart: the toggled signal
// updates the field, and setting the same value again emits nothing.
void OnboardingView::setOpensAtLogin(bool on) { login_->setChecked(on); }

// The Bluetooth button and its row share one condition, so any answer other than notAsked removes
// both. The login box goes away when the app already opens at login.
void OnboardingView::showStates() {
  login_->setVisible(!alreadyOpensAtLogin_);
  bluetoothButton_->setVisible(bluetooth_ == AccessoryBatteryAccess::notAsked);
  airPods_->setVisible(bluetooth_ == AccessoryBatteryAccess::notAsked);
  space_->setVisible(fullDiskAccess_ != storage::FullDiskAccessStatus::granted);
}

// The request function is copied out of the controls first, so the task that may run elsewhere
// doesn't reach into the sheet. The guarded pointer is carried along but tested only back on the
// application's thread.
void OnboardingView::requestBluetooth() {
  QPointer<OnboardingView> self(this);
  auto ask = [self, request = services_.controls().requestAccessoryBatteryAccess] {
    const auto answer = request();
    // The application object is the receiver because the sheet may be gone by the time the answer
    // comes; the check inside then drops the answer.
    QMetaObject::invokeMethod(
        qApp,
        [self, answer] {
          if (!self) return;
          self->bluetooth_ = answer;
          self->showStates();
        },
        Qt::QueuedConnection);
  };
  // Without a runner the request runs right here and blocks until it is answered. The result is
  // still queued, so it is applied after this method has returned.
  if (const auto& runner = services_.pages.runner())
    runner(std::move(ask));
  else
    ask();
}

void OnboardingView::getStarted() {
  // One press finishes once, however often Return is pressed meanwhile.
  if (started_) return;
  started_ = true;
  // An unticked box turns nothing off; it just skips the registration. The result is ignored, so a
  // failure here doesn't keep the user on the sheet.
  if (opensAtLogin_ && !alreadyOpensAtLogin_) (void)services_.controls().setLaunchAtLogin(true);
  // The sheet stays up while the desktop is asked, and closes after.
  QPointer<OnboardingView> self(this);
  // The request callable is fetched here, on the calling thread, and only the call itself is
  // passed to the runner. Its answer is dropped: done follows whether or not notifications were
  // allowed.
  auto ask = [self, request = services_.notificationRequest()] {
    (void)request();
    QMetaObject::invokeMethod(
        qApp,
        [self] {
          // If the sheet was destroyed meanwhile, neither the permission refresh nor the done
          // callback runs. An empty callback is allowed.
          if (!self) return;
          self->services_.refreshNotificationPermission();
          if (self->done_) self->done_();
        },
        Qt::QueuedConnection);
  };
  if (const auto& runner = services_.pages.runner())
    runner(std::move(ask));
  else
    ask();
}

}  // namespace ombrelith::ui
