#pragma once

// The card "Crowded channels": whether nearby Wi-Fi networks share or overlap
// the channel the computer uses, judged from a scan the user starts, with a
// table of the busiest channels of the band and, when there is one, a
// quieter channel. The scan button stays off for a minute after a scan
// began.

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Network/WiFiCrowding.h"
#include "UI/Shared/Network/NetworkTiming.h"

class QPushButton;
class QVBoxLayout;

namespace ombrelith::ui {

class WiFiChannelsModel;

namespace WiFiChannelsTexts {
inline constexpr std::size_t tableRows = 8;
// Yours first, then those overlapping it, then the busiest (ties by lower
// channel); the first 8, shown in channel order.
std::vector<core::WiFiCrowding::ChannelLoad> channelRows(const std::vector<core::WiFiCrowding::ChannelLoad>& loads);
std::string verdict(const core::WiFiCrowding& crowding);
std::string ownChannel(const core::WiFiCrowding& crowding);
std::optional<std::string> suggestion(const core::WiFiCrowding& crowding);
std::string footnote(const core::WiFiCrowding& crowding);
std::string bandText(core::NetworkDetails::Band band);
}  // namespace WiFiChannelsTexts

struct WiFiChannelsCardContext {
  std::function<core::Date()> now;
  NetworkTiming timing = NetworkTiming::live();
};

class WiFiChannelsCard : public QWidget {
  Q_OBJECT

 public:
  WiFiChannelsCard(WiFiChannelsModel& model, WiFiChannelsCardContext context, QWidget* parent = nullptr);

  bool gapOver() const { return gapOver_; }
  QPushButton& scanButton() const { return *button_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();
  void runGapTimer();

  WiFiChannelsModel& model_;
  WiFiChannelsCardContext context_;
  QWidget* scannedAt_;
  QWidget* busy_;
  QPushButton* button_;
  QVBoxLayout* body_;
  bool gapOver_ = true;
  bool shown_ = false;
  std::uint64_t gapRun_ = 0;
  std::optional<core::Date> timedScan_;
};

}  // namespace ombrelith::ui
