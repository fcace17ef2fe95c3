#pragma once

// The window-wide choices the pages share: the history range of the metric
// pages and History (24 hours at first), and the app search of the metric
// pages. They live as long as the window.

#include <QObject>
#include <string>

#include "Core/Records/Metric.h"

namespace ombrelith::ui {

class MainWindowState : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  core::HistoryRange range() const { return range_; }
  void setRange(core::HistoryRange range);
  const std::string& search() const { return search_; }
  void setSearch(std::string search);

 signals:
  void rangeChanged();
  void searchChanged();

 private:
  core::HistoryRange range_ = core::HistoryRange::h24;
  std::string search_;
};

}  // namespace ombrelith::ui
