#pragma once

// The two cards every metric tab opens with: the headline card (title and
// status, the big figure with its caption, the live sparkline) and the grid
// of secondary figures, with its live wrapper that follows the latest
// snapshot and adds today's totals on the disk and network tabs.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Records/Stores.h"
#include "UI/Foundation/MetricFigures.h"
#include "UI/Shared/Live/FigureCards.h"

class QBoxLayout;
class QGridLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace ombrelith::ui {

class CardHeader;
class FigureText;
class LiveMetrics;
class SparklineView;

class HeadlineCardView : public QWidget {
  Q_OBJECT

 public:
  HeadlineCardView(MetricTab tab, LiveMetrics& metrics, bool compact, QWidget* parent = nullptr);

  // What the card shows now.
  const HeadlineCardContent& content() const { return content_; }
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitFigure();

  MetricTab tab_;
  LiveMetrics& metrics_;
  bool compact_;
  HeadlineCardContent content_;
  bool hasContent_ = false;
  QVBoxLayout* column_;
  CardHeader* header_ = nullptr;
  FigureText* figure_;
  QLabel* caption_;
  SparklineView* sparkline_;
};

class SecondaryFiguresCardView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int gridColumnSpacing = 24;

  explicit SecondaryFiguresCardView(QWidget* parent = nullptr);

  void setFigures(std::vector<Figure> figures, int columns);
  const std::vector<Figure>& figures() const { return figures_; }
  // The width at which `figures` fit in `columns` equal columns with no
  // label or value cut, measured in the card's fonts.
  static double neededWidth(const std::vector<Figure>& figures, int columns);
  int columns() const { return columns_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // A figure's place in the grid: its label over its value.
  struct Cell {
    QWidget* box = nullptr;
    QLabel* label = nullptr;
    QLabel* value = nullptr;
  };
  void placeCells();

  std::vector<Figure> figures_;
  int columns_ = 0;
  bool built_ = false;
  std::vector<Cell> cells_;
  QGridLayout* grid_;
};

class AccessoriesCard;

// The grid of a tab's figures, and on the battery tab the accessory
// batteries beside it or under it as the width allows.
class LiveSecondaryFiguresView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int todaySeconds = 60;
  using Runner = std::function<void(std::function<void()>)>;

  LiveSecondaryFiguresView(MetricTab tab, LiveMetrics& metrics, std::shared_ptr<core::HistoryStore> history,
                           Runner runner, QWidget* parent = nullptr);

  const std::vector<Figure>& today() const { return today_; }
  const SecondaryFiguresCardView& grid() const { return *grid_; }
  // The battery tab's accessories card (none on other tabs), shown while
  // the latest snapshot lists an accessory battery.
  const AccessoriesCard* accessories() const { return accessories_; }
  // Starts a pass of today's totals now (the view does so every minute).
  void reloadToday();
  // Another history store (a new pipeline, the demonstration): today's
  // totals are cleared and read afresh from it.
  void setHistory(std::shared_ptr<core::HistoryStore> history);
  void refresh();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  MetricTab tab_;
  LiveMetrics& metrics_;
  std::shared_ptr<core::HistoryStore> history_;
  Runner runner_;
  double width_ = 0;
  std::vector<Figure> today_;
  std::uint64_t pass_ = 0;
  SecondaryFiguresCardView* grid_;
  AccessoriesCard* accessories_ = nullptr;
  QBoxLayout* row_;
  QTimer* timer_;
};

}  // namespace ombrelith::ui
