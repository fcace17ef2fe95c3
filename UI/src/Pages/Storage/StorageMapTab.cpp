/*
 * Lays out the storage map: a card with breadcrumb, sunburst and hover line beside a plate with
 * the children list and a footer for unreadable paths. The parts share one StorageModel and do not
 * call each other. Its hoveredChanged signal rewrites the hover line, and its changed signal
 * rebuilds the footer from the last scan.
 */
#include "UI/Pages/Storage/StorageMapTab.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/NotReadableFooter.h"
#include "UI/Pages/Storage/StorageBreadcrumb.h"
#include "UI/Pages/Storage/StorageChildrenList.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "UI/Pages/Storage/StorageSunburst.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui {

namespace {

// The map's card: the card plate under a column.
class MapCard final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // The color scheme is read at each paint, so nothing has to be stored or updated when it
  // changes.
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

// The list's side: a rounded plate the list and footer sit on.
class ListPlate final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { paintCardPlate(*this, desktopColorScheme()); }
};

// One line that cuts its text where it does not fit rather than widening
// the card: in the middle for a path, at the end for the hint.
class HoverLabel final : public QLabel {
 public:
  // A plain field that schedules no repaint by itself; showHover() sets it just before the new
  // text.
  Qt::TextElideMode mode = Qt::ElideRight;

 protected:
  // Replaces QLabel's own painting. The text is cut to the current width here and stays whole in
  // text(), so a wider label shows more of it without being set again.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), mode, width()));
  }
};

}  // namespace

// A segment stands either for one node or for several merged items. Small files add their name
// after the path, since the path alone would not tell them apart from a folder. Without a node the
// content has to be Merged, or std::get throws.
std::string StorageMapTab::hoverText(const storage::SunburstSegment& segment, const std::string& home) {
  if (const auto* node = segment.node()) {
    auto text = core::Formatters::displayPath(node->path, home);
    if (node->kind == storage::StorageNode::Kind::smallFiles) text += " · " + node->name;
    return text;
  }
  const auto& merged = std::get<storage::SunburstSegment::Merged>(segment.content);
  return core::Formatters::displayPath(merged.parentPath, home) + " · " + StorageStyle::smallerItemsText(merged.count);
}

StorageMapTab::StorageMapTab(StorageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  const double gap = Tokens::Spacing::cardGap();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(static_cast<int>(gap));

  auto* card = new MapCard;
  card->setMinimumWidth(220);
  auto* left = new QVBoxLayout(card);
  const int padding = static_cast<int>(Tokens::Spacing::cardPadding());
  left->setContentsMargins(padding, padding, padding, padding);
  left->setSpacing(12);
  left->addWidget(new StorageBreadcrumb(model_));
  sunburst_ = new StorageSunburst(model_);
  left->addWidget(sunburst_, 1);
  auto* hover = new QHBoxLayout;
  hover->setSpacing(8);
  hoverName_ = new HoverLabel;
  hoverName_->setTextFormat(Qt::PlainText);
  hoverName_->setFont(Tokens::Typography::subheadline());
  hoverName_->setMinimumWidth(40);
  hoverName_->setFixedHeight(16);
  // The ignored width keeps a long path from widening the card through its size hint, while the
  // minimum of 40 keeps some of it visible. The label takes what the size text beside it leaves.
  hoverName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  hoverSize_ = new QLabel;
  hoverSize_->setFont(Tokens::Typography::subheadlineMonospaced());
  hover->addWidget(hoverName_, 1);
  hover->addWidget(hoverSize_);
  left->addLayout(hover);
  // The stretches 3 and 2 share the width once both minimums are met: of 1000 pixels, the card
  // gets 600 and the list 400.
  row->addWidget(card, 3);

  auto* plate = new ListPlate;
  plate->setMinimumWidth(240);
  right_ = new QVBoxLayout(plate);
  right_->setContentsMargins(1, 6, 1, 1);
  right_->setSpacing(0);
  list_ = new StorageChildrenList(model_);
  right_->addWidget(list_, 1);
  row->addWidget(plate, 2);

  connect(&model_, &StorageModel::hoveredChanged, this, &StorageMapTab::showHover);
  connect(&model_, &StorageModel::changed, this, &StorageMapTab::showFooter);
  // The signals report only later changes, so both parts are filled once by hand. showFooter()
  // appends to right_, so the list has to be in that layout already.
  showHover();
  showFooter();
}

QString StorageMapTab::hoverLine() const { return hoverName_->text(); }

void StorageMapTab::showHover() {
  const auto scheme = desktopColorScheme();
  QPalette palette = hoverName_->palette();
  const auto& hovered = model_.hovered();
  QString text;
  if (hovered) {
    // Without a scanner the home is an empty string, and hoverText() still gets a valid argument.
    const auto home = model_.scanner() ? model_.scanner()->home().string() : std::string();
    text = QString::fromStdString(hoverText(*hovered, home));
    hoverName_->setFont(Tokens::Typography::subheadlineMonospaced());
    palette.setColor(QPalette::WindowText, Tokens::Colors::label(scheme));
    hoverSize_->setText(QString::fromStdString(core::Formatters::bytes(hovered->size())));
  } else {
    text = QString::fromStdString(uiText("Click a folder to zoom in, the center to zoom out."));
    hoverName_->setFont(Tokens::Typography::subheadline());
    palette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
    hoverSize_->clear();
  }
  hoverName_->setPalette(palette);
  // The cast holds because the constructor assigns a HoverLabel to hoverName_. Cutting a path in
  // the middle keeps both its start and the item's name at its end.
  static_cast<HoverLabel*>(hoverName_)->mode = hovered ? Qt::ElideMiddle : Qt::ElideRight;
  hoverName_->setText(text);
}

void StorageMapTab::showFooter() {
  const auto& scan = model_.lastScan();
  const std::vector<std::string> paths = scan ? scan->unreadable : std::vector<std::string>{};
  // The old widgets go when the event loop next gets to them, and the pointers are cleared at once
  // so that a second call does not touch them again.
  if (footer_) {
    footer_->deleteLater();
    footer_ = nullptr;
  }
  if (divider_) {
    divider_->deleteLater();
    divider_ = nullptr;
  }
  if (paths.empty()) return;
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  divider_ = line;
  right_->addWidget(line);
  // Paths that are not empty can only come from a scan, so scan is not null here.
  footer_ = new NotReadableFooter(paths, scan->home);
  right_->addWidget(footer_);
}

}  // namespace ombrelith::ui
