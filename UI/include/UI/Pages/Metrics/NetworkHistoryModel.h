#pragma once

// The network tab's Wi-Fi and networks card: its span of history.

#include <QObject>

namespace ombrelith::ui {

class NetworkHistoryModel final : public QObject {
 public:
  enum class Span { day, week };
  Span span = Span::day;
};

}  // namespace ombrelith::ui
