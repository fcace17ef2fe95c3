#pragma once

// The History page's cards over its range that tell about the user's days:
// time in front (the total in use and the eight apps longest in front,
// read again every minute) and crashes (per app, with the latest report
// readable as text).

#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/CrashReport.h"
#include "Core/Devices/TimeInFront.h"
#include "Core/Records/Metric.h"
#include "Shared/History/HistoryCardBase.h"

class QVBoxLayout;

namespace ombrelith::ui {

class ContinuousRepeat;
class PageServices;

// The text of a load key: the range's raw value, a hyphen and the
// generation ("d30-3").
std::string rangeKey(core::HistoryRange range, std::int64_t generation);

class TimeInFrontCard : public RangeBoundCard {
 public:
  static constexpr std::int64_t appLimit = 8;
  static constexpr std::chrono::seconds refreshInterval{60};
  static constexpr double nameWidth = 180, durationWidth = 80, barHeight = 6, minimumBar = 2;

  TimeInFrontCard(std::shared_ptr<core::FocusStore> store, core::HistoryRange range, PageServices& services);

  static std::string headline(double active, core::HistoryRange range);
  // Said where the desktop tells no app which window is in front.
  static std::string unrecordedText();
  // The share of the first (largest) entry's value; 0 when that is 0 or less.
  static double share(const std::vector<core::AppTotal>& apps, std::size_t index);

  const std::vector<core::AppTotal>& apps() const { return apps_; }
  double active() const { return active_; }
  std::string key() const;
  void setRange(core::HistoryRange range) override;
  // A replaced store: read from the next load on.
  void setStore(std::shared_ptr<core::FocusStore> store) { store_ = std::move(store); }
  void refresh();
  ContinuousRepeat& repeat() const { return *repeat_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void rebuild();

  std::shared_ptr<core::FocusStore> store_;
  core::HistoryRange range_;
  PageServices& services_;
  std::vector<core::AppTotal> apps_;
  double active_ = 0;
  QVBoxLayout* content_;
  ContinuousRepeat* repeat_;
  std::uint64_t pass_ = 0;
};

class CrashesCard : public RangeBoundCard {
 public:
  static constexpr double nameWidth = 180, nameLeast = 100;

  struct AppCrashes {
    std::string name;
    std::int64_t crashes = 0;
    std::int64_t hangs = 0;
    core::Date latest;
    std::string path;
    std::string reportID;  // the latest report's id
    friend bool operator==(const AppCrashes&, const AppCrashes&) = default;
  };

  CrashesCard(std::shared_ptr<core::CrashReportSource> source, core::HistoryRange range, PageServices& services);

  static std::vector<AppCrashes> grouped(const std::vector<core::CrashReport>& reports);
  static std::string countsText(std::int64_t crashes, std::int64_t hangs);
  // The readable text of a report: what the report says of the crash, then
  // the journal's fields of its entry (the core itself left out).
  static std::string reportText(const core::CrashReport& report, const std::map<std::string, std::string>& fields);
  // Writes the text report of a crash into `folder` (made 0700, the file
  // 0600) and returns its path; none when it cannot be written.
  static std::optional<std::filesystem::path> writeReport(const core::CrashReport& report,
                                                          const std::map<std::string, std::string>& fields,
                                                          const std::filesystem::path& folder);
  // Where the text reports go: the cache folder's "reports".
  static std::filesystem::path reportsFolder();

  const std::vector<core::CrashReport>& reports() const { return reports_; }
  std::string key() const;
  void setRange(core::HistoryRange range) override;
  // Writes the latest report of a row as text and opens that.
  void openReport(const AppCrashes& entry);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void reload();
  void rebuild();

  std::shared_ptr<core::CrashReportSource> source_;
  core::HistoryRange range_;
  PageServices& services_;
  std::vector<core::CrashReport> reports_;
  QVBoxLayout* content_;
  std::uint64_t pass_ = 0;
};

}  // namespace ombrelith::ui
