#pragma once

// "What wears your SSD": the apps that wrote the most over the last 30 days
// (or since recording began, when later), what all drives wrote over the same
// span, and the internal drive's own lifetime count, wear and model. Loaded
// once on screen and again for each new history generation.

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Core/Devices/SSDWear.h"
#include "Core/Foundation/Date.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Rules/DriveHealthVerdict.h"

class QBoxLayout;
class QFrame;
class QVBoxLayout;

namespace ombrelith::ui {

class AppHistoryModel;
class PageServices;

struct DriveWearLoad {
  core::SSDWearReport report;
  bool allDrivesKnown = true;  // false: the history could not answer the total
  friend bool operator==(const DriveWearLoad&, const DriveWearLoad&) = default;
};

namespace DriveWear {
inline constexpr std::int64_t writerLimit = 6;

// One pass: top writers, all drives' total, first recorded date, then the
// drives. Blocking.
DriveWearLoad load(core::DailyHistoryStore& store, core::DriveHealthSource* drives, core::Date now);

std::string appsHeading(const DriveWearLoad* load);
// "All drives together: …", with "–" when the total could not be read.
std::string allDrivesLine(const DriveWearLoad& load);
// The drive column's lines; empty when there is no internal drive.
std::vector<std::string> driveLines(const DriveWearLoad* load);
}  // namespace DriveWear

class DriveWearCard : public QWidget {
  Q_OBJECT

 public:
  static constexpr int driveMinimumWidth = 200, driveMaximumWidth = 300, arrangementSlack = 32;

  DriveWearCard(AppHistoryModel& appHistory, PageServices& services, QWidget* parent = nullptr);

  const std::optional<DriveWearLoad>& loaded() const { return loaded_; }
  void reload();

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The drive's own count sits beside the apps where both fit, under them
  // where not.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void arrange();

  AppHistoryModel& appHistory_;
  PageServices& services_;
  std::optional<DriveWearLoad> loaded_;
  std::uint64_t pass_ = 0;
  QBoxLayout* row_;
  QFrame* divider_;
  QWidget* driveBox_;
  QVBoxLayout* apps_;
  QVBoxLayout* drive_;
};

}  // namespace ombrelith::ui
