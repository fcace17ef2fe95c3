#pragma once

// The scripted tour of the main window for demonstrations ("MeasureDemoTour"
// at launch): it waits, if asked, for an outside program's ready file, shows
// one page after another with a caption, opens the slowdown diagnosis once
// and then asks the app to quit. "MeasureDemoClip" restricts the run to one
// named clip, each of its steps three seconds longer. While the tour runs on
// simulated data the diagnosis works on a staged slowdown.

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Records/Snapshot.h"
#include "UI/Foundation/ProductLinks.h"
#include "UI/Foundation/SidebarItem.h"
#include "UI/Shared/Checkup/DemoTourStaging.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {

class AppNavigation;

struct DemoTourStep {
  std::string clip;
  SidebarItem item = SidebarItem::overview;
  std::string caption;
  double seconds = 0;
  bool diagnose = false;

  friend bool operator==(const DemoTourStep&, const DemoTourStep&) = default;
};

namespace DemoTour {
inline constexpr std::string_view readyFileKey = "MeasureDemoReadyFile";
inline constexpr std::string_view clipKey = "MeasureDemoClip";
inline constexpr std::chrono::seconds readyFileWait{30};
inline constexpr std::chrono::milliseconds readyFilePoll{100};

// The whole script: 11 steps, 68 seconds.
const std::vector<DemoTourStep>& allSteps();
// Every step without a clip; with one, the steps of exactly that clip.
std::vector<DemoTourStep> steps(const std::optional<std::string>& clip);
}  // namespace DemoTour

// One run of the tour, driving the navigation. Every outside effect goes
// through a hook so the run can be followed in tests without waiting.
class DemoTourRun : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    // Calls `then` after the pause (a cancelled pause counts as over).
    std::function<void(std::chrono::milliseconds, std::function<void()> then)> pause;
    std::function<bool(const std::filesystem::path&)> fileExists;
    std::function<std::chrono::system_clock::time_point()> now;
    // Opens (true) or closes (false) the slowdown diagnosis.
    std::function<void(bool open)> diagnosis;
    // Asks the application to quit on the next turn of its event loop.
    std::function<void()> quit;
  };

  // Hooks left empty take the real ones: timers, the file system, the wall
  // clock, nothing for the diagnosis, and a deferred application quit.
  DemoTourRun(AppNavigation& navigation, const core::Preferences& preferences, Hooks hooks = {},
              QObject* parent = nullptr);

  void start();
  const QString& caption() const { return caption_; }

 signals:
  void captionChanged();
  void finished();

 private:
  void waitForReadyFile(const std::filesystem::path& file, std::chrono::system_clock::time_point deadline);
  void begin();
  void runStep(std::size_t index);
  void finish();
  void setCaption(QString caption);
  std::optional<std::string> clip() const;

  AppNavigation& navigation_;
  const core::Preferences& preferences_;
  Hooks hooks_;
  std::vector<DemoTourStep> steps_;
  QString caption_;
};

}  // namespace ombrelith::ui
