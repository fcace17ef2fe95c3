/*
 * Shows the current network connection as one elided line behind a wifi or cable symbol. Each
 * change of the model's details runs refresh(), which builds the text and symbol from the details
 * or says that there is no connection. Showing the card calls appear() on the model and hiding it
 * calls disappear(), in matched pairs.
 */
#include "UI/Pages/Network/ConnectionCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <cmath>
#include <vector>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Network/NetworkCardParts.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Network/NetworkDetailsModel.h"

namespace ombrelith::ui {

namespace ConnectionText {

std::string qualityWord(core::NetworkDetails::SignalQuality quality) {
  using Q = core::NetworkDetails::SignalQuality;
  switch (quality) {
    case Q::excellent:
      return uiText("excellent");
    case Q::good:
      return uiText("good");
    case Q::fair:
      return uiText("fair");
    case Q::weak:
      return uiText("weak");
  }
  // Reached by a value outside the enumeration, which then reads as weak.
  return uiText("weak");
}

std::string bandText(core::NetworkDetails::Band band) {
  switch (band) {
    case core::NetworkDetails::Band::ghz2:
      return "2.4 GHz";
    case core::NetworkDetails::Band::ghz5:
      return "5 GHz";
    case core::NetworkDetails::Band::ghz6:
      return "6 GHz";
  }
  return {};
}

// Joins the parts that are known with a middle dot. Wifi details on channel 36 in the 5 GHz band,
// with a rate of 573.4 and no addresses, give the name, the signal, "573 Mb/s" and "Channel 36, 5
// GHz"; with the band unset the last part is "Channel 36".
std::string summary(const core::NetworkDetails& details) {
  std::vector<std::string> parts{details.name};
  if (details.localAddress) parts.push_back(*details.localAddress);
  if (details.router) parts.push_back(uiText("Router %@", *details.router));
  if (const auto& wifi = details.wifi) {
    const auto quality = core::NetworkDetails::quality(wifi->rssi, wifi->noise);
    parts.push_back(uiText("Signal %@ (%@ dBm)", qualityWord(quality),
                           core::Formatters::number(static_cast<double>(wifi->rssi), 0)));
    // A rate of zero or less is left out rather than shown as 0 Mb/s.
    if (wifi->transmitRate > 0)
      parts.push_back(uiText("%@ Mb/s", core::Formatters::number(std::round(wifi->transmitRate), 0)));
    if (wifi->channel) {
      const auto channel = core::Formatters::number(static_cast<double>(*wifi->channel), 0);
      parts.push_back(wifi->band ? uiText("Channel %@, %@", channel, bandText(*wifi->band))
                                 : uiText("Channel %@", channel));
    }
  }
  std::string line;
  for (const auto& part : parts) {
    if (!line.empty()) line += " \u00B7 ";
    line += part;
  }
  return line;
}

std::string symbol(const std::optional<core::NetworkDetails>& details) {
  return details && details->wifi ? "wifi" : "cable.connector";
}

}  // namespace ConnectionText

ConnectionCard::ConnectionCard(NetworkDetailsModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* row = new QHBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(12);
  symbol_ = new QLabel;
  row->addWidget(symbol_, 0, Qt::AlignVCenter);
  auto* line = new NetworkCardParts::TailElidedLine(Tokens::Typography::body(), NetworkCardParts::Ink::primary);
  line_ = line;
  row->addWidget(line_, 1, Qt::AlignVCenter);
  connect(&model_, &NetworkDetailsModel::detailsChanged, this, &ConnectionCard::refresh);
  refresh();
}

QString ConnectionCard::lineText() const { return line_->text(); }

void ConnectionCard::refresh() {
  const auto& details = model_.details();
  // This widget is made just for its pixmap, which symbol_ has taken over before the widget is
  // deleted.
  const auto icon = NetworkCardParts::symbol(ConnectionText::symbol(details),
                                             NetworkCardParts::inkColor(NetworkCardParts::Ink::secondary), 16);
  symbol_->setPixmap(icon->pixmap());
  markDecorative(symbol_);
  symbol_->setFixedSize(16, 16);
  delete icon;
  const auto text = details ? ConnectionText::summary(*details) : uiText("Not connected");
  // The cast relies on the constructor, which puts a TailElidedLine in line_.
  static_cast<NetworkCardParts::TailElidedLine*>(line_)->setLine(QString::fromStdString(text));
  // The line may be cut, so the whole text is also the tooltip, on the line and on the card around
  // it.
  const auto tooltip = details ? plainToolTip(text) : QString();
  line_->setToolTip(tooltip);
  setToolTip(tooltip);
  update();
}

void ConnectionCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The flag pairs the calls: a second show event with no hide between them doesn't call appear()
  // again.
  if (!shown_) {
    shown_ = true;
    model_.appear();
  }
}

void ConnectionCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (shown_) {
    shown_ = false;
    model_.disappear();
  }
}

void ConnectionCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
