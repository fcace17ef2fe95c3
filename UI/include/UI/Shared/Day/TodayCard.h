#pragma once

// The Today card ("Today so far"): the day up to now at a glance, with its
// time in use, slowdowns, alerts and coding-agent time and a ribbon of its
// events from midnight to midnight with a mark for the present. The tray
// window shows the compact form, the Overview page the full one; a click
// anywhere on either opens today on the History page.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <chrono>
#include <map>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/DayEvent.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "UI/Shared/History/DayStory.h"

class QLabel;

namespace ombrelith::ui {

class ContinuousRepeat;
class PageServices;
class TodayRibbon;

namespace TodayTexts {
// "5h 12m in use"; empty below 60 seconds.
std::string inUse(double activeSeconds);
std::string compactLine(double activeSeconds);
// "5h 12m in use · Slowdowns: 2 · Alerts: 3 · Agents: 20m", parts left out
// where there is nothing to say.
std::string summary(const std::vector<core::DayEvent>& events, double activeSeconds, double agentSeconds);
// The summary, then each event's start time and line, joined with ". ".
std::string accessibilityValue(const std::vector<core::DayEvent>& events, double activeSeconds, double agentSeconds,
                               const core::LocalCalendar& calendar, const std::map<std::string, std::string>& names = {});
}  // namespace TodayTexts

// What the ribbon draws, placed for a canvas size.
struct RibbonShapes {
  struct Span {
    QRectF rect;
    EventTint tint;
  };
  struct Point {
    QPointF centre;
    EventTint tint;
  };
  struct Label {
    QPointF leadingMiddle;  // the middle of the label's leading edge
    std::string text;
  };
  double centre = 0;  // the line's vertical centre
  QRectF track;
  std::vector<Span> spans;
  std::vector<Point> points;
  double nowX = 0;
  std::vector<Label> labels;

  static constexpr double labelBand = 14, trackHeight = 8, minimumSpan = 3, pointDiameter = 9, nowHeight = 18;
  // The day of `dayStart` (23, 24 or 25 hours long) spread over the width.
  static RibbonShapes layout(const std::vector<core::DayEvent>& events, core::Date dayStart, core::Date now,
                             QSizeF size, const core::LocalCalendar& calendar);
};

class TodayRibbon : public QWidget {
 public:
  explicit TodayRibbon(double height, QWidget* parent = nullptr);
  void setDay(std::vector<core::DayEvent> events, core::Date dayStart);
  void setNow(std::function<core::Date()> now) { now_ = std::move(now); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<core::DayEvent> events_;
  core::Date dayStart_;
  std::function<core::Date()> now_;
};

class TodayCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds refreshInterval{300};
  // The card may follow the day up to half a minute late to save a wake-up.
  static constexpr std::chrono::seconds refreshTolerance{30};
  static constexpr double compactRibbon = 34, fullRibbon = 40;

  TodayCard(
      PageServices& services, bool compact, QWidget* parent = nullptr,
      std::function<core::Date()> now = [] { return core::ReferenceClock::now(); });

  bool compact() const { return compact_; }
  const std::optional<LoadedDay>& result() const { return result_; }
  core::Date dayStart() const { return dayStart_; }
  // The secondary text beside the title; empty while nothing is loaded.
  QString headerText() const;
  // Opens today's timeline on the History page.
  void openDay();
  // Reads the day again now (the refresh task's pass).
  void refresh();
  ContinuousRepeat& repeat() const { return *repeat_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void display(LoadedDay day);

  PageServices& services_;
  bool compact_;
  std::function<core::Date()> now_;
  std::optional<LoadedDay> result_;
  core::Date dayStart_;
  QLabel* secondary_ = nullptr;
  TodayRibbon* ribbon_ = nullptr;
  ContinuousRepeat* repeat_ = nullptr;
  std::uint64_t pass_ = 0;
};

}  // namespace ombrelith::ui
