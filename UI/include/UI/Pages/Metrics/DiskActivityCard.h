#pragma once

// How much the machine read and wrote: today, over 7, 30 and 365 days and
// since startup, the operation counts and rates of the moment, and the apps
// that wrote the most today. Span totals join the recorded history with the
// counters the system keeps since startup, so time before recording began is
// marked as a lower bound. A total the history could not answer is shown as
// unknown ("–"), never as 0 bytes.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Records/HistorySeries.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Snapshot.h"

class QBoxLayout;
class QFrame;
class QGridLayout;
class QLabel;
class QTimer;
class QVBoxLayout;

namespace ombrelith::ui {

class AppHistoryModel;
class LiveMetrics;
class PageServices;

enum class DiskSpan { today, week, month, year };

struct DiskSpanTotals {
  std::optional<core::SpanTotal> read;  // absent: the history could not answer
  std::optional<core::SpanTotal> written;
  friend bool operator==(const DiskSpanTotals&, const DiskSpanTotals&) = default;
};

struct DiskActivityLoad {
  std::map<DiskSpan, DiskSpanTotals> spans;
  std::vector<core::AppTotal> writers;  // today's, largest first
  friend bool operator==(const DiskActivityLoad&, const DiskActivityLoad&) = default;
};

namespace DiskActivity {
inline constexpr std::array<DiskSpan, 4> spans{DiskSpan::today, DiskSpan::week, DiskSpan::month, DiskSpan::year};
inline constexpr int writerRows = 4;
inline constexpr int reloadSeconds = 300;

std::string spanTitle(DiskSpan span);
core::Date spanStart(DiskSpan span, core::Date now, const core::LocalCalendar& calendar);

// One pass over the store, queries one after another. Blocking.
DiskActivityLoad load(core::DailyHistoryStore& store, const core::Snapshot& snapshot, core::Date now,
                      const core::LocalCalendar& calendar);

struct Cell {
  std::string text;
  std::optional<std::string> help;
  friend bool operator==(const Cell&, const Cell&) = default;
};
// Where the card's figures come from, said where they are shown: the
// counter's column is the kernel's, the spans join the recorded history
// with it, and the writers are the apps' recorded writes alone.
std::string sinceStartupTitle();
std::string spansCaption();
std::string writersTitle();
std::string writersHelp();
// "–" before a load and where the history could not answer; "≥ " and a help
// text for a lower bound.
Cell spanCell(const DiskActivityLoad* load, DiskSpan span, bool written);
// The counter since startup, "–" without one.
std::string sinceStartup(const core::Snapshot* snapshot, bool written);
// Counts since startup, rates of the moment and the daily average written,
// those known, joined by " · ".
std::string footnote(const core::Snapshot* snapshot, const DiskActivityLoad* load);
// 35,000,000 reads "35M": one to three significant digits.
std::string compactCount(std::uint64_t count);
}  // namespace DiskActivity

class DiskActivityCard : public QWidget {
  Q_OBJECT

 public:
  DiskActivityCard(LiveMetrics& metrics, AppHistoryModel& appHistory, PageServices& services,
                   QWidget* parent = nullptr);

  // How the card fits its width: the apps that wrote most beside the
  // totals, under them, or under totals turned on their side (one row per
  // span) where the span columns alone are wider than the card.
  enum class Arrangement { beside, below, turned };
  static constexpr int gridSpacing = 16, writersMinimumWidth = 220, writersMaximumWidth = 300, arrangementSlack = 32;

  const std::optional<DiskActivityLoad>& loaded() const { return loaded_; }
  Arrangement arrangement() const { return arrangement_; }
  // The widths the card needs for each arrangement with its current texts.
  int neededWidth(Arrangement arrangement) const;
  // Starts a pass now (the card also does so on its own).
  void reload();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void arrange(bool force);

  LiveMetrics& metrics_;
  AppHistoryModel& appHistory_;
  PageServices& services_;
  std::optional<DiskActivityLoad> loaded_;
  std::uint64_t pass_ = 0;  // the newest pass; older answers are dropped
  bool hadSnapshot_ = false;
  Arrangement arrangement_ = Arrangement::beside;
  QBoxLayout* row_;
  QGridLayout* grid_;
  // The totals' parts: the spans' titles (and the kernel's count since startup), the rows'
  // titles (read, written) and their figures by row, then by span.
  std::vector<QWidget*> spanTitles_;
  std::array<QWidget*, 2> rowTitles_{};
  std::array<std::vector<QWidget*>, 2> cells_;
  QLabel* caption_;  // where the spans' figures come from
  QLabel* footnote_;
  QFrame* divider_;
  QWidget* writersBox_;
  QVBoxLayout* writers_;
  QTimer* timer_;
};

}  // namespace ombrelith::ui
