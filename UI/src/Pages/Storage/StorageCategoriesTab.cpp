/*
 * Presents one finished scan by category: a card with a segmented bar, its legend and a footnote,
 * above a table with file counts, shares and sizes. The constructor reads the scan once and builds
 * it all; the static helpers turn byte counts into shares, texts and bar segments. Bar and table
 * divide by the same sum, so their proportions agree. Labels, dots and segments take their colours
 * at construction, while the card plate and the share cells ask for the colour scheme at each
 * paint.
 */
#include "UI/Pages/Storage/StorageCategoriesTab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Core/Foundation/EnumText.h"
#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/FlowLayout.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageChildrenList.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

namespace {

// A plain widget whose only job is to paint the card plate behind the child widgets laid out in
// it.
class CategoriesCard final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

// A dot in a category's colour.
QPixmap categoryDot(const QColor& color) {
  // The dot is 8 wide with a margin of 4 on each side, so it sits centred in the 16 by 16 picture.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawEllipse(QRectF(4, 4, 8, 8));
  return pixmap;
}

// The share column: the bar, then the percentage.
class ShareCell final : public QWidget {
 public:
  // The bar takes 56 and the text starts at 64, so the minimum of 100 leaves at least 36 for the
  // percentage.
  ShareCell(double fraction, QColor tint, QString text) : fraction_(fraction), tint_(std::move(tint)), text_(text) {
    setMinimumWidth(100);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto scheme = desktopColorScheme();
    // Centred by height: in a cell 20 high the bar runs from 8 to 12.
    StorageChildrenList::paintShareBar(painter, QRectF(0, height() / 2.0 - 2, 56, 4), fraction_, tint_, scheme,
                                       Contrast::standard);
    painter.setPen(Tokens::Colors::secondaryLabel(scheme));
    painter.drawText(QRect(64, 0, width() - 64, height()), Qt::AlignVCenter | Qt::AlignLeft, text_);
  }

 private:
  double fraction_;
  QColor tint_;
  QString text_;
};

}  // namespace

// The whole is the sum of the categories themselves, not a size taken from elsewhere in the scan,
// so the shares add up to one before rounding.
std::uint64_t StorageCategoriesTab::total(const std::vector<storage::CategoryTotal>& categories) {
  std::uint64_t sum = 0;
  for (const auto& c : categories) sum += c.bytes;
  return sum;
}

// An empty scan gives 0 instead of a division by zero.
double StorageCategoriesTab::share(std::uint64_t bytes, std::uint64_t total) {
  return total > 0 ? static_cast<double>(bytes) / static_cast<double>(total) : 0;
}

// 250 of 1000 bytes is a share of 0.25 and is passed on as 25 with no decimals. A total of 0 has
// no meaningful percentage and shows the dash.
std::string StorageCategoriesTab::shareText(std::uint64_t bytes, std::uint64_t total) {
  if (total == 0) return std::string(core::Formatters::dash);
  return core::Formatters::percent(share(bytes, total) * 100, 0);
}

std::vector<SegmentedBar::Segment> StorageCategoriesTab::barSegments(
    const std::vector<storage::CategoryTotal>& categories, std::uint64_t total) {
  std::vector<SegmentedBar::Segment> segments;
  const auto scheme = desktopColorScheme();
  // At least 1, so the division below holds even for a total of 0.
  const double whole = static_cast<double>(std::max<std::uint64_t>(total, 1));
  for (const auto& c : categories) {
    // An empty category would have no width of its own but would still push the following segments
    // along by the bar's spacing.
    if (c.bytes == 0) continue;
    segments.push_back({std::string(core::toString(c.category)), static_cast<double>(c.bytes) / whole,
                        StorageStyle::color(c.category, scheme, Contrast::standard),
                        uiText("%@: %@", storage::title(c.category), core::Formatters::bytes(c.bytes))});
  }
  return segments;
}

// Returns a reference, so the texts in StorageStyle have to outlive the call.
const std::string& StorageCategoriesTab::footnote(const storage::StorageScan& scan) {
  return scan.categoriesAreStale ? StorageStyle::staleCategoriesText() : StorageStyle::categoryRuleText();
}

StorageCategoriesTab::StorageCategoriesTab(std::shared_ptr<const storage::StorageScan> scan, QWidget* parent)
    : QWidget(parent), scan_(std::move(scan)) {
  const auto scheme = desktopColorScheme();
  const int gap = static_cast<int>(Tokens::Spacing::cardGap());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(gap);
  const auto sum = total(scan_->categories);

  auto* card = new CategoriesCard;
  auto* inside = new QVBoxLayout(card);
  const int padding = static_cast<int>(Tokens::Spacing::cardPadding());
  inside->setContentsMargins(padding, padding, padding, padding);
  inside->setSpacing(12);
  // The last segment does not fill the remainder here: the fractions already cover the whole, and
  // each segment gives up its own gap.
  auto* bar = new SegmentedBar(barSegments(scan_->categories, sum), false);
  bar->setFixedHeight(22);
  inside->addWidget(bar);
  auto* legendHost = new QWidget;
  auto* legend = new FlowLayout(16, 8, legendHost);
  for (const auto& c : scan_->categories) {
    // The same test as in barSegments keeps legend and bar in step. The table below does list
    // empty categories.
    if (c.bytes == 0) continue;
    auto* item = new QWidget;
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* mark = new QLabel;
    mark->setPixmap(categoryDot(StorageStyle::color(c.category, scheme, Contrast::standard)));
    row->addWidget(mark);
    auto* title = new QLabel(QString::fromStdString(storage::title(c.category)));
    title->setFont(Tokens::Typography::subheadline());
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
    title->setPalette(palette);
    row->addWidget(title);
    auto* size = new QLabel(QString::fromStdString(core::Formatters::bytes(c.bytes)));
    size->setFont(Tokens::Typography::subheadline());
    row->addWidget(size);
    legend->addWidget(item);
  }
  inside->addWidget(legendHost);
  note_ = new QLabel(QString::fromStdString(footnote(*scan_)));
  note_->setWordWrap(true);
  note_->setFont(Tokens::Typography::subheadline());
  note_->setToolTip(plainToolTip(footnote(*scan_)));
  QPalette notePalette = note_->palette();
  notePalette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
  note_->setPalette(notePalette);
  inside->addWidget(note_);
  column->addWidget(card);

  table_ = new QTreeWidget;
  table_->setRootIsDecorated(false);
  StorageStyle::styleTable(*table_);
  table_->setAlternatingRowColors(true);
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  // Rows stay in the order in which the scan holds its categories.
  table_->setSortingEnabled(false);
  table_->setHeaderLabels({QString::fromStdString(uiText("Category")), QString::fromStdString(uiText("Files")),
                           QString::fromStdString(uiText("Share")), QString::fromStdString(uiText("Size"))});
  table_->header()->setSectionsClickable(false);
  // Otherwise the size column would take the spare width instead of keeping its 76; columns 0 and
  // 2 share it.
  table_->header()->setStretchLastSection(false);
  table_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  table_->setColumnWidth(1, 80);
  table_->setColumnWidth(3, 76);
  for (const auto& c : scan_->categories) {
    // Passing the table adds the row at once, which setItemWidget below relies on.
    auto* item = new QTreeWidgetItem(table_);
    const auto color = StorageStyle::color(c.category, scheme, Contrast::standard);
    // The dot fills 0 to 16 and the symbol 18 to 34, which leaves a gap of 2 between them.
    QPixmap icon(36, 16);
    icon.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the pixmap is handed to the icon.
      QPainter painter(&icon);
      painter.drawPixmap(0, 0, categoryDot(color));
      Symbols::paint(painter, storage::symbol(c.category), QRectF(18, 0, 16, 16),
                     Tokens::Colors::secondaryLabel(scheme));
    }
    item->setIcon(0, QIcon(icon));
    item->setText(0, QString::fromStdString(storage::title(c.category)));
    item->setText(1, QString::fromStdString(core::Formatters::number(static_cast<double>(c.fileCount), 0)));
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setForeground(1, Tokens::Colors::secondaryLabel(scheme));
    item->setText(3, QString::fromStdString(core::Formatters::bytes(c.bytes)));
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    // The table takes ownership of the cell.
    table_->setItemWidget(item, 2,
                          new ShareCell(share(c.bytes, sum), color, QString::fromStdString(shareText(c.bytes, sum))));
  }
  // Matches the pictures made above; with a smaller icon size the view would scale dot and symbol
  // down.
  table_->setIconSize(QSize(36, 16));
  column->addWidget(table_, 1);
}

}  // namespace ombrelith::ui
