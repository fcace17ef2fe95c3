/*
 * Shows the Overview page and lets its tiles be opened, dragged, hidden and edited. The stored
 * layout, overlaid by the preview of a running drag, goes through shownTiles() to relayout(),
 * which creates missing tiles, positions them and records their slots in drag_.frames. Mouse and
 * key events of the tiles and their children arrive in eventFilter(), which tells clicks from
 * drags. A drag runs through dragChanged(), dragEnded() and finishDrag(), and the new order is
 * stored only in the last. Changes from the menu or the editor are stored first, and the observer
 * of the preference then asks for a new arrangement.
 */
#include "UI/Pages/Overview/OverviewView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/FocusRing.h"
#include "UI/Foundation/MetricTabs.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Foundation/SpringMotion.h"
#include "UI/Pages/Overview/DonutCard.h"
#include "UI/Pages/Overview/OverviewEditor.h"
#include "UI/Shared/Checkup/CheckupLine.h"
#include "UI/Shared/Checkup/UnusualCard.h"
#include "UI/Shared/Checkup/UnusualModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/FigureCardViews.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/WhatsNew/WhatsNewBanner.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"

namespace ombrelith::ui {

namespace {

constexpr double overviewPadding = 24;
constexpr double liftedScale = 1.03;
constexpr Tokens::Elevation liftedShadow = Tokens::Elevation::floating();  // 25 %, radius 16, 8 down

// Maps a tile to the page it opens. The cast relies on the sidebar's metric entries following
// MetricTab's order two values further on. Full-width tiles would fall through to memory here, so
// callers ask overviewOpensPage() first.
SidebarItem overviewTarget(OverviewTile tile) {
  if (const auto tab = OverviewTiles::metricTab(tile)) return static_cast<SidebarItem>(static_cast<int>(*tab) + 2);
  return tile == OverviewTile::powerByApp ? SidebarItem::battery : SidebarItem::memory;
}

bool overviewOpensPage(OverviewTile tile) { return !OverviewTiles::isFullWidth(tile); }

// A widget whose height depends on its width is asked first, then its layout; the plain size hint
// serves the rest. The minimum hint keeps the first answer from squeezing the content.
int overviewHeightFor(QWidget* widget, int width) {
  if (widget->hasHeightForWidth()) return std::max(widget->heightForWidth(width), widget->minimumSizeHint().height());
  if (auto* layout = widget->layout(); layout && layout->hasHeightForWidth()) return layout->totalHeightForWidth(width);
  return widget->sizeHint().height();
}

}  // namespace

// The scrolling column: places its children itself, so a tile's slot can
// stay while its widget is transparent and the grid can show a preview.
class OverviewView::Content : public QWidget {
 public:
  explicit Content(OverviewView& page) : QWidget(nullptr), page_(page) {}

 protected:
  // A new width can change the number of columns and the height of wrapped text. Nothing is
  // animated here, so tiles keep up with the window while it is resized.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    page_.relayout(false);
  }

 private:
  OverviewView& page_;
};

// The copy of the dragged tile that follows the pointer: a picture of the
// tile taken at the start, enlarged a little and shadowed; never takes input.
class OverviewView::Lifted : public QWidget {
 public:
  explicit Lifted(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }

  // The size is given separately because a grabbed pixmap can hold more pixels than the tile has
  // units on a high-density screen.
  void setPicture(QPixmap picture, QSizeF size) {
    picture_ = std::move(picture);
    size_ = size;
  }
  void setScale(double scale) {
    scale_ = scale;
    update();
  }
  // Room around the tile for its shadow and its enlargement.
  static constexpr double margin = 32;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(margin + size_.width() / 2, margin + size_.height() / 2);
    // Moving the origin to the centre, scaling and moving it back enlarges the tile evenly on all
    // sides instead of pushing it down and to the right.
    painter.translate(centre);
    painter.scale(scale_, scale_);
    painter.translate(-size_.width() / 2, -size_.height() / 2);
    // A soft shadow: a few widening, fading copies of the card shape.
    const QRectF shape(0, liftedShadow.y, size_.width(), size_.height());
    painter.setPen(Qt::NoPen);
    // Each copy carries an eighth of the opacity, and they add up where they overlap, so the shade
    // fades outwards. With a radius of 16 the first copy extends 8 units past each side and the
    // last one 1.
    constexpr int steps = 8;
    for (int i = steps; i >= 1; --i) {
      const double grow = liftedShadow.radius * i / steps;
      QColor shade(0, 0, 0);
      shade.setAlphaF(static_cast<float>(liftedShadow.opacity / steps));
      painter.setBrush(shade);
      painter.drawRoundedRect(shape.adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), Tokens::Radius::card + grow / 2,
                              Tokens::Radius::card + grow / 2);
    }
    painter.drawPixmap(QRectF(QPointF(0, 0), size_), picture_, QRectF(picture_.rect()));
  }

 private:
  QPixmap picture_;
  QSizeF size_;
  double scale_ = liftedScale;
};

OverviewView::OverviewView(OverviewServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), defaults_(services_.preferences) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The scroll area sets the content's width from its viewport; the height comes from the minimum
  // that relayout() sets at its end.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  content_ = new Content(*this);
  content_->setAutoFillBackground(false);
  scroll_->setWidget(content_);
  scroll_->viewport()->setAutoFillBackground(false);

  auto* banner = new WhatsNewBanner(services_.whatsNew, content_);
  banner_ = banner;
  auto* checkup = new CheckupLine(
      services_.checkup, [this] { services_.navigation.setSelection(SidebarItem::checkup); }, content_);
  checkup->setFont(Tokens::Typography::subheadline());
  checkup_ = checkup;
  // Translator: Overview: reorder or hide its tiles
  editButton_ = new QPushButton(QString::fromStdString(uiText("Edit Overview…")), content_);
  editButton_->setFlat(true);
  editButton_->setFont(Tokens::Typography::subheadline());
  editButton_->setCursor(Qt::PointingHandCursor);
  {
    auto palette = editButton_->palette();
    palette.setColor(QPalette::ButtonText, Tokens::Colors::secondaryLabel(desktopColorScheme()));
    editButton_->setPalette(palette);
  }
  connect(editButton_, &QPushButton::clicked, this, &OverviewView::openEditor);
  lifted_ = new Lifted(content_);
  // These two can appear and vanish by themselves. The filter sees that and queues a new
  // arrangement, so their space opens or closes.
  banner_->installEventFilter(this);
  checkup_->installEventFilter(this);

  settle_ = new QVariantAnimation(this);
  settle_->setDuration(SpringMotion::settleMilliseconds);
  settle_->setEasingCurve(SpringMotion::settleCurve());
  // The animation moves the lifted copy by changing the drag's translation, the same value the
  // pointer changes during the drag.
  connect(settle_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    drag_.translation = value.toPointF();
    placeLifted();
  });

  // During a drag the page shows the preview, so a stored change is not applied right away;
  // finishDrag() arranges the page again in any case.
  layoutWatch_ = defaults_.observe(std::string(OverviewLayout::key), [this](const std::string&) {
    if (!drag_.dragging) relayout(true);
  });
  auto& metrics = services_.metrics;
  // The donut tiles are left out until an app list exists, so its arrival can change which tiles
  // are shown as well as their figures.
  connect(&metrics, &LiveMetrics::appListChanged, this, [this] {
    refreshDonuts();
    relayout(true);
  });
  // The hint names the tab it opens, and that title depends on whether there is a battery.
  connect(&metrics, &LiveMetrics::hardwareChanged, this, [this] {
    for (auto& [tile, widget] : tiles_)
      if (const auto hint = openHint(tile)) describeTile(*widget, tile, *hint);
  });
  relayout(false);
}

OverviewView::~OverviewView() {
  // The tiles' filters and farewells point here; stop them before the
  // children go.
  for (auto& [object, tile] : watched_) {
    // QWidget's destructor deletes the children after this class's members are gone. A callback
    // still connected then would reach into a map that no longer exists.
    object->removeEventFilter(this);
    disconnect(object, &QObject::destroyed, this, nullptr);
  }
  watched_.clear();
  banner_->removeEventFilter(this);
  checkup_->removeEventFilter(this);
}

// Read from the preferences on each call, with no cached copy that could fall behind a change made
// in the editor.
OverviewLayout OverviewView::layout() const {
  return OverviewLayout::fromStored(defaults_.text(OverviewLayout::key));
}

void OverviewView::setLayout(const OverviewLayout& layout) {
  defaults_.setText(OverviewLayout::key, layout.rawValue());
}

// Takes the order from the drag's effective layout, so a preview reaches the grid without being
// stored.
std::vector<OverviewTile> OverviewView::shownTiles() const {
  auto tiles = drag_.effective(layout()).visible();
  if (!services_.metrics.appList()) std::erase_if(tiles, OverviewTiles::isDonut);
  return tiles;
}

std::vector<std::vector<OverviewTile>> OverviewView::shownRows() const { return OverviewLayout::rows(shownTiles()); }

QRectF OverviewView::tileFrame(OverviewTile tile) const {
  const auto found = drag_.frames.find(tile);
  return found == drag_.frames.end() ? QRectF() : found->second;
}

QWidget* OverviewView::tileWidget(OverviewTile tile) const {
  const auto found = tiles_.find(tile);
  return found == tiles_.end() ? nullptr : found->second;
}

std::optional<std::string> OverviewView::openHint(OverviewTile tile) const {
  if (!overviewOpensPage(tile)) return std::nullopt;
  // Full-width tiles have already left above. The remaining targets are metric pages, which is
  // what lets the result be dereferenced without a test.
  const auto tab = *metricTab(overviewTarget(tile));
  // Translator: Overview card: the tab it opens
  return uiText("Opens the %@ tab", MetricTabs::title(tab, services_.metrics.hardware().hasBattery));
}

void OverviewView::describeTile(QWidget& widget, OverviewTile tile, const std::string& hint) {
  // A donut card's description carries its figures before the hint.
  if (OverviewTiles::isDonut(tile))
    static_cast<DonutCard&>(widget).setOpenHint(hint);
  else
    widget.setAccessibleDescription(QString::fromStdString(hint));
}

void OverviewView::openTile(OverviewTile tile) {
  if (overviewOpensPage(tile)) services_.navigation.setSelection(overviewTarget(tile));
}

// Creates a tile's widget the first time it needs a slot and returns the same one afterwards.
// Hiding a tile keeps its widget, so showing it again does not build a new card.
QWidget* OverviewView::ensureTile(OverviewTile tile) {
  if (auto* existing = tileWidget(tile)) return existing;
  QWidget* widget = nullptr;
  const auto scheme = desktopColorScheme();
  if (const auto tab = OverviewTiles::metricTab(tile)) {
    widget = new HeadlineCardView(*tab, services_.metrics, true);
  } else if (tile == OverviewTile::unusual) {
    widget = new UnusualCard(services_.unusual, services_.pages, services_.appHistory);
  } else if (tile == OverviewTile::today) {
    widget = services_.todayCard();
  } else {
    // The three donut tiles are what remains at this point. The casts to DonutCard elsewhere
    // depend on these tiles getting this class.
    widget = new DonutCard(DonutContent{}, nullptr);
    static_cast<DonutCard*>(widget)->setScheme(scheme, AccessibilitySettings::shared().contrast());
  }
  // The content becomes the parent and so the owner of the card, including the one that the today
  // service hands over.
  widget->setParent(content_);
  widget->setObjectName(QString::fromLatin1(OverviewTiles::id(tile)));
  if (const auto hint = openHint(tile)) {
    describeTile(*widget, tile, *hint);
    // A tile Tab reaches is named by its title where its card names none.
    if (widget->accessibleName().isEmpty())
      widget->setAccessibleName(
          QString::fromStdString(OverviewTiles::title(tile, services_.metrics.hardware().hasBattery)));
    widget->setCursor(Qt::PointingHandCursor);
    // Opened from the keyboard too: Tab reaches it, Return or Space opens.
    widget->setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(widget, Tokens::Radius::card);
    markPressable(widget);
  }
  widget->setContextMenuPolicy(Qt::DefaultContextMenu);
  // Entered before refreshDonuts() runs below, because that method finds the new card through this
  // map.
  tiles_[tile] = widget;
  watch(widget, tile);
  if (tile == OverviewTile::unusual) {
    // The card shows itself when it has findings and takes no room without:
    // it is asked to look, never shown by force.
    services_.unusual.refresh(services_.pages, core::ReferenceClock::now());
  } else {
    // Shown once, so a card that loads its own figures starts loading.
    widget->show();
  }
  if (OverviewTiles::isDonut(tile)) refreshDonuts();
  return widget;
}

// Mouse events go to the innermost widget, so the tile and all its present descendants are mapped
// to the tile. Children added later come in through ChildAdded in eventFilter().
void OverviewView::watch(QWidget* widget, OverviewTile tile) {
  widget->installEventFilter(this);
  watched_[widget] = tile;
  // By the time destroyed is emitted the widget part is gone, so the pointer is used as a key and
  // nothing more.
  connect(widget, &QObject::destroyed, this, [this](QObject* gone) { watched_.erase(gone); });
  for (auto* child : widget->findChildren<QWidget*>()) {
    if (watched_.contains(child)) continue;
    child->installEventFilter(this);
    watched_[child] = tile;
    connect(child, &QObject::destroyed, this, [this](QObject* gone) { watched_.erase(gone); });
  }
}

std::optional<OverviewTile> OverviewView::tileHolding(QObject* watched) const {
  const auto found = watched_.find(watched);
  if (found == watched_.end()) return std::nullopt;
  return found->second;
}

void OverviewView::refreshDonuts() {
  const auto& list = services_.metrics.appList();
  if (!list) return;
  const auto scheme = desktopColorScheme();
  for (auto tile : {OverviewTile::memoryByType, OverviewTile::memoryByApp, OverviewTile::powerByApp}) {
    // A donut tile that has not been shown yet has no card; ensureTile() calls this method again
    // once it makes one.
    auto* card = static_cast<DonutCard*>(tileWidget(tile));
    if (!card) continue;
    if (tile == OverviewTile::memoryByType)
      card->setContent(DonutCards::memoryByType(list->memory, scheme));
    else if (tile == OverviewTile::memoryByApp)
      card->setContent(DonutCards::memoryByApp(list->apps, scheme));
    else
      card->setContent(DonutCards::powerByApp(list->apps, scheme));
  }
}

void OverviewView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  scroll_->setGeometry(rect());
}

// Works in two passes: it first computes a target rectangle for each shown tile, then applies them
// to the widgets, moving, showing or hiding as needed. Keeping the passes apart lets it compare
// old and new positions before anything moves.
void OverviewView::relayout(bool animated) {
  const double spacing = Tokens::Spacing::cardGap();
  const double fullWidth = content_->width();
  width_ = std::max(0.0, fullWidth - 2 * overviewPadding);
  const int left = static_cast<int>(overviewPadding);
  const int columnWidth = static_cast<int>(width_);
  double y = overviewPadding;
  const auto place = [&](QWidget* widget, int height) {
    widget->setGeometry(left, static_cast<int>(y), columnWidth, height);
    y += height + spacing;
  };
  if (!banner_->isHidden()) place(banner_, overviewHeightFor(banner_, columnWidth));
  if (!checkup_->isHidden()) place(checkup_, overviewHeightFor(checkup_, columnWidth));

  // A tile that put itself away (the out-of-the-ordinary card with nothing
  // to tell) takes no slot until it shows again.
  auto shown = shownTiles();
  // Both the page and the card can hide a widget. Tiles in pageHidden_ were put away by this
  // method and may return; a hidden tile outside that set hid itself and gets no slot.
  std::erase_if(shown, [this](OverviewTile tile) {
    const auto* widget = tileWidget(tile);
    return widget && widget->isHidden() && !pageHidden_.contains(tile);
  });
  // Kept for the drag, which accepts only these tiles as targets.
  placed_ = shown;
  // The comparison covers the order as well as the members. When neither changed, as after a mere
  // change of height, the tiles jump to their places without animation.
  const bool listChanged = shown != lastShown_;
  const bool animate = animated && listChanged && !SpringMotion::reduceMotion() && columnWidth > 0;
  std::map<OverviewTile, QRect> targets;
  for (const auto& row : OverviewLayout::rows(shown)) {
    if (row.size() == 1 && OverviewTiles::isFullWidth(row.front())) {
      auto* widget = ensureTile(row.front());
      const int height = overviewHeightFor(widget, columnWidth);
      targets[row.front()] = QRect(left, static_cast<int>(y), columnWidth, height);
      y += height + spacing;
      continue;
    }
    const int columns = overviewColumnCount(row.size(), width_, spacing);
    // The gaps between columns come off first: a width of 1000 with three columns and a gap of 16
    // leaves (1000 - 32) / 3, about 322. The lower bound of 10 keeps the cell usable before the
    // page has a real width.
    const double cellWidth = std::max(10.0, (width_ - (columns - 1) * spacing) / columns);
    for (std::size_t start = 0; start < row.size(); start += static_cast<std::size_t>(columns)) {
      int rowHeight = 0;
      for (std::size_t i = start; i < std::min(row.size(), start + columns); ++i) {
        auto* widget = ensureTile(row[i]);
        const int height = overviewHeightFor(widget, static_cast<int>(cellWidth));
        const double x = overviewPadding + static_cast<double>(i - start) * (cellWidth + spacing);
        targets[row[i]] = QRect(static_cast<int>(std::round(x)), static_cast<int>(y), static_cast<int>(cellWidth), height);
        // Tiles keep their own heights, but the next line of tiles starts below the tallest one.
        rowHeight = std::max(rowHeight, height);
      }
      y += rowHeight + spacing;
    }
  }
  for (auto& [tile, widget] : tiles_) {
    const auto target = targets.find(tile);
    if (target == targets.end()) {
      if (!widget->isHidden()) {
        // Noted only when the page does the hiding. Without this test, a card that hid itself
        // would be forced back into view by the show() below.
        pageHidden_.insert(tile);
        widget->hide();
      }
      continue;
    }
    // The final slot is recorded even if the widget is still gliding towards it, so the drag tests
    // the pointer against where tiles will be.
    drag_.frames[tile] = QRectF(target->second);
    // A tile glides only from a place where it has really been shown. A new one would otherwise
    // fly in from its default position.
    const bool wasShown = placedOnce_.contains(tile) &&
                          (widget->isVisible() || std::find(lastShown_.begin(), lastShown_.end(), tile) != lastShown_.end());
    // Positions computed before the page has a width do not count as a first placement.
    if (columnWidth > 0) placedOnce_.insert(tile);
    if (animate && wasShown && widget->geometry() != target->second) {
      auto* motion = new QPropertyAnimation(widget, "geometry", widget);
      motion->setDuration(SpringMotion::settleMilliseconds);
      motion->setEasingCurve(SpringMotion::settleCurve());
      motion->setStartValue(widget->geometry());
      motion->setEndValue(target->second);
      motion->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
      widget->setGeometry(target->second);
    }
    if (pageHidden_.erase(tile) > 0) widget->show();
  }
  lastShown_ = shown;
  // Tab walks the tiles in the order they are shown, whichever order they
  // were made in.
  QWidget* previous = nullptr;
  for (const auto tile : shown) {
    auto* widget = tileWidget(tile);
    if (!widget || widget->focusPolicy() == Qt::NoFocus) continue;
    if (previous) QWidget::setTabOrder(previous, widget);
    previous = widget;
  }
  // Edit Overview… sits below every tile: Tab reaches it after the last
  // control inside them (a tile's own buttons come after the tile).
  QWidget* last = nullptr;
  // The focus chain is a ring, so the walk starts at the content and stops when it comes back to
  // it. The last focusable widget inside, other than the button, is where Tab should go on to the
  // button.
  for (QWidget* next = content_->nextInFocusChain(); next != content_; next = next->nextInFocusChain())
    if (next != editButton_ && content_->isAncestorOf(next) && next->focusPolicy() != Qt::NoFocus) last = next;
  if (last) QWidget::setTabOrder(last, editButton_);

  const int buttonHeight = editButton_->sizeHint().height();
  const int buttonWidth = editButton_->sizeHint().width();
  editButton_->setGeometry(left + columnWidth - buttonWidth, static_cast<int>(y), buttonWidth, buttonHeight);
  y += buttonHeight;
  content_->setMinimumHeight(static_cast<int>(std::ceil(y + overviewPadding)));
  // Tiles made during this pass are stacked above older siblings, so the copy has to be raised
  // again.
  lifted_->raise();
  placeLifted();
}

// The widget is larger than the tile by the margin on each side. A tile lifted at (24, 100) and
// moved by (10, 5) belongs at (34, 105), so the widget goes to (2, 73).
void OverviewView::placeLifted() {
  if (!drag_.dragging) {
    lifted_->hide();
    return;
  }
  const auto origin = drag_.dragStart.topLeft() + drag_.translation;
  const int margin = static_cast<int>(Lifted::margin);
  lifted_->setGeometry(static_cast<int>(std::round(origin.x())) - margin, static_cast<int>(std::round(origin.y())) - margin,
                       static_cast<int>(drag_.dragStart.width()) + 2 * margin,
                       static_cast<int>(drag_.dragStart.height()) + 2 * margin);
  // While settling, the copy is drawn at normal size so that it matches the real tile when that
  // takes over.
  lifted_->setScale(drag_.settling || SpringMotion::reduceMotion() ? 1.0 : liftedScale);
  lifted_->show();
  lifted_->raise();
}

void OverviewView::dragChanged(OverviewTile tile, QPointF travel, QPointF location) {
  if (drag_.settling) return;
  // The drag itself decides whether it starts, so the state before and after changed() is compared
  // to catch the first move.
  const bool starting = !drag_.dragging;
  const bool changed = drag_.changed(tile, travel, location, layout(), placed_);
  if (starting && drag_.dragging) {
    auto* widget = tileWidget(*drag_.dragging);
    if (widget) {
      // The picture must be taken before the opacity effect is set, or it would be transparent
      // too. An effect is used instead of hide() because a hidden tile would lose its slot and the
      // mouse events of the drag.
      lifted_->setPicture(widget->grab(), drag_.dragStart.size());
      auto* clear = new QGraphicsOpacityEffect(widget);
      clear->setOpacity(0);
      widget->setGraphicsEffect(clear);
    }
  }
  if (changed) relayout(true);
  placeLifted();
}

void OverviewView::dragEnded() {
  const auto landing = drag_.ended(layout());
  // There is no landing when no drag is running or one is already settling, so a second call
  // changes nothing.
  if (!landing) return;
  placeLifted();
  if (SpringMotion::reduceMotion()) {
    drag_.translation = landing->translation;
    finishDrag(landing->layout);
    return;
  }
  settle_->stop();
  settle_->setStartValue(drag_.translation);
  settle_->setEndValue(landing->translation);
  // Each drag connects its own landing. Left connected, the handler of an earlier drag would run
  // as well and store its old order again.
  disconnect(settle_, &QVariantAnimation::finished, this, nullptr);
  connect(settle_, &QVariantAnimation::finished, this, [this, final = landing->layout] { finishDrag(final); });
  settle_->start();
}

void OverviewView::finishDrag(const OverviewLayout& landing) {
  // Copied first, because finish() resets it and the tile still has to get its visibility back
  // below.
  const auto tile = drag_.dragging;
  // The preview already shows the landing order: store it once, and the
  // grid stays as it is when the copy goes.
  drag_.finish();
  setLayout(landing);
  if (tile)
    if (auto* widget = tileWidget(*tile)) widget->setGraphicsEffect(nullptr);
  relayout(false);
}

OverviewEditor* OverviewView::editor() const { return editor_.data(); }

void OverviewView::openEditor() {
  if (editor_) {
    editor_->raise();
    return;
  }
  editor_ = new OverviewEditor([this] { return layout(); }, [this](const OverviewLayout& next) { setLayout(next); },
                               services_.metrics.hardware().hasBattery, this);
  // The dialog deletes itself when it closes, and open() returns at once, so its changes arrive
  // later through the two callbacks.
  editor_->setAttribute(Qt::WA_DeleteOnClose);
  editor_->open();
}

// The entries read the layout when they are chosen, so a change made while the menu is open is not
// overwritten by an older copy.
void OverviewView::showTileMenu(OverviewTile tile, QPoint globalAt) {
  QMenu menu(this);
  // Translator: Overview tile menu
  menu.addAction(QString::fromStdString(uiText("Move to Top")), this,
                 [this, tile] { setLayout(layout().movingToTop(tile)); });
  // Translator: Overview tile menu: hides the tile
  menu.addAction(QString::fromStdString(uiText("Hide")), this, [this, tile] { setLayout(layout().setting(tile, false)); });
  menu.addSeparator();
  menu.addAction(QString::fromStdString(uiText("Edit Overview…")), this, &OverviewView::openEditor);
  menu.exec(globalAt);
}

// Gathers several requests into one pass after the current event. Showing or hiding tiles in
// relayout() also ends up here; the extra pass finds them already in the right state, so this does
// not go on forever.
void OverviewView::relayoutSoon() {
  if (relayoutQueued_) return;
  relayoutQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        relayoutQueued_ = false;
        relayout(false);
      },
      Qt::QueuedConnection);
}

bool OverviewView::eventFilter(QObject* watched, QEvent* event) {
  // A part that shows or hides itself changes the page's arrangement.
  if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
      (watched == banner_ || watched == checkup_ ||
       std::any_of(tiles_.begin(), tiles_.end(), [watched](const auto& entry) { return entry.second == watched; })))
    relayoutSoon();
  const auto tile = tileHolding(watched);
  if (!tile) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ChildAdded:
      // ChildAdded can arrive while the child is still being constructed, so watching it waits for
      // the event loop. The QPointer covers a child that is deleted before then.
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
        QMetaObject::invokeMethod(this, [this, child = QPointer<QWidget>(child), which = *tile] {
          if (child) watch(child, which);
        }, Qt::QueuedConnection);
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      // A press with another button, or while the last drag is settling, starts neither a click
      // nor a drag.
      if (mouse->button() != Qt::LeftButton || drag_.settling) break;
      pressed_ = *tile;
      // Stored in the content's coordinates, because the press and the later moves may come from
      // different child widgets.
      pressedAt_ = content_->mapFromGlobal(mouse->globalPosition());
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!pressed_ || !(mouse->buttons() & Qt::LeftButton)) break;
      const auto at = content_->mapFromGlobal(mouse->globalPosition());
      const auto travel = at - pressedAt_;
      // Small movements still count as a click: a travel of (3, 4) has length 5. Once the drag
      // runs, the threshold no longer matters, so the tile can be brought back to its start.
      if (!drag_.dragging && std::hypot(travel.x(), travel.y()) < OverviewDrag::threshold) break;
      dragChanged(*pressed_, travel, at);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() != Qt::LeftButton) break;
      // The press is taken and cleared before the branches below, so it does not linger after a
      // release that ends a drag.
      const auto which = pressed_;
      pressed_.reset();
      if (drag_.dragging && !drag_.settling) {
        dragEnded();
        return true;
      }
      // A click needs press and release to belong to the same tile. The rectangle is tested as
      // well, because the pressed widget also receives a release that happens outside it.
      if (which && which == tile && overviewOpensPage(*tile)) {
        auto* widget = tileWidget(*tile);
        if (widget && widget->rect().contains(widget->mapFromGlobal(mouse->globalPosition().toPoint()))) {
          // Opening the page may replace this one: after the event is done.
          QMetaObject::invokeMethod(this, [this, which = *tile] { openTile(which); }, Qt::QueuedConnection);
        }
      }
      break;
    }
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      const bool opens = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
      // Only the tile's own press: a part inside it with keys of its own keeps them.
      if (!opens || watched != tileWidget(*tile) || !overviewOpensPage(*tile) || drag_.dragging) break;
      QMetaObject::invokeMethod(
          this, [this, which = *tile] { openTile(which); }, Qt::QueuedConnection);
      return true;
    }
    case QEvent::ContextMenu:
      // A menu opened in mid-drag could change the layout under the preview, so the event is
      // swallowed.
      if (drag_.dragging) return true;
      showTileMenu(*tile, static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace ombrelith::ui
