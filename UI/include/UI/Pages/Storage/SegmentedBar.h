#pragma once

// A proportional bar of coloured segments, leading to trailing, 1 point
// apart, its outer ends rounded. Each segment takes its share of the width
// less a 1-point gap; with the last filling the remainder there is no gap and
// the last segment takes whatever width the others leave. The caller sets
// the height.

#include <QColor>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace ombrelith::ui {

class SegmentedBar : public QWidget {
  Q_OBJECT

 public:
  struct Segment {
    std::string id;  // unique within one bar
    double fraction = 0;
    QColor color;
    std::optional<std::string> help;
    friend bool operator==(const Segment&, const Segment&) = default;
  };

  // The segments' widths in a bar `width` points wide. A segment that is not
  // last is max(0, fraction × width − gap) wide, a negative or undefined
  // product giving 0; the last one, when it fills the remainder, takes the
  // width left after the others and the spacing, never less than 0.
  static std::vector<double> widths(const std::vector<Segment>& segments, double width, bool lastFillsRemainder);

  SegmentedBar(std::vector<Segment> segments, bool lastFillsRemainder, QWidget* parent = nullptr);

  void setSegments(std::vector<Segment> segments);
  const std::vector<Segment>& segments() const { return segments_; }
  // The segment under a point, for its tooltip; none between segments.
  std::optional<std::size_t> segmentAt(double x) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::vector<Segment> segments_;
  bool lastFillsRemainder_;
};

}  // namespace ombrelith::ui
