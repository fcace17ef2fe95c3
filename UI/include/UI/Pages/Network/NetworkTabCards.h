#pragma once

// The Network tab's cards, built for the metric page from the hub's models:
// above the app list the connection and the network interfaces (after the
// hotspot card), below it the data budget, Wi-Fi and networks, crowded
// channels and open ports, in this order. Their blocking reads run on the
// hub's runner.

#include <QWidget>

namespace ombrelith::ui {

class AppServices;

// The connection card and the interfaces card, one above the other.
QWidget* makeNetworkFirstCards(AppServices& hub);
// The four cards below the app list. The open-ports card follows the hub's
// open-ports model: a new model gets a new card at once.
QWidget* makeNetworkSecondCards(AppServices& hub);

}  // namespace ombrelith::ui
