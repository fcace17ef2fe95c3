#pragma once

// The apps open but unused for days that still hold much memory: the search
// the sheet, the checkup and the slowdown diagnosis share, and the sheet's
// model, which lists them and quits them one at a time through the shared
// confirmation flow.

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Core/Foundation/Date.h"
#include "Core/Foundation/UUID.h"
#include "Core/Slowdown/UnusedApp.h"
#include "UI/Shared/Checkup/QuitRequests.h"

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class PageServices;

// What the sheet's model uses of the app: the page services and the
// preferences the search reads, when this run of the app began, and the quit
// requests. The references must outlive the model.
struct UnusedAppsServices {
  PageServices& page;
  core::Preferences& preferences;
  core::Date launchedAt;
  QuitRequestServices quit;
};

class UnusedAppsModel final : public QObject {
  Q_OBJECT

 public:
  // Seconds in the demonstration that every app counts as running.
  static constexpr double simulatedLaunchAge = 1'728'000;  // 20 days

  using Answer = std::function<void(std::vector<core::UnusedApp>)>;

  // The search. Never fails: the preference "recordsTimeInFront" stored as
  // false, no snapshot yet, a history store that keeps no time in front or
  // nothing recorded answer an empty list. The store is read on the
  // services' runner; the answer arrives on the interface thread. A live
  // search never counts from before `launchedAt`, when this run of the app
  // began.
  static void find(PageServices& services, core::Preferences& preferences, core::Date launchedAt, core::Date now,
                   Answer answer);

  explicit UnusedAppsModel(UnusedAppsServices services);

  // Shows the sheet and starts a fresh search.
  void open();
  // Quits one row's app with the confirmation shown over the sheet. The row
  // leaves once that very request has run, whatever came of it; a cancelled
  // or dropped request leaves the list alone.
  void quit(const std::string& appID);
  // The row being quit has run: it leaves the list.
  void quitFinished(const core::UUID& request);

  // Shows a finished search's answer at once (the gallery's fixed looks).
  void showApps(std::vector<core::UnusedApp> apps);

  bool isPresented() const { return isPresented_; }
  void setPresented(bool presented);
  const std::vector<core::UnusedApp>& apps() const { return apps_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& quitting() const { return quitting_; }

 signals:
  void presentedChanged();
  void changed();  // apps, isLoading or quitting

 private:
  void forgetRequest();

  UnusedAppsServices services_;
  bool isPresented_ = false;
  std::vector<core::UnusedApp> apps_;
  bool isLoading_ = false;
  std::optional<std::string> quitting_;
  std::optional<core::UUID> request_;  // the request of the row being quit
  QMetaObject::Connection watch_;
};

}  // namespace ombrelith::ui
