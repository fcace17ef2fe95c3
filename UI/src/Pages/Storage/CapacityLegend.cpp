/*
 * Shows a volume's figures as a row of entries, each a dot, a label and a figure, with a note on
 * snapshots that sits at the row's end or, when the width runs out, on a line below. The
 * constructor builds the entries once and hides the optional ones; setVolume fills in the figures
 * and shows or hides those. entries_ holds just the entries on show, and arrange measures them to
 * place the note. It runs on a resize and when an entry or the note appears or goes.
 */
#include "UI/Pages/Storage/CapacityLegend.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Storage/SymbolMark.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/ClickableRow.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Pages/Storage/StorageVolumeCard.h"

namespace ombrelith::ui {

namespace {

// The 8-point dot in a role's colour.
class CapacityLegendDot : public QWidget {
 public:
  CapacityLegendDot(QColor color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
    // the text beside it says what it shows.
    markDecorative(this);
    setFixedSize(8, 8);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawEllipse(QRectF(rect()));
  }

 private:
  QColor color_;
};

// One entry: the dot, the label in the secondary colour and the figure.
QLabel* addLegendEntry(QHBoxLayout& row, QWidget* owner, const QColor& color, const std::string& label) {
  auto* entry = new QHBoxLayout;
  entry->setSpacing(4);
  entry->addWidget(new CapacityLegendDot(color, owner), 0, Qt::AlignVCenter);
  entry->addWidget(cardLabel(label, Tokens::Typography::subheadline(), true, owner));
  auto* figure = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), false, owner);
  entry->addWidget(figure);
  row.addLayout(entry);
  return figure;
}

}  // namespace

CapacityLegend::CapacityLegend(std::function<void()> openPurgeable, QWidget* parent) : QWidget(parent) {
  const auto scheme = desktopColorScheme();
  const auto contrast = AccessibilitySettings::shared().contrast();
  setPalette(Tokens::Colors::palette(scheme));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->setSpacing(24);
  row_ = row;
  column->addLayout(row);
  below_ = new QHBoxLayout;
  below_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(below_);
  // The legend takes the width its card gives it and arranges itself in it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* usedBox = new QWidget(this);
  auto* usedRow = new QHBoxLayout(usedBox);
  usedRow->setContentsMargins(0, 0, 0, 0);
  used_ = addLegendEntry(*usedRow, usedBox, StorageVolumeText::usedColor(scheme, contrast), uiText("Used"));
  usedBox_ = usedBox;
  row->addWidget(usedBox);
  entries_ = {usedBox};

  // The purgeable entry acts as a button without looking like one; without
  // an action it is inert but keeps its colour and figure. It shows only
  // for a volume that reports such space, which the file systems here
  // never do.
  auto* purgeableBox = new QWidget;
  auto* purgeableRow = new QHBoxLayout(purgeableBox);
  purgeableRow->setContentsMargins(0, 0, 0, 0);
  purgeableFigure_ = addLegendEntry(*purgeableRow, purgeableBox, StorageVolumeText::purgeableColor(scheme, contrast),
                                    uiText("Purgeable"));
  purgeable_ = new ClickableRow(purgeableBox, true, std::move(openPurgeable), this);
  purgeable_->setScheme(scheme);
  purgeable_->setToolTip(QString::fromStdString(
      uiText("Space the file system gives back on its own when it needs it. Click for details.")));
  // Hidden explicitly, as Qt would otherwise show it together with its parent.
  purgeable_->hide();
  row->addWidget(purgeable_);

  auto* freeBox = new QWidget(this);
  auto* freeRow = new QHBoxLayout(freeBox);
  freeRow->setContentsMargins(0, 0, 0, 0);
  free_ = addLegendEntry(*freeRow, freeBox, StorageVolumeText::freeColor(scheme, contrast), uiText("Free"));
  row->addWidget(freeBox);
  entries_.push_back(freeBox);

  reservedBox_ = new QWidget(this);
  auto* reservedRow = new QHBoxLayout(reservedBox_);
  reservedRow->setContentsMargins(0, 0, 0, 0);
  reserved_ = addLegendEntry(*reservedRow, reservedBox_, StorageVolumeText::reservedColor(scheme, contrast),
                             uiText("Reserved"));
  reservedBox_->setToolTip(
      QString::fromStdString(uiText("Free space the file system keeps back for the system. Only administrators' "
                                    "programs can write there, so it is neither used nor available to yours.")));
  reservedBox_->hide();
  row->addWidget(reservedBox_);
  // The stretch pushes the note, added after it, to the far end of the row.
  row->addStretch();

  auto* note = new QWidget(this);
  note_ = note;
  auto* noteRow = new QHBoxLayout(note);
  noteRow->setContentsMargins(0, 0, 0, 0);
  noteRow->setSpacing(4);
  // In the tertiary colour: the secondary one faded towards the card.
  const auto tertiary =
      Tokens::Colors::mix(Tokens::Colors::secondaryLabel(scheme), Tokens::Colors::cardBackground(scheme), 0.35);
  // Two pixels less than the text's height: a font 16 high gives a symbol of 14.
  const int side = QFontMetrics(Tokens::Typography::subheadline()).height() - 2;
  noteRow->addWidget(new SymbolMark("info.circle", side, tertiary, note), 0, Qt::AlignVCenter);
  auto* noteText = cardLabel(uiText("Snapshots are counted in Used"), Tokens::Typography::subheadline(), true, note);
  auto faint = noteText->palette();
  faint.setColor(QPalette::WindowText, tertiary);
  noteText->setPalette(faint);
  noteRow->addWidget(noteText);
  note->hide();
  row->addWidget(note);
}

// Decides whether the note fits beside the entries. Each entry brings one gap, the last one being
// the gap before the note: with entries 80 and 60 wide and a note of 200, needed is 2 * 24 + 80 +
// 60 + 200 = 388. A note in the row leaves it at 387, and one below comes back only at 404.
void CapacityLegend::arrange() {
  int needed = row_->spacing() * static_cast<int>(entries_.size());
  for (auto* entry : entries_) needed += entry->sizeHint().width();
  needed += note_->sizeHint().width();
  // Beside the entries again only with room to spare, so a scroll bar that
  // comes and goes with the height cannot make the note hop back and forth.
  const bool wasBeside = row_->indexOf(note_) >= 0;
  const bool beside = width() >= needed + (wasBeside ? 0 : 16);
  if (beside == wasBeside) return;
  if (beside) {
    below_->removeWidget(note_);
    // Added last, the note lands after the row's stretch again, where the constructor put it.
    row_->addWidget(note_);
  } else {
    row_->removeWidget(note_);
    below_->addWidget(note_);
    // Keeps the note at the start of its line instead of spreading it over the width.
    below_->addStretch();
  }
  if (!beside) return;
  // The stretch left below goes with the note's move back.
  while (auto* item = below_->takeAt(0)) delete item;
}

// Asks the layout itself, as arrange does, so there is no separate flag to keep in step. A hidden
// note keeps its place and still counts.
bool CapacityLegend::noteBesideEntries() const { return row_->indexOf(note_) >= 0; }

void CapacityLegend::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

// The figures go in first, because arrange measures the entries with their texts.
void CapacityLegend::setVolume(const storage::VolumeSummary& volume) {
  used_->setText(QString::fromStdString(core::Formatters::bytes(volume.used())));
  purgeableFigure_->setText(QString::fromStdString(core::Formatters::bytes(volume.purgeable())));
  free_->setText(QString::fromStdString(core::Formatters::bytes(volume.free())));
  reserved_->setText(QString::fromStdString(core::Formatters::bytes(volume.reserved)));
  const bool showsPurgeable = volume.purgeable() > 0;
  // isHidden is the entry's own flag, while isVisible would also be false whenever the legend
  // itself is off screen. Equality means the entry is in the wrong state: with purgeable space and
  // the entry hidden, true == true shows it; the next such volume gives true == false and changes
  // nothing, so entries_ gets no duplicate.
  if (showsPurgeable == purgeable_->isHidden()) {
    purgeable_->setVisible(showsPurgeable);
    // Second place, after Used, which is never removed, so begin() + 1 is always valid.
    if (showsPurgeable)
      entries_.insert(entries_.begin() + 1, purgeable_);
    else
      std::erase(entries_, purgeable_);
    arrange();
  }
  const auto note = volume.usedSpaceNote();
  // Without a note, the empty string takes away the tooltip an earlier volume left.
  usedBox_->setToolTip(note ? QString::fromStdString(*note) : QString());
  note_->setToolTip(usedBox_->toolTip());
  if (note.has_value() == note_->isHidden()) {
    note_->setVisible(note.has_value());
    arrange();
  }
  const bool showsReserve = StorageVolumeText::showsReserve(volume);
  // The same test as for purgeable. The entry goes at the end of the list, as it does in the row;
  // the order makes no difference to the sum in arrange.
  if (showsReserve == reservedBox_->isHidden()) {
    reservedBox_->setVisible(showsReserve);
    if (showsReserve)
      entries_.push_back(reservedBox_);
    else
      std::erase(entries_, reservedBox_);
    arrange();
  }
}

QString CapacityLegend::usedText() const { return used_->text(); }
QString CapacityLegend::purgeableText() const { return purgeableFigure_->text(); }
QString CapacityLegend::freeText() const { return free_->text(); }
QString CapacityLegend::reservedText() const { return reserved_->text(); }

}  // namespace ombrelith::ui
