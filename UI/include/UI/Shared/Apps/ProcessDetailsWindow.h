#pragma once

// The process details window, a sheet over the app list while the
// navigation names a pid to show (Get Info): a header with the process's
// icon, name, pid, owner and uptime (and Back after walking up the parent
// chain), the Overview, Open Files and Network tabs, and a footer with Quit
// and Force Quit through the one confirm-then-terminate flow. While shown it
// reads the process every 2 seconds, asks the live model for system
// processes' figures, and draws the process's CPU and memory since it
// opened.

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Core/Records/Snapshot.h"
#include "Core/Records/Termination.h"
#include "UI/Foundation/Required.h"
#include "UI/Shared/Apps/ProcessDetailsModel.h"

class QLabel;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace ombrelith::projects {
class ProcessDetailsSource;
}  // namespace ombrelith::projects

namespace ombrelith::ui {

class ConfirmedAction;
class LiveMetrics;
class ProcessFilesTab;
class ProcessNetworkTab;
class ProcessOverviewTab;

class ProcessDetailsWindow : public QDialog {
  Q_OBJECT

 public:
  enum class Tab { overview, files, network };
  using Runner = ProcessDetailsModel::Runner;
  // Files the quit confirmation for the process with the presenter `window`;
  // `seenAt` is when the details the user saw were read.
  using QuitRequest = std::function<void(const core::ProcessSample&, core::TerminationMode, core::Date seenAt)>;

  struct Services {
    std::shared_ptr<projects::ProcessDetailsSource> source;
    Runner runner;
    LiveMetrics& metrics;
    Required<QuitRequest> quit;
    // Whether reverse lookups are allowed now.
    Required<std::function<bool()>> allowsLookups;
    std::int32_t ownPID;
    // When set, the window shows the flow's confirmations for the window
    // itself (a host that shows them leaves it empty).
    ConfirmedAction* confirmations = nullptr;
  };

  ProcessDetailsWindow(std::int32_t pid, Services services, QWidget* parent = nullptr);
  ~ProcessDetailsWindow() override;

  // A "Done" button that runs the action (Return triggers it).
  void setDoneAction(std::function<void()> done);

  ProcessDetailsModel& model() { return model_; }
  // The pid the window was opened on (the model's moves with the chain).
  std::int32_t openedPID() const { return openedPID_; }
  const ProcessTrail& trail() const { return trail_; }
  Tab tab() const { return tab_; }
  void setTab(Tab tab);
  ProcessOverviewTab& overviewTab() { return *overview_; }
  ProcessFilesTab& filesTab() { return *files_; }
  ProcessNetworkTab& networkTab() { return *network_; }

  // What shows, for tests and renders.
  QString titleText() const;
  QString subtitleText() const;
  // Empty while the back button is hidden.
  QString backText() const;
  QString bannerText() const;
  QString reasonText() const;
  bool quitEnabled() const;
  bool showsLoading() const;
  bool showsExited() const;
  QString exitedText() const;
  bool hasDoneButton() const;

  void requestQuit(core::TerminationMode mode);
  // Takes a snapshot into the trail (the window does this for every new one).
  void takeSnapshot();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  // Says in the footer that nothing could show a file (Show in Files).
  void tellFilesFailed(const std::string& text);
  void presentConfirmation();

  Services services_;
  std::int32_t openedPID_;
  ProcessDetailsModel model_;
  Tab tab_ = Tab::overview;
  ProcessTrail trail_;
  bool shown_ = false;
  std::function<void()> done_;

  QLabel* icon_ = nullptr;
  QLabel* title_ = nullptr;
  QLabel* subtitle_ = nullptr;
  QToolButton* back_ = nullptr;
  QLabel* banner_ = nullptr;
  QStackedWidget* area_ = nullptr;
  QLabel* exited_ = nullptr;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* tabPages_ = nullptr;
  ProcessOverviewTab* overview_ = nullptr;
  ProcessFilesTab* files_ = nullptr;
  ProcessNetworkTab* network_ = nullptr;
  QLabel* reason_ = nullptr;
  // Why the last Show in Files showed nothing; the footer shows it where no
  // reason against quitting takes its place.
  std::string filesFailure_;
  QPushButton* quit_ = nullptr;
  QPushButton* forceQuit_ = nullptr;
  QPushButton* doneButton_ = nullptr;
  QPointer<QMessageBox> confirmation_;
};

}  // namespace ombrelith::ui
