#pragma once

// The card below the Startup page's header: what the last start of the
// computer cost. One line says how soon the processor calmed down after
// login, one when that login was and how busy the processor was over the
// ten minutes after it; below, the busiest apps of those ten minutes as
// buttons that open each app's history, those that start with the computer
// marked. The page places the card only while it holds a report.

#include <QWidget>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Records/AppIdentity.h"
#include "UI/Shared/Startup/StartupReport.h"

class QPushButton;

namespace ombrelith::ui {

class StartupCostCard : public QWidget {
  Q_OBJECT

 public:
  using ShowHistory = std::function<void(const core::AppIdentity&)>;

  StartupCostCard(StartupReport report, std::set<std::string> startsAtLogin, ShowHistory showHistory,
                  QWidget* parent = nullptr);

  // "Still busy…", "Calm within a minute…" or "Settled {duration}…".
  static std::string headline(const core::StartupCost& cost);
  // The boot's weekday and time in the zone (empty: the current one) and
  // the average processor use over the ten minutes after the login.
  static std::string summary(const core::StartupCost& cost, std::string_view zoneID = {});
  // "hourglass" while it never settled, else "power".
  static std::string_view symbolName(const core::StartupCost& cost);
  // An app without an app ID never counts as starting with the computer.
  static bool startsWithComputer(const core::AppIdentity& app, const std::set<std::string>& startsAtLogin);
  static std::string appToolTip(const core::AppIdentity& app, bool startsWithComputer);

  const std::vector<QPushButton*>& appButtons() const { return buttons_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<QPushButton*> buttons_;
};

}  // namespace ombrelith::ui
