/*
 * Shows the checkup's findings as one clickable line, and stacks that line above two more rows for
 * the tray popup: what keeps the computer awake, and accessory batteries. Findings and sleep
 * blockers are loaded on request and arrive in callbacks that first check the widget still exists,
 * while battery levels are read from the live snapshot whenever it changes. New data tears a row's
 * content down and builds it again, and a row with nothing to tell hides itself. The functions in
 * CheckupNotices choose and phrase what the rows show, without touching any widget.
 */
#include "UI/Shared/Checkup/CheckupLine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Devices/SleepBlockers.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Rules/Checkup.h"
#include "Foundation/CardParts.h"
#include "Foundation/EmptyHiding.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Checkup/CheckupGathering.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Navigation/AppNavigation.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

// Anything that isn't marked attention counts as worth knowing. Five items with two marked give
// "Worth doing soon: 2. Worth knowing: 3."; with none marked, the first wording is used and
// carries the full count.
std::string checkupSummary(const std::vector<core::CheckupItem>& items) {
  std::int64_t attention = 0;
  for (const auto& item : items)
    if (item.severity == core::CheckupItem::Severity::attention) ++attention;
  const auto total = static_cast<std::int64_t>(items.size());
  if (attention == 0) return uiText("Nothing urgent. Worth knowing: %lld.", total);
  return uiText("Worth doing soon: %lld. Worth knowing: %lld.", attention, total - attention);
}

namespace CheckupNotices {

// Takes the first three titles in the order given, one per line. The newline goes before every
// title but the first, so there is none at the end, and an empty list gives an empty string.
std::string tooltip(const std::vector<core::CheckupItem>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < 3; ++i) {
    if (i > 0) out += '\n';
    out += items[i].title;
  }
  return out;
}

// Keeps a blocker if it holds the whole system awake and doesn't belong to a system app; both
// conditions must be met. The list is taken by value, so the caller's copy isn't filtered.
std::vector<core::SleepBlocker> shownBlockers(std::vector<core::SleepBlocker> blockers) {
  std::erase_if(blockers, [](const core::SleepBlocker& b) {
    return b.keeps != core::SleepBlocker::Keeps::system || b.app.kind == core::AppIdentity::Kind::system;
  });
  return blockers;
}

// An app can hold several blockers but is named once, at the place where it first appears.
// Blockers from A, B and A again give the names A and B.
std::string blockersSentence(const std::vector<core::SleepBlocker>& blockers) {
  std::vector<std::string> names;
  for (const auto& blocker : blockers)
    if (std::find(names.begin(), names.end(), blocker.app.name) == names.end()) names.push_back(blocker.app.name);
  return uiText("Keeping your computer awake: %@", core::Formatters::andList(names));
}

// The lowest batteries come first, so cutting the list drops the fullest ones. The stable sort
// keeps devices at the same percentage in their reported order, which stops them from swapping
// places between snapshots that report them alike.
std::vector<core::PeripheralBattery> shownAccessoryList(const std::vector<core::PeripheralBattery>& all) {
  auto sorted = all;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.percent < b.percent; });
  if (sorted.size() > shownAccessories) sorted.resize(shownAccessories);
  return sorted;
}

}  // namespace CheckupNotices

namespace {

QLabel* noticeChevron(QWidget* parent) {
  auto* label = new QLabel(parent);
  // 20 device pixels at a ratio of 2 make a 10 by 10 symbol in logical units, which is the
  // rectangle painted below.
  QPixmap pixmap(20, 20);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  Symbols::paint(painter, "chevron.right", QRectF(0, 0, 10, 10), Tokens::Colors::secondaryLabel(desktopColorScheme()));
  // Painting has to end before the label is given the pixmap.
  painter.end();
  label->setPixmap(pixmap);
  return label;
}

}  // namespace

// ---- the checkup line -----------------------------------------------------------

CheckupLine::CheckupLine(CheckupPageServices services, std::function<void()> open, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), open_(std::move(open)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  row_ = new QHBoxLayout(content);
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(8);
  auto* clickable = new ClickableRow(content, true, [this] {
    // Calling an empty std::function would throw, so a line made without an action ignores clicks.
    if (open_) open_();
  });
  outer->addWidget(clickable);
  // Hidden while empty, the line still reloads where it would show.
  connect(&services_.page, &PageServices::historyGenerationChanged, this, [this] {
    if (shownOrEmptyInPlace(*this)) reload();
  });
  // Hidden, so taking no space, until a load finds something; the first
  // load starts with the line.
  hide();
  reload();
}

// Showing the line starts no load by itself. An owner that wants fresh findings on each show calls
// reload, as MenuBarNotices does.
void CheckupLine::showEvent(QShowEvent* event) { QWidget::showEvent(event); }

// Each load takes the next number, and its answer is used only while that number is still the
// latest. If loads 4 and 5 overlap, the answer to 4 is dropped even when it arrives last.
void CheckupLine::reload() {
  const auto load = ++load_;
  // The callback can outlive the widget; the guarded pointer turns null then, and the answer is
  // dropped before any member is read.
  QPointer<CheckupLine> self(this);
  CheckupGathering::gather(services_, [self, load](core::CheckupInputs inputs) {
    if (!self || load != self->load_) return;
    self->showItems(core::Checkup::items(inputs, core::LocalCalendar::current()));
  });
}

QString CheckupLine::sentence() const { return sentence_ ? sentence_->text() : QString(); }

// Replaces whatever the line shows, both for a finished load and for items handed in directly.
void CheckupLine::showItems(std::vector<core::CheckupItem> items) {
  ++load_;  // a load still in flight would only bring older news
  items_ = std::move(items);
  // takeAt gives up the layout item but not its widget, so both have to be released. The spacing
  // between sentence and chevron is an item without a widget, hence the check.
  while (auto* item = row_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // The old label is already due for deletion, and sentence() must not read it when the list is
  // empty and no new one is made.
  sentence_ = nullptr;
  // With nothing found the line takes no space at all.
  setVisible(!items_.empty());
  if (items_.empty()) return;
  const auto scheme = desktopColorScheme();
  // A single finding that needs attention is enough to turn the symbol into the orange warning.
  const bool attention = std::any_of(items_.begin(), items_.end(), [](const core::CheckupItem& i) {
    return i.severity == core::CheckupItem::Severity::attention;
  });
  row_->addWidget(
      new RowSymbol(attention ? "exclamationmark.circle.fill" : "checkmark.seal",
                    attention ? Tokens::Colors::system(SystemColor::orange, scheme) : Tokens::Colors::accent(scheme)));
  sentence_ = new CardElidedLabel(checkupSummary(items_), Tokens::Typography::subheadline(), false, Qt::ElideRight);
  sentence_->setToolTip({});  // the line's own tooltip lists the findings
  // The stretch gives the sentence all spare width, keeping the chevron at the far end and eliding
  // the text only when space runs out.
  row_->addWidget(sentence_, 1);
  row_->addSpacing(8);
  row_->addWidget(noticeChevron(this));
  setToolTip(plainToolTip(CheckupNotices::tooltip(items_)));
}

// ---- the tray popup's notices -----------------------------------------------------

MenuBarNotices::MenuBarNotices(CheckupPageServices services, std::function<void()> openCheckup, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  // The parameter was moved into the member above, so the line has to be built from services_.
  line_ = new CheckupLine(services_, std::move(openCheckup), this);
  column_->addWidget(line_);
  blockersRow_ = new QWidget(this);
  column_->addWidget(blockersRow_);
  accessoriesRow_ = new QWidget(this);
  column_->addWidget(accessoriesRow_);
  blockersRow_->hide();
  accessoriesRow_->hide();
  connect(&services_.page.metrics(), &LiveMetrics::snapshotChanged, this, &MenuBarNotices::rebuildAccessories);
  // A snapshot may already be there; without this call the row would wait for the next change.
  rebuildAccessories();
}

void MenuBarNotices::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Both load anew each time the notices come on screen.
  if (!firstShow_) line_->reload();
  // The line started its first load in its own constructor, so only later shows ask for another.
  firstShow_ = false;
  auto source = services_.page.sources().sleepBlockers;
  if (!source) return;
  QPointer<MenuBarNotices> self(this);
  // The blockers are read through the runner, and the answer is posted to this widget's event
  // queue because widgets may only be touched in their own thread. The pointer is tested again on
  // arrival, since the popup can be destroyed while the call waits there.
  services_.page.runner()([self, source] {
    auto blockers = source->blockers();
    if (!self) return;
    QMetaObject::invokeMethod(
        self.data(),
        [self, blockers = std::move(blockers)]() mutable {
          if (self) self->showBlockers(std::move(blockers));
        },
        Qt::QueuedConnection);
  });
}

void MenuBarNotices::showBlockers(std::vector<core::SleepBlocker> blockers) {
  blockers_ = CheckupNotices::shownBlockers(std::move(blockers));
  rebuildBlockers();
}

// isHidden tells whether the row itself was hidden, whereas isVisible would also be false whenever
// the popup around it is closed.
bool MenuBarNotices::showsBlockers() const { return !blockersRow_->isHidden(); }
bool MenuBarNotices::showsAccessories() const { return !accessoriesRow_->isHidden(); }

void MenuBarNotices::rebuildBlockers() {
  // A widget accepts a new layout only once the old one is gone. Deleting a layout leaves its
  // widgets alive, so the children are removed separately below. On the first build there is no
  // layout, and deleting null does nothing.
  delete blockersRow_->layout();
  for (auto* child : blockersRow_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->deleteLater();
  if (blockers_.empty()) {
    blockersRow_->hide();
    return;
  }
  const auto scheme = desktopColorScheme();
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new RowSymbol("moon.zzz", Tokens::Colors::system(SystemColor::indigo, scheme)));
  auto* sentence = new CardElidedLabel(CheckupNotices::blockersSentence(blockers_), Tokens::Typography::subheadline(),
                                       false, Qt::ElideRight);
  sentence->setToolTip({});  // the row's tooltip names each reason
  row->addWidget(sentence, 1);
  row->addWidget(noticeChevron(content));
  // One line per blocker, not per app: an app with two reasons appears twice here, though the
  // sentence names it once.
  std::string tip;
  for (const auto& blocker : blockers_) {
    if (!tip.empty()) tip += '\n';
    tip += blocker.app.name + ": " + blocker.reason;
  }
  auto* clickable =
      new ClickableRow(content, true, [this] { services_.page.navigation().showHistory(HistorySection::sleep); });
  clickable->setToolTip(plainToolTip(tip));
  auto* layout = new QVBoxLayout(blockersRow_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(clickable);
  blockersRow_->show();
}

// Runs on every snapshot change. A missing snapshot, missing sensors and an empty device list all
// leave the list empty and hide the row.
void MenuBarNotices::rebuildAccessories() {
  const auto& snapshot = services_.page.metrics().snapshot();
  std::vector<core::PeripheralBattery> all;
  if (snapshot && snapshot->system.sensors) all = snapshot->system.sensors->peripherals;
  delete accessoriesRow_->layout();
  for (auto* child : accessoriesRow_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    child->deleteLater();
  if (all.empty()) {
    accessoriesRow_->hide();
    return;
  }
  const auto scheme = desktopColorScheme();
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  for (const auto& accessory : CheckupNotices::shownAccessoryList(all)) {
    auto* chip = new QWidget(content);
    auto* line = new QHBoxLayout(chip);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    // The limit is inclusive: 20 percent is orange, 21 is still in the secondary color.
    const auto tint = accessory.percent <= 20 ? Tokens::Colors::system(SystemColor::orange, scheme)
                                              : Tokens::Colors::secondaryLabel(scheme);
    line->addWidget(new RowSymbol(std::string(accessorySymbol(accessory.kind)), tint, chip));
    const auto level = core::Formatters::percent(accessory.percent, 0);
    line->addWidget(cardLabel(level, cardDigitsFont(Tokens::Typography::subheadline()), false, chip));
    chip->setToolTip(plainToolTip(accessory.name));
    // The chip shows just a symbol and a number, so a screen reader needs the device's name along
    // with the level.
    chip->setAccessibleName(QString::fromStdString(accessory.name + ", " + level));
    row->addWidget(chip);
  }
  // Two devices beyond the limit give "+2". The tooltip lists every device, including those with a
  // chip, in reported order rather than by level.
  if (all.size() > CheckupNotices::shownAccessories) {
    auto* more = cardLabel("+" + std::to_string(all.size() - CheckupNotices::shownAccessories),
                           Tokens::Typography::subheadline(), true, content);
    std::string tip;
    for (const auto& accessory : all) {
      if (!tip.empty()) tip += '\n';
      tip += accessory.name + ": " + core::Formatters::percent(accessory.percent, 0);
    }
    more->setToolTip(plainToolTip(tip));
    more->setObjectName(QStringLiteral("moreAccessories"));
    row->addWidget(more);
  }
  row->addStretch();
  row->addWidget(noticeChevron(content));
  auto* clickable =
      new ClickableRow(content, true, [this] { services_.page.navigation().showHistory(HistorySection::accessories); });
  auto* layout = new QVBoxLayout(accessoriesRow_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(clickable);
  accessoriesRow_->show();
}

}  // namespace ombrelith::ui
