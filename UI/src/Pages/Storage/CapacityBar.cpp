#include "UI/Pages/Storage/CapacityBar.h"

#include <QAccessible>
#include <QVBoxLayout>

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
  const auto contrast = Contrast::standard;
  const auto shares = StorageVolumeText::fractions(volume);
  bar_->setSegments({{"used", shares.used, StorageVolumeText::usedColor(scheme, contrast), std::nullopt},
                     {"purgeable", shares.purgeable, StorageVolumeText::purgeableColor(scheme, contrast), std::nullopt},
                     {"free", shares.free, StorageVolumeText::freeColor(scheme, contrast), std::nullopt}});
  // One element for assistive technology: the three figures in a sentence.
  const auto description = QString::fromStdString(StorageVolumeText::barDescription(volume));
  setAccessibleName(description);
  bar_->setAccessibleName(description);
}

}  // namespace ombrelith::ui
