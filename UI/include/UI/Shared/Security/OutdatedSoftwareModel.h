#pragma once

// The Security page's outdated software: the last inventory of installed
// developer software, the last opt-in vulnerability scan (kept across
// launches in the preferences), which items need attention now and why, and
// a package-manager upgrade the user confirmed. Everything here is touched on
// the interface thread; the source's blocking calls run through the runner
// and their answers come back to the interface thread.

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Developer/InstalledSoftwareSource.h"
#include "Core/Developer/SoftwareAssessment.h"
#include "Core/Foundation/Date.h"
#include "Core/Foundation/JsonFwd.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Core/Foundation/Record.h"

namespace ombrelith::core {
class Preferences;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class OutdatedSoftwareModel final : public QObject {
  Q_OBJECT

 public:
  // The last successful scan; `at` is the moment it was asked for.
  struct SavedScan {
    std::map<std::string, std::vector<core::Vulnerability>> found;
    std::vector<std::string> skipped;
    core::Date at;
    friend bool operator==(const SavedScan&, const SavedScan&) = default;
  };

  static constexpr double inventoryFreshSeconds = 21'600;
  static constexpr double scanFreshSeconds = 86'400;
  static constexpr std::string_view checksKey = "privacy.checksVulnerabilities";
  static constexpr std::string_view scanKey = "software.vulnerabilityScan";

  using Runner = std::function<void(std::function<void()>)>;
  using Clock = std::function<core::Date()>;
  using Done = std::function<void()>;

  explicit OutdatedSoftwareModel(core::Preferences& defaults);
  core::Preferences& defaults() const { return defaults_; }

  void setRunner(Runner runner) { runner_ = std::move(runner); }
  void setClock(Clock clock) { clock_ = std::move(clock); }
  void setCalendar(core::LocalCalendar calendar) { calendar_ = std::move(calendar); }

  // The hub puts a new source here, empties `items`, clears `readAt` and
  // `confirming`.
  std::shared_ptr<core::InstalledSoftwareSource> source;
  std::vector<core::InstalledSoftware> items;
  std::optional<core::Date> readAt;
  // The formulae waiting for the user's confirmation.
  std::optional<core::UpgradeConfirmation> confirming;

  bool isPresented() const { return isPresented_; }
  bool isLoading() const { return isLoading_; }
  bool isChecking() const { return isChecking_; }
  bool isUpgrading() const { return isUpgrading_; }
  const std::optional<SavedScan>& scan() const { return scan_; }
  const std::vector<std::string>& plan() const { return plan_; }
  const std::optional<std::string>& outcome() const { return outcome_; }
  bool checksVulnerabilities() const;

  // Shows the sheet and refreshes at once.
  void present();
  void setPresented(bool presented);
  // Reads the inventory when forced or six hours old, then scans when the
  // user opted in and the saved scan is a day old.
  void refresh(bool force, core::Date now, Done done = {});
  // The items with a concern, most serious first; the saved scan's findings
  // stand in for a formula's own when the user opted in.
  std::vector<std::pair<core::InstalledSoftware, core::SoftwareConcern>> needingAttention(core::Date now) const;
  // One scan; nothing while one runs or without the opt-in.
  void checkVulnerabilities(core::Date now, Done done = {});
  // Asks for the plan of upgrading these formulae, then for confirmation.
  void prepareUpgrade(std::vector<std::string> formulae, Done done = {});
  // The confirmation was cancelled.
  void cancelConfirmation();
  // "Upgrade" in the confirmation: upgrades exactly the formulae it showed,
  // handed over here, whether or not its dismissal already cleared
  // `confirming`.
  void upgrade(std::vector<std::string> confirmed, Done done = {});
  // Upgrades the formulae in `confirming`.
  void upgrade(Done done = {});
  void dismissOutcome();

 signals:
  void changed();

 private:
  template <class Work, class Apply>
  void offThread(Work work, Apply apply);
  void loadScan();
  void storeScan(const SavedScan& scan);

  core::Preferences& defaults_;
  Runner runner_;
  Clock clock_;
  core::LocalCalendar calendar_;
  bool isPresented_ = false;
  bool isLoading_ = false;
  bool isChecking_ = false;
  bool isUpgrading_ = false;
  std::optional<SavedScan> scan_;
  std::vector<std::string> plan_;
  std::optional<std::string> outcome_;
};
OMBRELITH_RECORD(OutdatedSoftwareModel::SavedScan, found, skipped, at);
OMBRELITH_JSON_CODING(OutdatedSoftwareModel::SavedScan);

}  // namespace ombrelith::ui
