/*
 * Serves the status image actions and the usage report. Copying or saving an image passes a fresh
 * services struct to ShareActions. The report goes through one ReportFlow per hub, which
 * usageReportFlow creates on first use and finds again later, and saveUsageReport starts a save on
 * it.
 */
#include "UI/Shell/PageFactoryReports.h"

#include <QPointer>

#include "Foundation/CardParts.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Pages/Reports/ReportPDF.h"
#include "UI/Pages/Reports/ShareActions.h"
#include "UI/Shared/History/DayStory.h"
#include "UI/Shared/Day/UsageReportLoader.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

namespace {

// The hub's toast, which outlives what asked for it: a file shown later in
// the file manager may still have something to say.
auto hubToast(AppServices& hub) {
  return [hub = QPointer<AppServices>(&hub)](const std::string& text) {
    if (hub) hub->showToast(text);
  };
}

}  // namespace

ReportsServices reportsServices(AppServices& hub) { return {.metrics = hub.metrics(), .showToast = hubToast(hub)}; }

void copyStatusImage(AppServices& hub, ColorScheme scheme) {
  ShareActions::copyStatusImage(reportsServices(hub), scheme);
}

void saveStatusImageToDownloads(AppServices& hub, ColorScheme scheme) {
  ShareActions::saveStatusImageToDownloads(reportsServices(hub), scheme);
}

ReportFlow& usageReportFlow(AppServices& hub) {
  // Only direct children are searched, so a flow owned by some other object below the hub isn't
  // taken for the hub's own.
  if (auto* existing = hub.findChild<ReportFlow*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
  AppServices* services = &hub;
  ReportFlow::Hooks hooks{
      .load =
          [services](core::UsageReport::Period period, std::string mac, core::Date now,
                     std::function<void(core::UsageReport)> done) {
            // The calendar is read here, and the sources are captured as the lambda is created,
            // both before the work is handed to the runner. The load itself then uses only its
            // captures and doesn't touch the hub.
            const auto calendar = core::LocalCalendar::current();
            loadOffInterfaceThread(
                services->runner(), services,
                [sources = DayStorySources::from(services->pageServices(), services->metrics()), period,
                 mac = std::move(mac), now,
                 calendar] { return UsageReportLoader::load(sources, period, mac, now, calendar); },
                std::move(done));
          },
      .chooseFile = &ReportPDF::chooseFile,
      .reveal = [toast = hubToast(hub)](const std::filesystem::path& file) { showInFiles(file.string(), toast); },
      .toast = [services](const std::string& text) { services->showToast(text); },
      .macName = &ReportPDF::macName,
      .downloads = &ReportPDF::downloads,
  };
  // The hub as parent owns the flow, which keeps the returned reference valid for the hub's
  // lifetime and lets the search above find it next time.
  return *new ReportFlow(std::move(hooks), &hub);
}

void saveUsageReport(core::UsageReport::Period period, AppServices& hub) { usageReportFlow(hub).save(period); }

}  // namespace ombrelith::ui
