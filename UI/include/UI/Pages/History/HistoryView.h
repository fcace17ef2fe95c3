#pragma once

// The History page: one scrolling column of titled sections in a fixed
// order (the week and the year in review, the Mac comparison, the year
// calendar and busiest hours, updates and builds, one strip per metric page,
// memory and disk strips, data used, temperature and fans, heat, focus,
// notifications, crashes, what the system flagged, launches, sleep,
// accessories, battery health and charging). Which sections exist follows
// the history store's protocols and the hardware flags. The range comes from
// the main window's toolbar. A request to show a section or a day scrolls
// there after 0.25 seconds and is then cleared.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Preferences.h"
#include "Core/Records/Metric.h"
#include "Core/Slowdown/MacReport.h"
#include "UI/Foundation/Required.h"
#include "UI/Shared/History/HistoryStripModel.h"
#include "UI/Shared/Live/LiveMetrics.h"

class QScrollArea;
class QVBoxLayout;

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class AppHistoryModel;
class CardHeader;
class DiskForecastNote;
class HistoryHealthBanner;
class HistoryStrip;
class PageServices;

enum class HistoryCard {
  yourWeek,
  lookingBack,
  nextMacBanner,
  compareMacs,
  yearCalendar,
  busiestHours,
  afterUpdates,
  buildTimes,
  strip,
  dataUsed,
  heatByApp,
  timeInFront,
  focusStreaks,
  notifications,
  crashes,
  flagged,
  launchTimes,
  sleep,
  accessories,
  batteryHealth,
  chargingHabits,
};

// The colour of a section's header symbol. `metricTab`: the tab's sidebar
// colour in the palette chosen now; `strip`: the strip plan's own tint.
enum class HeaderTint { accent, paletteBlue, paletteTeal, paletteGreen, orange, indigo, red, strip, metricTab };

struct HistorySectionInfo {
  HistoryCard card;
  std::string title;  // empty: no header
  std::string symbol;
  HeaderTint tint = HeaderTint::accent;
  std::optional<std::string> scrollID;
  std::optional<HistoryStripModel::Plan> strip;
  std::optional<MetricTab> tab;  // a metric page's strip
  bool diskForecast = false;  // the free-space strip's forecast note at the header's end
  bool sleepLevels = false;   // the sleep card gets the daily store as its levels
};

// What the page uses of the app: the services its cards share, the models
// it reads, and the system's diagnostic reports.
struct HistoryServices {
  PageServices& pages;
  LiveMetrics& metrics;
  AppHistoryModel& appHistory;
  core::Preferences& preferences;
  // The system's diagnostic reports, through the hub's cache.
  Required<std::function<void(double days, core::Date now, std::function<void(std::vector<core::MacReport>)> answer)>>
      macReports;
};

class HistoryView : public QWidget {
  Q_OBJECT

 public:
  static constexpr double stripHeight = 210;
  static constexpr int scrollDelayMilliseconds = 250;

  HistoryView(HistoryServices services, core::HistoryRange range, QWidget* parent = nullptr);

  // The sections for a store and the hardware flags, in page order.
  static std::vector<HistorySectionInfo> sections(const core::HistoryStore* store, const HardwareTraits& hardware);
  // The temperature and fan plans the flags keep (a flag still unknown keeps its strip).
  static std::vector<HistoryStripModel::Plan> hardwareStrips(std::optional<bool> hasFans,
                                                             std::optional<bool> hasTemperatureSensors);
  // A section header's colour in the palette chosen now.
  static QColor headerTint(const HistorySectionInfo& info, ColorScheme scheme);

  core::HistoryRange range() const { return range_; }
  void setRange(core::HistoryRange range);

  std::vector<HistorySectionInfo> shownSections() const;
  std::vector<HistoryStrip*> strips() const;
  // The header of the section at a place in page order; none without one.
  CardHeader* header(std::size_t index) const;
  // The section widget of a scroll id; none when it is not on the page.
  QWidget* section(const std::string& scrollID) const;
  QScrollArea& scrollArea() const { return *scroll_; }
  // Above the scrolling column: what went wrong with the history file.
  HistoryHealthBanner& healthBanner() const { return *banner_; }
  // Where the column's top sits in the scroll area.
  int scrollPosition() const;
  // Tests run the waits by hand; the page waits on the clock that goes on
  // while the machine sleeps.
  void testSeamDelayRunner(std::function<void(int milliseconds, std::function<void()>)> runner) {
    delay_ = std::move(runner);
  }

 private:
  // One section on the page: what it shows and the widgets showing it.
  struct Built {
    HistorySectionInfo info;
    QWidget* box = nullptr;
    CardHeader* header = nullptr;
    QWidget* card = nullptr;
    DiskForecastNote* forecast = nullptr;
  };

  void rebuild();
  void restyle();
  Built buildSection(const HistorySectionInfo& info);
  QWidget* buildCard(const HistorySectionInfo& info);
  void followStore(const Built& section);
  StripContext stripContext() const;
  void answerSection();
  void answerDay();
  void scrollTo(const std::string& scrollID);

  HistoryServices services_;
  core::HistoryRange range_;
  HistoryHealthBanner* banner_;
  QScrollArea* scroll_;
  QWidget* column_;
  QVBoxLayout* columnLayout_;
  std::vector<Built> built_;
  std::map<std::string, QPointer<QWidget>> scrollTargets_;
  std::function<void(int, std::function<void()>)> delay_;
  std::uint64_t sectionRun_ = 0;
  std::uint64_t dayRun_ = 0;
};

}  // namespace ombrelith::ui
