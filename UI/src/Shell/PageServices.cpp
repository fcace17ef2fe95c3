/*
 * Passes the hub's history changes on to pages as its own signal and saves usage reports through
 * ReportPDF with that hub.
 */
#include "UI/Shell/PageServices.h"

#include "UI/Pages/Reports/ReportPDF.h"

namespace ombrelith::ui {

PageServices::PageServices(AppServices& hub, QObject* parent) : QObject(parent), hub_(hub) {
  connect(&hub_, &AppServices::historyGenerationChanged, this, &PageServices::historyGenerationChanged);
}

void PageServices::saveUsageReport(core::UsageReport::Period period) const { ReportPDF::save(period, hub_); }

}  // namespace ombrelith::ui
