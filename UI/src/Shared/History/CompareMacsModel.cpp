/*
 * Holds the state behind comparing this computer with a saved report, and builds the profiles for
 * both export and import. prepareExport() builds a profile of this computer and raises the
 * exporting flag; the two import paths meet in compareWith(), which builds this computer's profile
 * over the other report's number of days and then presents the pair. Slow work goes through
 * loadOffInterfaceThread() with copies of what it needs. Pass counters, one for exports and one
 * for imports, drop results that a newer request has overtaken.
 */
#include "UI/Shared/History/CompareMacsModel.h"

#include <chrono>

#include "Core/Foundation/Formatters.h"
#include "Core/Records/HistoryStores.h"
#include "Core/Records/Snapshot.h"
#include "Core/Records/Stores.h"
#include "Export/MacModel.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Platform/SystemFacts.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/History/SavedFiles.h"

namespace ombrelith::ui {

CompareMacsModel::Machine CompareMacsModel::liveMachine() {
  // The values are matched by position, so their order has to follow the fields of Machine.
  return {platform::computerName(), exporting::MacModel::marketingName(), exporting::MacModel::chipName(),
          platform::systemWithVersion()};
}

CompareMacsModel::CompareMacsModel() : machine_(liveMachine), host_(HostFacts::live()) {}

CompareMacsModel::~CompareMacsModel() = default;

void CompareMacsModel::setPresented(bool value) {
  // This setter and the ones below signal only a real change and store the value first, so a
  // listener that reads the model back sees the new state and can set the same value without a
  // loop.
  if (value == isPresented_) return;
  isPresented_ = value;
  emit presentedChanged();
}

void CompareMacsModel::setExporting(bool value) {
  if (value == exporting_) return;
  exporting_ = value;
  emit exportingChanged();
}

void CompareMacsModel::setImporting(bool value) {
  if (value == importing_) return;
  importing_ = value;
  emit importingChanged();
}

void CompareMacsModel::setProblem(std::optional<std::string> value) {
  if (value == problem_) return;
  problem_ = std::move(value);
  emit problemChanged();
}

// Both profiles change under one signal, so a listener doesn't see a new report paired with an old
// profile of this computer.
void CompareMacsModel::setComparison(std::optional<core::MacProfile> other, std::optional<core::MacProfile> thisMac) {
  if (other == other_ && thisMac == this_) return;
  other_ = std::move(other);
  this_ = std::move(thisMac);
  emit comparisonChanged();
}

std::string CompareMacsModel::problemText() {
  return uiText("That file isn't an Ombrelith report this version can read.");
}

std::string CompareMacsModel::suggestedName(const std::string& computerName, core::Date now) {
  const std::string name = computerName.empty() ? uiText("Computer") : computerName;
  // The day is taken in UTC, so near midnight it can differ from the local date.
  return SavedFiles::suggestedName(name + " " + core::Formatters::localDay(now, "UTC"));
}

core::MacProfile CompareMacsModel::build(const NextMacLive& live, const std::shared_ptr<core::HistoryStore>& history,
                                         std::int64_t days, core::Date end, const Machine& machine) {
  // Counts back in fixed days of 86,400 seconds, not calendar days: 30 days are 2,592,000 seconds,
  // whatever a clock change does in between.
  const core::Date start = core::dateFromReference(core::referenceSeconds(end) - static_cast<double>(days) * 86'400);
  const auto inputs = NextMacGathering::inputs(live, history.get(), days, end);
  double written = 0, downloaded = 0;
  // Totals need a store that keeps daily history. The cast gives null for another kind of store
  // and for a null history, and both figures then stay 0, as they do when a total has no value.
  if (auto* daily = dynamic_cast<core::DailyHistoryStore*>(history.get())) {
    if (auto total = daily->total({core::Metric::diskWrite}, start, end)) written = *total;
    if (auto total = daily->total({core::Metric::netIn}, start, end)) downloaded = *total;
  }
  core::MacProfile profile;
  profile.formatVersion = core::MacProfile::currentFormatVersion;
  // A computer without a name goes by its model.
  profile.name = machine.computerName.empty() ? machine.model : machine.computerName;
  profile.model = machine.model;
  profile.chip = machine.chip;
  profile.memory = inputs.installedMemory;
  profile.disk = inputs.diskCapacity;
  profile.cores = inputs.performanceCores;
  profile.system = machine.system;
  profile.hasBattery = inputs.hasBattery;
  profile.days = days;
  profile.start = start;
  profile.end = end;
  profile.figures = core::MacProfile::Figures::from(inputs, written, downloaded);
  return profile;
}

NextMacLive CompareMacsModel::live(PageServices& services) const {
  const auto& metrics = services.metrics();
  return NextMacLive::read(metrics.snapshot().get(), metrics.hardware().hasBattery, host_);
}

void CompareMacsModel::prepareExport(PageServices& services, core::Date now) {
  // Numbers this request. If a second export starts before the first is done, the first returns
  // with pass 1, finds exportPass_ at 2 and is dropped.
  const auto pass = ++exportPass_;
  const auto days = days_;
  struct Built {
    core::MacProfile profile;
    std::string name;
  };
  loadOffInterfaceThread(
      services.runner(), this,
      [live = live(services), history = services.history(), days, now, machine = machine_] {
        // Read once, so the profile and the suggested file name speak of the same computer. An
        // empty function gives blank facts instead of a throw.
        const auto facts = machine ? machine() : Machine{};
        return Built{build(live, history, days, now, facts), suggestedName(facts.computerName, now)};
      },
      [this, pass](Built built) {
        if (pass != exportPass_) return;
        document_ = std::move(built.profile);
        documentName_ = std::move(built.name);
        emit documentChanged();
        // Comes last, so whoever reacts to the flag finds the document and its name in place.
        setExporting(true);
      });
}

void CompareMacsModel::importReport(const std::filesystem::path& file, PageServices& services, core::Date now) {
  const auto pass = ++importPass_;
  loadOffInterfaceThread(
      services.runner(), this, [file] { return core::MacProfile::readFile(file); },
      [this, &services, now, pass](std::optional<core::MacProfile> profile) {
        if (pass != importPass_) return;
        if (!profile) {
          setProblem(problemText());
          return;
        }
        // Hands on the same pass, so one number covers reading the file and building the
        // comparison, and a newer import can overtake either stage.
        compareWith(std::move(*profile), services, now, pass);
      });
}

void CompareMacsModel::importProfile(std::optional<core::MacProfile> profile, PageServices& services,
                                     core::Date now) {
  // Counted before the check, so even an unreadable profile cancels an import still under way.
  const auto pass = ++importPass_;
  if (!profile) {
    setProblem(problemText());
    return;
  }
  compareWith(std::move(*profile), services, now, pass);
}

void CompareMacsModel::compareWith(core::MacProfile other, PageServices& services, core::Date now,
                                   std::uint64_t pass) {
  // This computer over the other report's days, whatever `days` holds.
  const auto days = other.days;
  loadOffInterfaceThread(
      services.runner(), this,
      [live = live(services), history = services.history(), days, now, machine = machine_] {
        return build(live, history, days, now, machine ? machine() : Machine{});
      },
      [this, pass, other = std::move(other)](core::MacProfile mine) mutable {
        // The import may have been overtaken while this computer's profile was being built, so the
        // pass is checked again here.
        if (pass != importPass_) return;
        setComparison(std::move(other), std::move(mine));
        // Presented after the comparison is set, so a view that opens on this signal has both
        // profiles to show.
        setPresented(true);
      });
}

bool CompareMacsModel::writeReport(const std::filesystem::path& file, const core::MacProfile& profile) {
  const auto text = profile.encoded();
  // A profile that can't be encoded gives false before the file is touched; otherwise the result
  // is that of the write.
  return text && SavedFiles::write(file, *text);
}

}  // namespace ombrelith::ui
