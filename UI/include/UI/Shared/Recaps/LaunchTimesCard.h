#pragma once

// How long apps take to open, from starting to being ready: the median of
// the last two weeks beside the three weeks before, for at most eight apps,
// slower ones marked. Reads the last 35 days of recorded launches on first
// showing and for every new history generation; the rows of the last load
// stay while a new one runs. A fixed sample is shown as it is and nothing
// is read. (No Linux desktop says when an app is ready, so live history
// keeps no launches and the card shows its empty text.)

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/AppLaunchTimes.h"

class QVBoxLayout;

namespace ombrelith::ui {

class PageServices;

class LaunchTimesCard : public QWidget {
 public:
  static constexpr std::size_t shownRows = 8;
  static constexpr double window = 3'024'000;  // 35 days

  LaunchTimesCard(PageServices& services, std::optional<std::vector<core::AppLaunchTimes>> sample = std::nullopt,
                  QWidget* parent = nullptr);

  // The rows with a recent median, in order, at most eight.
  static std::vector<core::AppLaunchTimes> shown(const std::vector<core::AppLaunchTimes>& apps);
  // "Slower: was 2.0s", "was 0.9s", or nothing without an earlier median.
  static std::string beforeText(const core::AppLaunchTimes& app);

  const std::vector<core::AppLaunchTimes>& apps() const { return sample_ ? *sample_ : apps_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void load();
  void rebuild();

  PageServices& services_;
  std::optional<std::vector<core::AppLaunchTimes>> sample_;
  std::vector<core::AppLaunchTimes> apps_;
  QVBoxLayout* content_;
  std::uint64_t pass_ = 0;
};

}  // namespace ombrelith::ui
