#pragma once

// The comparison of this computer with another one, through a report file
// and nothing else: this computer's report is saved where the user says,
// carried over by any means and opened on the other computer, which builds
// its own profile over the same number of days and shows the two side by
// side. One model for the app's lifetime; the History page's Compare card
// binds its file choosers, sheet and alert to the flags here.
//
// Reading a file and building a profile block, so both run off the
// interface thread. An import sets the other profile and this computer's
// together, and the answer of an import (or export) that a newer one
// replaced is dropped, so the sheet never pairs reports of two lengths.

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "Core/Foundation/Date.h"
#include "Core/Reports/MacProfile.h"
#include "UI/Shared/NextMac/NextMacReport.h"

namespace ombrelith::core {
class HistoryStore;
}  // namespace ombrelith::core

namespace ombrelith::ui {

class PageServices;

class CompareMacsModel final : public QObject {
  Q_OBJECT

 public:
  static constexpr std::int64_t defaultDays = 30;

  // What the system says of this computer.
  struct Machine {
    std::string computerName;  // empty when none is set
    std::string model;
    std::string chip;
    std::string system;  // "Debian GNU/Linux 12"
  };
  using MachineReader = std::function<Machine()>;
  // The live reader: hostname1 (or the host name), the firmware's names and
  // os-release. Blocks on the system bus: off the interface thread.
  static Machine liveMachine();

  CompareMacsModel();
  ~CompareMacsModel() override;

  bool isPresented() const { return isPresented_; }
  bool isExporting() const { return exporting_; }
  bool isImporting() const { return importing_; }
  std::int64_t days() const { return days_; }
  const std::optional<core::MacProfile>& other() const { return other_; }
  const std::optional<core::MacProfile>& thisMac() const { return this_; }
  const std::optional<core::MacProfile>& document() const { return document_; }
  // The name the save chooser proposes for the document.
  const std::string& documentName() const { return documentName_; }
  const std::optional<std::string>& problem() const { return problem_; }

  // Each tells its observers only when the value changes.
  void setPresented(bool value);
  void setExporting(bool value);
  void setImporting(bool value);
  void setProblem(std::optional<std::string> value);
  // Both profiles at once (an import's result).
  void setComparison(std::optional<core::MacProfile> other, std::optional<core::MacProfile> thisMac);

  // Builds this computer's report of the last `days` days, then opens the
  // save chooser (exporting). The comparison is left as it was.
  void prepareExport(PageServices& services, core::Date now);
  // Reads the report at `file` and builds this computer's profile over its
  // days, then shows both; a file that is no readable report raises the
  // alert and leaves an earlier comparison as it was.
  void importReport(const std::filesystem::path& file, PageServices& services, core::Date now);
  // The same for a report already read (the desktop's open request); none
  // raises the alert.
  void importProfile(std::optional<core::MacProfile> profile, PageServices& services, core::Date now);
  // Writes a report where the user chose; false when it could not be saved.
  static bool writeReport(const std::filesystem::path& file, const core::MacProfile& profile);

  // "That file isn't an Ombrelith report this version can read."
  static std::string problemText();
  // "<computer name, or Computer> 2026-03-09" (the day in UTC), made safe
  // as a file name.
  static std::string suggestedName(const std::string& computerName, core::Date now);

  // The profile of this computer over the `days` days before `end`, from
  // the gathered inputs and the span's written and downloaded totals (0
  // without a daily view or when a total fails). Blocks.
  static core::MacProfile build(const NextMacLive& live, const std::shared_ptr<core::HistoryStore>& history,
                                std::int64_t days, core::Date end, const Machine& machine);

  // Where this computer's facts come from (the live reader unless set).
  void setMachineReader(MachineReader reader) { machine_ = std::move(reader); }
  void setHostFacts(HostFacts host) { host_ = std::move(host); }

 signals:
  void presentedChanged();
  void exportingChanged();
  void importingChanged();
  void comparisonChanged();
  void documentChanged();
  void problemChanged();

 private:
  NextMacLive live(PageServices& services) const;
  void compareWith(core::MacProfile other, PageServices& services, core::Date now, std::uint64_t pass);

  bool isPresented_ = false;
  bool exporting_ = false;
  bool importing_ = false;
  std::int64_t days_ = defaultDays;
  std::optional<core::MacProfile> other_;
  std::optional<core::MacProfile> this_;
  std::optional<core::MacProfile> document_;
  std::string documentName_;
  std::optional<std::string> problem_;
  MachineReader machine_;
  HostFacts host_;
  std::uint64_t importPass_ = 0;
  std::uint64_t exportPass_ = 0;
};

}  // namespace ombrelith::ui
