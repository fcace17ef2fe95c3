#pragma once

// The per-app history sheet of the app list: which app, over which span,
// and whether it is presented.

#include <QObject>
#include <optional>
#include <string>

namespace ombrelith::ui {

class AppHistoryModel final : public QObject {
 public:
  enum class Span { week, month, quarter };
  bool isPresented = false;
  std::optional<std::string> appID;
  Span span = Span::month;
};

}  // namespace ombrelith::ui
