#pragma once

// A volume's capacity as one bar, 14 points high: used, purgeable and free
// in their role colours, the free part filling what is left.

#include <QWidget>

#include "Storage/StorageRecords.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class SegmentedBar;

class CapacityBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int height = 14;

  explicit CapacityBar(QWidget* parent = nullptr);
  void setVolume(const storage::VolumeSummary& volume);
  SegmentedBar& bar() const { return *bar_; }

 private:
  SegmentedBar* bar_;
};

}  // namespace ombrelith::ui
