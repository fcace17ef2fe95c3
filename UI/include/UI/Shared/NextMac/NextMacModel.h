#pragma once

// The next-computer report: whether its sheet is presented, over how many
// days of history it advises, and the last report built. The main window
// shows the sheet while the model is presented; the sheet builds.

#include <QObject>
#include <cstdint>
#include <optional>

#include "UI/Shared/NextMac/NextMacReport.h"

namespace ombrelith::ui {

class PageServices;

class NextMacModel final : public QObject {
  Q_OBJECT

 public:
  NextMacModel();
  ~NextMacModel() override;

  bool isPresented() const { return isPresented_; }
  // Tells the observers only when the value changes.
  void setPresented(bool presented) {
    if (presented == isPresented_) return;
    isPresented_ = presented;
    emit presentedChanged();
  }
  void present() { setPresented(true); }

  std::int64_t days() const { return days_; }
  void setDays(std::int64_t days);

  const std::optional<NextMacReport>& report() const { return report_; }
  // Always tells the observers.
  void setReport(std::optional<NextMacReport> report);

  // Where the machine's names come from (the hub wires the real reader).
  void setMachineNames(MachineNamesReader reader) { machineNames_ = std::move(reader); }
  // Where the system's own figures come from before the first snapshot.
  void setHostFacts(HostFacts host) { host_ = std::move(host); }

  // Gathers the inputs off the interface thread and stores the report when
  // they are in, but only while `days` still holds the value the build
  // started with: a slower build for another period never replaces the
  // report the sheet shows. `now` is the end of the covered span.
  void build(PageServices& services);
  void build(PageServices& services, core::Date now);
  bool isBuilding() const { return building_ > 0; }

 signals:
  void presentedChanged();
  void daysChanged();
  void reportChanged();
  void buildingChanged();

 private:
  bool isPresented_ = false;
  std::int64_t days_ = 30;
  std::optional<NextMacReport> report_;
  MachineNamesReader machineNames_;
  HostFacts host_;
  int building_ = 0;
};

}  // namespace ombrelith::ui
