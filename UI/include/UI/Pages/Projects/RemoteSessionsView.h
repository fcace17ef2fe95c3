#pragma once

// The SSH tab: a header card with the count of sessions and forwards and how
// they are found, then a spinner until the first answer, the empty state, or
// the table of sessions with their forwards. It reads the source at once
// when it comes on screen and every 10 seconds while it stays there.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "Core/Foundation/Date.h"
#include "Core/Network/RemoteSession.h"
#include "UI/Pages/Projects/ProjectsListTab.h"

namespace ombrelith::ui {

class RemoteSessionsModel;

class RemoteSessionsView final : public ProjectsListTab {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr std::chrono::seconds pollInterval{10};

  // The table's height for the sessions shown: each session
  // max(18 × min(lines, 4) + 10, 43), plus 42.
  static int tableHeight(const std::vector<core::RemoteSession>& sessions);

  RemoteSessionsView(std::shared_ptr<RemoteSessionsModel> model, Runner runner, Timer timer, QWidget* parent = nullptr);

  // The clock of the Open column (tests and renders pin it).
  void setClock(std::function<core::Date()> now) { now_ = std::move(now); }

 private:
  Shown redraw();
  void fillRow(QTableWidget& table, int row, core::Date now);

  std::shared_ptr<RemoteSessionsModel> model_;
  Runner runner_;
  Timer timer_;
  std::function<core::Date()> now_;
};

}  // namespace ombrelith::ui
