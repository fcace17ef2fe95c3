#pragma once

// The legend under a capacity bar: used, purgeable where the volume reports
// any (a button that opens the purgeable-space sheet, disabled without one),
// free and, where the file system keeps much of its free space back for
// root, that reserve, each with its colour dot and figure, and, on a file
// system that keeps snapshots inside the volume, the note on what Used
// counts.

#include <QWidget>
#include <functional>
#include <vector>

#include "Storage/StorageRecords.h"

class QHBoxLayout;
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
  QString reservedText() const;
  QWidget* reservedEntry() const { return reservedBox_; }
  ClickableRow* purgeableEntry() const { return purgeable_; }
  // Whether the note stands at the end of the entries' line (a wide legend)
  // or on a line of its own under them.
  bool noteBesideEntries() const;
  QWidget* note() const { return note_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange();

  QHBoxLayout* row_;
  QHBoxLayout* below_;
  std::vector<QWidget*> entries_;
  QWidget* note_;
  QWidget* usedBox_;
  QLabel* used_;
  QLabel* purgeableFigure_;
  QLabel* free_;
  QWidget* reservedBox_;
  QLabel* reserved_;
  ClickableRow* purgeable_;
};

}  // namespace ombrelith::ui
