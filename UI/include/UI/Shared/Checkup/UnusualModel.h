#pragma once

// What is out of the ordinary today against the recorded past: the apps far
// above their usual day in processor, memory or power. One model for the
// app's lifetime, shared by the Overview card, the checkup and the alert
// checks. It loads at most once every 1,800 seconds per history generation,
// and reads the fourteen past days again only when the local day or the
// generation changed.

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Rules/Baselines.h"

namespace ombrelith::ui {

class PageServices;

class UnusualModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr double reloadAfter = 1800;  // seconds
  static constexpr int findingsLimit = 4;

  UnusualModel();

  // When it returns (through `done`, on the interface thread), found() holds
  // the newest load: the one it started, the one it waited for, or one under
  // 1,800 seconds old for the hub's history generation.
  void refresh(const PageServices& services, core::Date now, std::function<void()> done = {});

  const std::vector<core::UnusualUsage>& found() const { return found_; }
  // The app's usual daily amount; none until five past days hold data, and
  // for metrics without a baseline.
  std::optional<double> usual(const std::string& appID, core::Metric metric) const;

  // The calendar whose days are compared (the system's unless set).
  void useCalendar(core::LocalCalendar calendar) { calendar_ = std::move(calendar); }

  bool isLoading() const { return loading_; }
  std::optional<core::Date> loadedAt() const { return loadedAt_; }
  // The hub's history generation at the last load; -1 until it loads, so the
  // first look always loads (the hub's generation starts at 0).
  std::int64_t loadedGeneration = -1;

 signals:
  void foundChanged();

 private:
  struct PastFor {
    core::Date day;
    std::int64_t generation = 0;
  };
  void finish(std::vector<std::function<void()>>& waiters);

  std::vector<core::UnusualUsage> found_;
  std::optional<core::Date> loadedAt_;
  core::Baselines::Past past_;
  std::optional<PastFor> pastFor_;
  bool loading_ = false;
  std::vector<std::function<void()>> waiting_;
  core::LocalCalendar calendar_;
};

}  // namespace ombrelith::ui
