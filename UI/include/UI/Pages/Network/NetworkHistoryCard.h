#pragma once

// The card "Wi-Fi and networks": how strong the Wi-Fi signal was over the
// last day or week, with its average and how long it was weak, and the
// connections of this week with how long each lasted, the data moved and
// the apps that moved most of it. While shown it loads at once, every 300
// seconds and at every change of span.

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Network/NetworkHistory.h"
#include "UI/Shared/Network/NetworkHistoryModel.h"
#include "UI/Shared/Network/NetworkTiming.h"

class QButtonGroup;
class QVBoxLayout;

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

namespace NetworkHistoryTexts {
inline constexpr int weakBelow = -75;  // dBm; -75 itself is not weak
inline constexpr double runBreakSeconds = 120;
inline constexpr double chartLowest = -95, chartHighest = -30, chartHeight = 120;

// "Signal -61 dBm on average", then ", weak for 30m" when readings were weak.
std::optional<std::string> signalSummary(const std::vector<core::WiFiReading>& readings);
// The readings cut where one comes more than 120 seconds after the last.
std::vector<std::vector<core::WiFiReading>> runs(const std::vector<core::WiFiReading>& readings);
// "Thu 9:12 AM · 2h 5m", or "Since Thu 9:12 AM" while still going.
std::string timeText(const core::NetworkSession& session);
std::string symbol(core::NetworkKind kind);
}  // namespace NetworkHistoryTexts

// The signal over time: one line per run, the weak line and the dBm marks.
class WiFiSignalChart : public QWidget {
  Q_OBJECT

 public:
  WiFiSignalChart(std::vector<core::WiFiReading> readings, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::vector<core::WiFiReading>> runs_;
  std::vector<std::pair<double, QString>> marks_;  // time (seconds) and label
  double from_ = 0;
  double to_ = 0;
};

struct NetworkHistoryCardContext {
  std::function<std::shared_ptr<core::HistoryStore>()> history;
  std::function<core::Date()> now;
  NetworkTiming timing = NetworkTiming::live();
};

class NetworkHistoryCard : public QWidget {
  Q_OBJECT

 public:
  NetworkHistoryCard(NetworkHistoryModel& model, NetworkHistoryCardContext context, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void restart();
  void pass(std::uint64_t loop);

  NetworkHistoryModel& model_;
  NetworkHistoryCardContext context_;
  QWidget* summary_;
  QVBoxLayout* body_;
  QButtonGroup* spans_;
  std::uint64_t loop_ = 0;
  bool shown_ = false;
};

}  // namespace ombrelith::ui
