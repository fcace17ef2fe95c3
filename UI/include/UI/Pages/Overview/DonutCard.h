#pragma once

// The Overview's breakdown cards: a donut with a figure in its hole and a
// legend of rows beside it. Memory by type, memory by app and power by app
// each build their entries and texts from the live app list and hand them
// to the one shared card view.

#include <QColor>
#include <QWidget>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "UI/Foundation/Tokens.h"

namespace ombrelith::core {
struct AppAggregate;
struct MemoryStats;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class CardHeader;

struct DonutEntry {
  std::string name;
  double value = 0;           // bytes or milliwatts
  bool isRemainder = false;   // "Other" or free memory: always grey
  std::optional<std::string> help;

  // A NUL and "other" for the remainder, so it never meets an app's name.
  std::string id() const;
  friend bool operator==(const DonutEntry&, const DonutEntry&) = default;

  // Positive finite values only, largest first (then by name); past
  // limit + 1 entries the rest fold into one "Other".
  static std::vector<DonutEntry> topRows(std::vector<DonutEntry> entries, std::size_t limit);
};

// Where an entry's colour comes from: the palette slot (index modulo the
// palette's size) or none for grey (a remainder, an entry not in the list,
// an empty palette).
std::optional<std::size_t> donutColorSlot(const std::vector<DonutEntry>& entries, const DonutEntry& entry,
                                          std::size_t paletteSize);
// The grey of a remainder: the secondary label at 0.35, 0.6 with increased contrast.
QColor donutRemainderColor(ColorScheme scheme, Contrast contrast);

// The donut's diameter beside rows of ideal width `rowsWidth` in `width`:
// whatever the rows leave, between `lower` and `upper`.
double donutDiameter(double width, double rowsWidth, double lower, double upper, double spacing);

// What one card shows.
struct DonutContent {
  std::string title;
  std::string symbol;
  QColor tint;
  std::vector<DonutEntry> entries;
  std::string total;
  std::string totalCaption;
  std::function<std::string(double)> format;
};

namespace DonutCards {
// App, kernel, compressed, cached files and free memory, always all five.
DonutContent memoryByType(const core::MemoryStats& memory, ColorScheme scheme);
DonutContent memoryByApp(const std::vector<core::AppAggregate>& apps, ColorScheme scheme);
DonutContent powerByApp(const std::vector<core::AppAggregate>& apps, ColorScheme scheme);
inline constexpr std::size_t rowLimit = 4;
inline constexpr double ringLower = 84, ringUpper = 116, ringSpacing = 12;
// The ring above its rows: larger, so the total in its hole stays whole.
inline constexpr double ringStacked = 150;
inline constexpr double innerRatio = 0.72, angularInset = 1, cornerRadius = 3;
}  // namespace DonutCards

class DonutCard : public QWidget {
  Q_OBJECT

 public:
  explicit DonutCard(DonutContent content, QWidget* parent = nullptr);

  void setContent(DonutContent content);
  const DonutContent& content() const { return content_; }
  // What a screen reader hears past the title: each row's name and figure,
  // the figure in the hole, then `hint` (what opening the card does).
  std::string figuresText() const;
  void setOpenHint(std::string hint);
  void setScheme(ColorScheme scheme, Contrast contrast);
  QColor color(const DonutEntry& entry) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  class Chart;
  double rowsIdealWidth() const;
  double rowsHeight() const;
  // Where the ring and the rows go at a width: the rows beside the ring, or
  // below it where beside it they would cut a name.
  struct Placement {
    bool stacked = false;
    double diameter = 0;
    QPointF centre;
    QRectF rows;
  };
  Placement placement(int width) const;

  void describe();

  DonutContent content_;
  std::string openHint_;
  ColorScheme scheme_;
  Contrast contrast_ = Contrast::standard;
  CardHeader* header_ = nullptr;
};

}  // namespace ombrelith::ui
