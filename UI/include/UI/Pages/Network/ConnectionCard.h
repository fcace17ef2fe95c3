#pragma once

// The current connection in one line: network name, address, router and,
// on Wi-Fi, the signal's quality and strength, link rate, channel and band.
// The card shows the model while it is on screen, which keeps the model
// reading.

#include <QWidget>
#include <optional>
#include <string>

#include "Core/Network/NetworkDetails.h"

class QLabel;

namespace ombrelith::ui {

class NetworkDetailsModel;

namespace ConnectionText {
// The segments joined by " · "; name and address stand as they are.
std::string summary(const core::NetworkDetails& details);
std::string qualityWord(core::NetworkDetails::SignalQuality quality);
std::string bandText(core::NetworkDetails::Band band);
// "wifi" for a Wi-Fi connection, else "cable.connector" (no connection too).
std::string symbol(const std::optional<core::NetworkDetails>& details);
}  // namespace ConnectionText

class ConnectionCard : public QWidget {
  Q_OBJECT

 public:
  explicit ConnectionCard(NetworkDetailsModel& model, QWidget* parent = nullptr);

  QString lineText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  NetworkDetailsModel& model_;
  QLabel* symbol_;
  QLabel* line_;
  bool shown_ = false;
};

}  // namespace ombrelith::ui
