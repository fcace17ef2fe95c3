#pragma once

// "This week": the coding agents' last seven days from the recorded agent
// usage, with the time in all, a chart of each day's agent time and the
// busiest agent and project pairs. Loaded when shown, every 5 minutes while
// it stays, and at once for a new history generation. The compact form
// shows the title line alone.

#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Developer/AgentWeek.h"
#include "Core/Foundation/Date.h"
#include "Core/Reports/DayTotal.h"

class QBoxLayout;
class QGridLayout;
class QLabel;

namespace ombrelith::core {
class AgentHistoryStore;
class LocalCalendar;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class PageServices;
class WeekDaysChart;

class AgentWeekCard final : public QWidget {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds reloadInterval{300};
  static constexpr std::size_t shownTotals = 8;
  static constexpr int sideBySideWidth = 740;

  struct Figures {
    std::vector<core::DayTotal> days;
    std::vector<core::AgentWeek::Total> totals;
    friend bool operator==(const Figures&, const Figures&) = default;
  };
  // One row of the totals table, as shown.
  struct Row {
    std::string agent, project, time, processor, memory;
    friend bool operator==(const Row&, const Row&) = default;
  };

  // The seven local days ending with now and what agents did in them; a
  // failed query is a week without agent work.
  static Figures read(core::AgentHistoryStore& store, core::Date now, const core::LocalCalendar& calendar);
  // "5h 10m of agent time, all in shop" / "… across 3 projects" / "… of
  // agent time"; empty without totals.
  static std::string summary(const Figures& figures);
  // The first eight totals.
  static std::vector<Row> rows(const std::vector<core::AgentWeek::Total>& totals);

  AgentWeekCard(PageServices& services, bool compact, QWidget* parent = nullptr);

  void setCompact(bool compact);
  bool isCompact() const { return compact_; }
  bool isLoaded() const { return loaded_; }
  const Figures& figures() const { return figures_; }
  bool isSideBySide() const { return sideBySide_; }
  // Shows figures as a load would (previews).
  void apply(Figures figures);
  void load();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void pass(std::uint64_t loop);
  void placeParts();

  PageServices& services_;
  bool compact_;
  bool loaded_ = false;
  bool sideBySide_ = false;
  Figures figures_;
  std::uint64_t loop_ = 0;
  std::uint64_t loads_ = 0;
  QLabel* summary_;
  QLabel* empty_;
  QWidget* body_;
  QBoxLayout* bodyLayout_;
  WeekDaysChart* chart_;
  QWidget* table_;
  QGridLayout* grid_;
};

}  // namespace ombrelith::ui
