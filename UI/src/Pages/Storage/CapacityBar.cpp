/*
 * Shows one volume's space as a bar of fixed height, split into coloured segments by a child
 * SegmentedBar. The bar starts without segments; each setVolume call rebuilds them in the order
 * used, reserved, purgeable, free, and reads the colour scheme and contrast afresh.
 */
#include "UI/Pages/Storage/CapacityBar.h"

#include <QAccessible>
#include <QVBoxLayout>

#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Pages/Storage/SegmentedBar.h"
#include "UI/Pages/Storage/StorageVolumeCard.h"

namespace ombrelith::ui {

CapacityBar::CapacityBar(QWidget* parent) : QWidget(parent), bar_(new SegmentedBar({}, true, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar_);
  bar_->setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CapacityBar::setVolume(const storage::VolumeSummary& volume) {
  const auto scheme = desktopColorScheme();
  const auto contrast = AccessibilitySettings::shared().contrast();
  const auto shares = StorageVolumeText::fractions(volume);
  std::vector<SegmentedBar::Segment> segments{
      {"used", shares.used, StorageVolumeText::usedColor(scheme, contrast), std::nullopt}};
  // Beside Used: kept back, like it, from what programs can write.
  if (shares.reserved > 0)
    segments.push_back({"reserved", shares.reserved, StorageVolumeText::reservedColor(scheme, contrast), std::nullopt});
  // Purgeable and free are added even when their share is 0, unlike reserved: a volume without a
  // reserve gives three segments, one with a reserve four.
  segments.push_back(
      {"purgeable", shares.purgeable, StorageVolumeText::purgeableColor(scheme, contrast), std::nullopt});
  segments.push_back({"free", shares.free, StorageVolumeText::freeColor(scheme, contrast), std::nullopt});
  bar_->setSegments(std::move(segments));
  // One element for assistive technology: the three figures in a sentence.
  const auto description = QString::fromStdString(StorageVolumeText::barDescription(volume));
  setAccessibleName(description);
  // The child carries the same sentence, so either widget gives the full description.
  bar_->setAccessibleName(description);
}

}  // namespace ombrelith::ui
