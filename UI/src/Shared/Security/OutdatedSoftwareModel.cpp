/*
 * Keeps the list of installed software, the last vulnerability scan and the state of an upgrade.
 * refresh() reads the inventory when forced or when it has aged, then moves on to the scan if the
 * preference allows it. An upgrade is planned, confirmed and run, and ends in a forced refresh.
 * Calls to the source go through the runner, and their answers are applied on the application's
 * thread.
 */
#include "UI/Shared/Security/OutdatedSoftwareModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/JsonCoding.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

OMBRELITH_JSON_FIELDS(OutdatedSoftwareModel::SavedScan);

namespace {

double softwareSecondsBetween(core::Date from, core::Date to) {
  return core::referenceSeconds(to) - core::referenceSeconds(from);
}

}  // namespace

OutdatedSoftwareModel::OutdatedSoftwareModel(core::Preferences& defaults)
    : defaults_(defaults),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }),
      clock_([] { return core::WallClock::system().now(); }),
      calendar_(core::LocalCalendar::current()) {
  // Brings back the scan of an earlier run, so its findings can be merged as soon as the inventory
  // has been read.
  loadScan();
}

// Runs work through runner_ and posts apply to the application object, so apply may change members
// and emit signals. work must not touch the model, which may be gone by then. If it is, apply is
// dropped, and a done callback held in it never runs.
template <class Work, class Apply>
void OutdatedSoftwareModel::offThread(Work work, Apply apply) {
  QPointer<OutdatedSoftwareModel> self(this);
  runner_([self, work = std::move(work), apply = std::move(apply)]() mutable {
    auto result = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, apply = std::move(apply), result = std::move(result)]() mutable {
          if (self) apply(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

// An unset preference counts as off.
bool OutdatedSoftwareModel::checksVulnerabilities() const {
  return defaults_.boolean(checksKey).value_or(false);
}

void OutdatedSoftwareModel::loadScan() {
  const auto text = defaults_.jsonText(scanKey);
  if (!text) return;
  // Unreadable bytes count as no scan and stay stored until a scan replaces them.
  if (auto decoded = core::json::decodeText<SavedScan>(*text)) scan_ = std::move(*decoded);
}

void OutdatedSoftwareModel::storeScan(const SavedScan& scan) {
  (void)defaults_.setJSON(scanKey, core::json::encodeText(scan));
}

void OutdatedSoftwareModel::present() {
  setPresented(true);
  // Forces only the inventory read; the scan still follows its own age limit.
  refresh(true, clock_());
}

void OutdatedSoftwareModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit changed();
}

void OutdatedSoftwareModel::refresh(bool force, core::Date now, Done done) {
  // Runs after the inventory on each path, because the two age separately. It either calls done
  // itself or hands it to the check, so done runs once at the very end.
  const auto scanStep = [this, now, done] {
    // The scan's time is saved with it, so a restart does not bring on a new scan early.
    const bool scanFresh = scan_ && softwareSecondsBetween(scan_->at, now) < scanFreshSeconds;
    if (!checksVulnerabilities() || scanFresh) {
      if (done) done();
      return;
    }
    checkVulnerabilities(now, done);
  };
  const bool fresh = readAt && softwareSecondsBetween(*readAt, now) < inventoryFreshSeconds;
  if ((!force && fresh) || !source) {
    scanStep();
    return;
  }
  // Loading is announced only while there is nothing to show; a later read leaves the old list in
  // view.
  isLoading_ = items.empty();
  if (isLoading_) emit changed();
  offThread([source = source] { return source->inventory(); },
            [this, now, scanStep](std::vector<core::InstalledSoftware> answer) {
              items = std::move(answer);
              // Takes the time of the request, not of the answer, so the age includes the read
              // itself.
              readAt = now;
              isLoading_ = false;
              emit changed();
              scanStep();
            });
}

std::vector<std::pair<core::InstalledSoftware, core::SoftwareConcern>> OutdatedSoftwareModel::needingAttention(
    core::Date now) const {
  // Merges into a copy, so items stays as the inventory gave it, and turning the preference off
  // hides the scan's findings without deleting them. Findings are matched by name, for Homebrew
  // items only; a name without any keeps the vulnerabilities it came with.
  auto merged = items;
  if (checksVulnerabilities() && scan_) {
    for (auto& item : merged) {
      if (item.origin != core::InstalledSoftware::Origin::homebrew) continue;
      auto found = scan_->found.find(item.name);
      if (found != scan_->found.end() && !found->second.empty()) item.vulnerabilities = found->second;
    }
  }
  return core::SoftwareAssessment::needingAttention(merged, now, calendar_);
}

void OutdatedSoftwareModel::checkVulnerabilities(core::Date now, Done done) {
  // While a check is running a second one is turned away, and its done runs at once without
  // waiting for the first.
  if (!checksVulnerabilities() || isChecking_ || !source) {
    if (done) done();
    return;
  }
  isChecking_ = true;
  emit changed();
  offThread([source = source] { return source->vulnerabilities(); },
            [this, now, done = std::move(done)](std::optional<core::VulnerabilityScan> answer) {
              if (answer) {
                scan_ = SavedScan{std::move(answer->found), std::move(answer->skipped), now};
                storeScan(*scan_);
              } else {
                // A failed check keeps the earlier scan and its time, so a later refresh() tries
                // again once that scan is no longer fresh.
                core::logger("ui", "software")->error("The vulnerability check didn't run");
              }
              isChecking_ = false;
              emit changed();
              if (done) done();
            });
}

void OutdatedSoftwareModel::prepareUpgrade(std::vector<std::string> formulae, Done done) {
  if (formulae.empty() || isUpgrading_ || !source) {
    if (done) done();
    return;
  }
  offThread([source = source, formulae] { return source->upgradePlan(formulae); },
            [this, formulae, done = std::move(done)](std::vector<std::string> answer) {
              // Plan and confirmation are set together before the signal, so a listener sees both.
              // Nothing is upgraded until upgrade() is called.
              plan_ = std::move(answer);
              confirming = core::UpgradeConfirmation{formulae, clock_()};
              emit changed();
              if (done) done();
            });
}

void OutdatedSoftwareModel::cancelConfirmation() {
  if (!confirming && plan_.empty()) return;
  confirming.reset();
  plan_.clear();
  emit changed();
}

void OutdatedSoftwareModel::upgrade(Done done) {
  if (!confirming) {
    if (done) done();
    return;
  }
  // The list is copied into the by-value parameter before the other overload resets confirming,
  // which would otherwise destroy it while in use.
  upgrade(confirming->formulae, std::move(done));
}

void OutdatedSoftwareModel::upgrade(std::vector<std::string> confirmed, Done done) {
  if (confirmed.empty() || isUpgrading_ || !source) {
    if (done) done();
    return;
  }
  confirming.reset();
  isUpgrading_ = true;
  emit changed();
  offThread(
      [source = source, confirmation = core::UpgradeConfirmation{confirmed, clock_()}] {
        return source->upgrade(confirmation);
      },
      [this, confirmed, done = std::move(done)](core::UpgradeResult result) mutable {
        isUpgrading_ = false;
        const std::string list = core::Formatters::andList(confirmed);
        outcome_ = result.succeeded
                       ? uiText("Upgraded %@.", list)
                       : uiText("Homebrew couldn't upgrade %@. Run brew upgrade in a terminal to see why.", list);
        emit changed();
        // The inventory is read again after a failure too, since a failed run may still have
        // changed some of the packages.
        refresh(true, clock_(), [this, succeeded = result.succeeded, done = std::move(done)]() mutable {
          // New versions make the saved scan outdated whatever its age, so this check skips the
          // freshness test.
          if (succeeded && checksVulnerabilities()) {
            checkVulnerabilities(clock_(), std::move(done));
          } else if (done) {
            done();
          }
        });
      });
}

void OutdatedSoftwareModel::dismissOutcome() {
  if (!outcome_) return;
  outcome_.reset();
  emit changed();
}

}  // namespace ombrelith::ui
