#pragma once

// The reports as the running app makes them: the status image's actions
// with what they use taken from the hub, and the hub's one usage-report
// flow.

#include "Core/Reports/UsageReport.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

class AppServices;
class ReportFlow;
struct ReportsServices;

ReportsServices reportsServices(AppServices& hub);
// The toolbar's Share menu: the status image in `scheme`, copied or saved
// to Downloads, each ending in a toast.
void copyStatusImage(AppServices& hub, ColorScheme scheme);
void saveStatusImageToDownloads(AppServices& hub, ColorScheme scheme);

// The hub's one flow, made on first use: the menu commands, the weekly
// summary and the pages' save hook go through it.
ReportFlow& usageReportFlow(AppServices& hub);
void saveUsageReport(core::UsageReport::Period period, AppServices& hub);

}  // namespace ombrelith::ui
