#pragma once

// "Camera and microphone", the last card of the Devices page: which apps used
// the camera, a microphone, the screen or the location over the last seven
// days and how much, the time spent in calls, and the latest uses. It reads
// the sensor history the recorder writes, at once when shown and then every
// minute, and again at once for a new history generation; every figure is
// worked out against the time of the last load.

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Analyses/CallTime.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Privacy/SensorMoments.h"
#include "Core/Privacy/SensorSessions.h"

class QVBoxLayout;

namespace ombrelith::core {
class SensorHistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class PageServices;

namespace SensorHistoryTexts {
inline constexpr double windowSeconds = 604'800;
inline constexpr double reloadSeconds = 60;
inline constexpr std::size_t recentLimit = 8;
inline constexpr std::size_t callAppsLimit = 3;
inline constexpr double shortestShown = 60;

// An app's desktop name by its desktop id; none when no entry names it.
using DesktopName = std::function<std::optional<std::string>(const std::string& id)>;

// "An app" for an unknown app, the rest of an "other:" identity, the desktop
// entry's name, else the identity as it stands.
std::string appName(const std::optional<std::string>& app, const DesktopName& desktopName);
// "Camera 5m", or "Location 30 times"; a use shorter than a minute shows as one.
std::string usage(const core::SensorTotal& total);
// The row apps in the order of their first total, the unknown app last.
std::vector<std::optional<std::string>> rowApps(const std::vector<core::SensorTotal>& totals);
// An app's totals by sensor (camera, microphone, screen, location), joined by " · ".
std::string detail(const std::vector<core::SensorTotal>& totals, const std::optional<std::string>& app);
// "In use since 9:00 AM", "9:00 – 9:45 AM" today, "Yesterday …", else the weekday and the range.
std::string timeText(core::Date start, const std::optional<core::Date>& end, core::Date loadedAt,
                     const core::LocalCalendar& calendar);
// "In calls 1h 5m this week · 25m today".
std::string callsLine(double week, double today);
std::string callsApps(const std::vector<core::CallTime::AppSeconds>& byApp, const DesktopName& desktopName);
std::string emptyText();
// The footnote, with its second sentence when a session has no app.
std::string footnote(bool unknownApps);
}  // namespace SensorHistoryTexts

class SensorHistoryCard : public QWidget {
  Q_OBJECT

 public:
  using Clock = std::function<core::Date()>;
  using Delay = std::function<void(double seconds, std::function<void()>)>;

  explicit SensorHistoryCard(PageServices& services, QWidget* parent = nullptr);

  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setCalendar(core::LocalCalendar calendar) { calendar_ = std::move(calendar); }
  void setDelay(Delay delay) { delay_ = std::move(delay); }
  void setDesktopNames(SensorHistoryTexts::DesktopName names) { desktopName_ = std::move(names); }

  // Reads the week's changes from the history store.
  void load();
  // What showing does: a load at once and one a minute after each.
  void start();

  const std::vector<core::SensorSession>& sessions() const { return sessions_; }
  bool isLoaded() const { return loaded_; }
  // Every text the card shows now, top to bottom.
  std::vector<std::string> texts() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void scheduleReload(std::uint64_t cycle);

  PageServices& services_;
  Clock clock_;
  core::LocalCalendar calendar_;
  Delay delay_;
  SensorHistoryTexts::DesktopName desktopName_;

  std::vector<core::SensorSession> sessions_;
  core::Date loadedAt_;
  bool loaded_ = false;
  std::uint64_t cycle_ = 0;
  std::uint64_t loads_ = 0;
  QVBoxLayout* body_ = nullptr;
  QVBoxLayout* footer_ = nullptr;
};

}  // namespace ombrelith::ui
