#pragma once

// The legend under a capacity bar: used, purgeable (a button that opens the
// purgeable-space sheet, disabled without one) and free, each with its
// colour dot and figure, and the note on what Used counts.

#include <QWidget>
#include <functional>

#include "Storage/StorageRecords.h"

class QLabel;

namespace ombrelith::ui {

class ClickableRow;

class CapacityLegend : public QWidget {
  Q_OBJECT

 public:
  // Without `openPurgeable` the Purgeable entry is disabled.
  explicit CapacityLegend(std::function<void()> openPurgeable, QWidget* parent = nullptr);
  void setVolume(const storage::VolumeSummary& volume);

  QString usedText() const;
  QString purgeableText() const;
  QString freeText() const;
  ClickableRow* purgeableEntry() const { return purgeable_; }

 private:
  QLabel* used_;
  QLabel* purgeableFigure_;
  QLabel* free_;
  ClickableRow* purgeable_;
};

}  // namespace ombrelith::ui
