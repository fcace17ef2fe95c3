#pragma once

// The build and test times of the last 28 days, per project, shared by the
// cards that show them. Loaded by the cards, each when shown and again for a
// new history generation.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Core/Developer/ProjectBuilds.h"
#include "Core/Foundation/Date.h"

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class BuildsModel final : public QObject {
  Q_OBJECT

 public:
  using Runner = std::function<void(std::function<void()>)>;
  static constexpr double span = 2'419'200;  // 28 days

  const std::vector<core::ProjectBuilds>& projects() const { return projects_; }
  const std::vector<core::ProjectBuilds>& tests() const { return tests_; }
  bool isLoaded() const { return isLoaded_; }
  // The projects whose builds got clearly slower, in the order of projects().
  std::vector<core::ProjectBuilds> slowerProjects() const;

  // Without build history in the store only marks the model loaded. Else
  // reads the builds and then the test runs of the 28 days up to `now` (a
  // failed read is no runs) on `runner` (at once when empty), sums them up
  // per project and marks the model loaded. Loads may overlap: an answer for
  // an earlier `now` than the one shown is dropped, whenever it lands.
  // `done` runs on the interface thread once this load's answer is in
  // (applied or dropped), unless the model is gone by then.
  void load(const std::shared_ptr<core::HistoryStore>& store, core::Date now, const Runner& runner,
            std::function<void()> done = {});
  // Stores summed-up runs and marks the model loaded (what a load ends
  // with; previews hand in their own).
  void apply(std::vector<core::ProjectBuilds> projects, std::vector<core::ProjectBuilds> tests);

 signals:
  void changed();

 private:
  std::vector<core::ProjectBuilds> projects_, tests_;
  bool isLoaded_ = false;
  std::optional<core::Date> appliedNow_;  // the `now` of the load shown
};

}  // namespace ombrelith::ui
