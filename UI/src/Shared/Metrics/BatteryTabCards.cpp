/*
 * Two widgets: a clickable banner naming the apps that keep the computer awake, and a card listing
 * accessories with their battery levels. The banner polls its source on a timer; each pass may run
 * elsewhere through the runner, and its result is queued back to the application's thread, where
 * apply updates the text and shows or hides the banner. The card keeps its data and rebuilds all
 * its rows through refresh when the data or the bar setting changes. Names and reasons come from
 * outside, so tooltips are passed through plainToolTip.
 */
#include "UI/Shared/Metrics/BatteryTabCards.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <utility>

#include "Core/Devices/SleepBlockers.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Records/Snapshot.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/FocusRing.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Live/LiveMetrics.h"

namespace ombrelith::ui {

// ---- Sleep blockers banner -----------------------------------------------------

SleepBlockersBanner::SleepBlockersBanner(std::shared_ptr<core::SleepBlockerSource> source, Runner runner,
                                         std::function<void()> open, QWidget* parent)
    : QWidget(parent), source_(std::move(source)), runner_(std::move(runner)), open_(std::move(open)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  FocusRing::attach(this, Tokens::Radius::l);
  auto* row = new QHBoxLayout(this);
  // The left margin of 36 is the symbol's inset of 12, its width of 16 and a gap of 8; paintEvent
  // draws the symbol with the same figures, so change them together.
  row->setContentsMargins(12 + 16 + 8, 8, 12, 8);  // room for the symbol
  row->setSpacing(8);
  label_ = cardLabel("", Tokens::Typography::subheadline(), false);
  // Ignoring the label's own width keeps a long list of names from forcing the banner, and the
  // layout around it, wider.
  label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(label_, 1);
  timer_ = new QTimer(this);
  // The polling runs while the banner is hidden for want of blockers too;
  // it ends with the tab that owns the banner.
  timer_->setInterval(pollSeconds * 1000);
  connect(timer_, &QTimer::timeout, this, &SleepBlockersBanner::poll);
  // Nothing to show until a pass finds a blocker.
  setVisible(false);
  // The first pass starts at once, as the timer would fire only after a full interval.
  poll();
  timer_->start();
}

// Keeps only the blockers meant for the user. It uses no banner state, so poll's work can call it
// away from the banner's thread.
std::vector<core::SleepBlocker> SleepBlockersBanner::shown(std::vector<core::SleepBlocker> blockers) {
  std::erase_if(blockers, [](const core::SleepBlocker& blocker) { return !blocker.isUserFacing(); });
  return blockers;
}

// Names each app once, in order of first appearance, however many blockers it holds; the tooltip
// still gives each blocker its own line with its reason.
std::string SleepBlockersBanner::summary(const std::vector<core::SleepBlocker>& blockers) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& blocker : blockers)
    if (seen.insert(blocker.app.name).second) names.push_back(blocker.app.name);
  return uiText("Keeping your computer awake: %@", HistoryDates::andList(names, false));
}

std::string SleepBlockersBanner::toolTip(const std::vector<core::SleepBlocker>& blockers) {
  std::string text;
  for (const auto& blocker : blockers) {
    if (!text.empty()) text += '\n';
    text += blocker.app.name + ": " + blocker.reason;
  }
  return text;
}

QString SleepBlockersBanner::text() const { return label_->text(); }

void SleepBlockersBanner::poll() {
  if (!source_) return;
  // Numbers the passes so that a late result can be told from the newest: if pass 3 finishes after
  // pass 4 has begun, its result is dropped.
  const auto pass = ++pass_;
  QPointer<SleepBlockersBanner> guard(this);
  // The work holds its own share of the source and only a guarded pointer to the banner, so a pass
  // still running when the banner is destroyed keeps its source alive and does not touch the
  // banner.
  auto work = [guard, source = source_, pass] {
    auto blockers = shown(source->blockers());
    // Posted to the application object rather than the banner, which may be gone by then. The
    // guard and pass number are checked only inside the queued call, on the thread where the
    // widgets live.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [guard, pass, blockers = std::move(blockers)]() mutable {
          if (guard && pass == guard->pass_) guard->apply(std::move(blockers));
        },
        Qt::QueuedConnection);
  };
  // Without a runner the source is read on the calling thread, but the result is still queued, so
  // apply runs after poll has returned.
  if (runner_)
    runner_(std::move(work));
  else
    work();
}

void SleepBlockersBanner::apply(std::vector<core::SleepBlocker> blockers) {
  // Skips passes that change nothing. isVisible() is also false while a parent is hidden, so in
  // that case a non-empty result is simply set again.
  if (blockers == blockers_ && isVisible() == !blockers.empty()) return;
  blockers_ = std::move(blockers);
  label_->setText(QString::fromStdString(blockers_.empty() ? std::string() : summary(blockers_)));
  setAccessibleName(label_->text());  // the banner is pressed as one
  // Reasons are chosen by any local program: never read as markup.
  setToolTip(plainToolTip(toolTip(blockers_)));
  // Comes last, so the banner appears with its new text already in place.
  setVisible(!blockers_.empty());
}

void SleepBlockersBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = Tokens::Colors::sleep(desktopColorScheme());
  fill.setAlphaF(0.15);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(rect()), 8, 8);
  // Centres the 16 pixel symbol vertically: at a height of 32 it starts at 8.
  const QRectF symbol(12, (height() - 16) / 2.0, 16, 16);
  Symbols::paint(painter, "moon.zzz", symbol, Tokens::Colors::sleep(desktopColorScheme()));
}

void SleepBlockersBanner::mouseReleaseEvent(QMouseEvent* event) {
  // The button must be released inside the banner, so dragging off it before letting go cancels
  // the press.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && open_) open_();
}

void SleepBlockersBanner::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && open_) {
    open_();
    return;
  }
  // Other keys, and all keys when there is no open action, keep the default handling.
  QWidget::keyPressEvent(event);
}

// ---- Accessories -----------------------------------------------------------------

namespace {

// Shows the level it was built with; refresh replaces the bar instead of updating it. The width of
// 26 must match the full width that barWidth returns.
class AccessoryLevelBar : public QWidget {
 public:
  AccessoryLevelBar(double percent, bool low) : percent_(percent), low_(low) {
    setFixedSize(26, 6);
    markDecorative(this);  // the level's figure stands beside it
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto scheme = desktopColorScheme();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Tokens::Colors::quaternaryFill(scheme));
    painter.drawRoundedRect(QRectF(0, 0, 26, 6), 3, 3);
    painter.setBrush(low_ ? Tokens::Colors::alarm(scheme) : Tokens::Colors::metric(MetricTab::battery, scheme));
    painter.drawRoundedRect(QRectF(0, 0, AccessoriesCard::barWidth(percent_), 6), 3, 3);
  }

 private:
  double percent_;
  bool low_;
};

class AccessorySymbol : public QWidget {
 public:
  explicit AccessorySymbol(std::string_view symbol) : symbol_(symbol) {
    // the text beside it says what it shows.
    markDecorative(this);
    setFixedSize(18, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, symbol_, QRectF(1, 0, 16, 16), Tokens::Colors::secondaryLabel(desktopColorScheme()));
  }

 private:
  // Refers to the caller's characters without copying them, so they must outlive the widget; the
  // string literals returned by AccessoriesCard::symbol do.
  std::string_view symbol_;
};

// One accessory's row: to a screen reader one element, its name and level
// read together ("Keyboard, 80%"), the symbol, bar and labels inside it not
// read apart.
class AccessoryRow : public QWidget, public AccessibleDrawing {
 public:
  explicit AccessoryRow(const core::PeripheralBattery& accessory) {
    setAccessibleName(QString::fromStdString(AccessoriesCard::accessibleName(accessory)));
  }
  QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  bool accessibleChildWidgets() const override { return false; }
};

}  // namespace

std::string AccessoriesCard::accessibleName(const core::PeripheralBattery& accessory) {
  return accessory.name + ", " + core::Formatters::percent(accessory.percent, 0);
}

AccessoriesCard::AccessoriesCard(std::vector<core::PeripheralBattery> accessories, bool showsBars, QWidget* parent)
    : QWidget(parent), accessories_(std::move(accessories)), showsBars_(showsBars) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(8);
  column->addWidget(cardLabel(uiText("Accessories"), Tokens::Typography::subheadlineSemibold(), true));
  // The rows have a layout of their own, so refresh can clear them without touching the title or
  // the stretch that keeps everything at the top. It is added to the column before refresh, so the
  // widgets placed in it become children of the card.
  rows_ = new QVBoxLayout;
  rows_->setSpacing(8);
  column->addLayout(rows_);
  column->addStretch(1);
  refresh();
}

std::string_view AccessoriesCard::symbol(core::PeripheralBattery::Kind kind) {
  using K = core::PeripheralBattery::Kind;
  switch (kind) {
    case K::airPods:
      return "airpodspro";
    case K::mouse:
      return "computermouse";
    case K::keyboard:
      return "keyboard";
    case K::trackpad:
      return "hand.point.up.left";
    case K::other:
      break;
  }
  return "battery.75percent";
}

// Empty when everything fits within the limit, which tells refresh to leave the label out; two
// accessories beyond the limit give a count of 2.
std::string AccessoriesCard::moreText(const std::vector<core::PeripheralBattery>& accessories) {
  if (accessories.size() <= static_cast<std::size_t>(shownLimit)) return {};
  return uiText("%lld more", static_cast<std::int64_t>(accessories.size()) - shownLimit);
}

std::string AccessoriesCard::moreToolTip(const std::vector<core::PeripheralBattery>& accessories) {
  std::string text;
  // Starts at the index where refresh stops, so the rows and this tooltip together cover each
  // accessory once.
  for (std::size_t i = shownLimit; i < accessories.size(); ++i) {
    if (!text.empty()) text += '\n';
    text += accessories[i].name + " " + core::Formatters::percent(accessories[i].percent, 0);
  }
  return text;
}

double AccessoriesCard::barWidth(double percent) {
  // The negated test also catches a level that is not a number, which then gets the minimum of 3,
  // while 100 or more fills all 26.
  if (!(percent < 100)) return percent >= 100 ? 26 : 3;
  // 50 percent gives 13; 5 percent would give 1.3 and is raised to 3, so that a nearly empty
  // accessory still shows a bar.
  return std::max(3.0, percent / 100 * 26);
}

void AccessoriesCard::setAccessories(std::vector<core::PeripheralBattery> accessories) {
  // Equal data returns early, so repeated updates do not tear down and rebuild the row widgets.
  if (accessories == accessories_) return;
  accessories_ = std::move(accessories);
  refresh();
}

void AccessoriesCard::setShowsBars(bool showsBars) {
  if (showsBars == showsBars_) return;
  showsBars_ = showsBars;
  refresh();
}

void AccessoriesCard::refresh() {
  // The old rows must go first, because the loop below only appends.
  discardLayoutItems(*rows_);
  const auto scheme = desktopColorScheme();
  const std::size_t count = std::min<std::size_t>(accessories_.size(), shownLimit);
  for (std::size_t i = 0; i < count; ++i) {
    const auto& accessory = accessories_[i];
    auto* row = new AccessoryRow(accessory);
    row->setObjectName(QStringLiteral("accessoryRow"));
    // Names are what the devices announce: plain text only.
    row->setToolTip(plainToolTip(accessory.name));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    line->addWidget(new AccessorySymbol(symbol(accessory.kind)));
    auto* name = new CardElidedLabel(accessory.name, Tokens::Typography::body(), false, Qt::ElideRight);
    // The name takes the spare width, which pushes bar and figure to the right edge; a name too
    // long for it is cut at the end, and the row's tooltip gives it in full.
    line->addWidget(name, 1);
    line->addSpacing(8);
    const bool low = isLow(accessory);
    if (showsBars_) line->addWidget(new AccessoryLevelBar(accessory.percent, low));
    auto* percent = cardLabel(core::Formatters::percent(accessory.percent, 0),
                              cardDigitsFont(Tokens::Typography::body()), false);
    // The minimum width and right alignment keep the figures, and the bars before them, lined up
    // from row to row.
    percent->setMinimumWidth(36);
    percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (low) {
      // Changes only the text colour in a copy of the label's palette, so its other colours stay
      // as they were.
      QPalette palette = percent->palette();
      palette.setColor(QPalette::WindowText,
                       Tokens::Colors::alarmLabel(scheme, AccessibilitySettings::shared().contrast()));
      percent->setPalette(palette);
    }
    line->addWidget(percent);
    rows_->addWidget(row);
  }
  if (const auto more = moreText(accessories_); !more.empty()) {
    auto* label = cardLabel(more, Tokens::Typography::subheadline(), true);
    label->setToolTip(plainToolTip(moreToolTip(accessories_)));
    rows_->addWidget(label);
  }
}

void AccessoriesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
