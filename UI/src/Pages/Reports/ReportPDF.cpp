#include "UI/Pages/Reports/ReportPDF.h"

#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <system_error>

#include "Core/Foundation/Files.h"
#include "Core/Foundation/Log.h"
#include "Core/Foundation/Paths.h"
#include "Export/MacModel.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Pages/Reports/ReportPages.h"
#include "UI/Pages/Reports/ReportTexts.h"
#include "UI/Shared/Day/DayStory.h"
#include "UI/Shared/Day/UsageReportLoader.h"
#include "UI/Shared/Reports/ExportLook.h"
#include "UI/Shell/AppServices.h"

namespace ombrelith::ui {

namespace {

auto reportLog() { return core::logger("ui", "report"); }

std::optional<std::filesystem::path> reportChooseFile(const std::string& proposedName,
                                                      const std::optional<std::filesystem::path>& startFolder) {
  QFileDialog dialog(nullptr, QString::fromStdString(uiText("Save Report")));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
  // A name typed without ".pdf" gets it before the dialog asks about
  // replacing a file, so the file confirmed is the one written.
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  if (startFolder) dialog.setDirectory(QString::fromStdString(startFolder->string()));
  dialog.selectFile(QString::fromStdString(proposedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

std::optional<std::filesystem::path> reportDownloads() {
  auto folder = core::downloadsDirectory();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

}  // namespace

ReportFlow::ReportFlow(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {
  if (!hooks_.clock) hooks_.clock = &core::WallClock::system();
}

std::string ReportFlow::suggestedName(const core::UsageReport& report, const core::LocalCalendar& calendar) {
  // Translator: report file name; a date range.
  std::string name = uiText("Ombrelith Report, %@.pdf", reportRange(report, calendar));
  std::replace(name.begin(), name.end(), '/', '-');
  std::replace(name.begin(), name.end(), ':', '.');
  return name;
}

void ReportFlow::save(core::UsageReport::Period period) {
  if (preparing_ || !hooks_.load) return;
  preparing_ = true;
  if (hooks_.toast) hooks_.toast(uiText("Preparing the report\u2026"));
  const std::string mac = hooks_.macName ? hooks_.macName() : std::string();
  QPointer<ReportFlow> self(this);
  hooks_.load(period, mac, hooks_.clock->now(), [self](core::UsageReport report) {
    if (self) self->loaded(std::move(report));
  });
}

void ReportFlow::loaded(core::UsageReport report) {
  // From here a new request starts a new flow.
  preparing_ = false;
  if (!hooks_.chooseFile) return;
  const auto folder = hooks_.downloads ? hooks_.downloads() : std::nullopt;
  const auto file = hooks_.chooseFile(suggestedName(report), folder);
  if (!file || file->empty()) return;
  const auto bytes = ReportPDF::pdfData(report);
  if (!bytes) {
    if (hooks_.toast) hooks_.toast(uiText("The report couldn't be made."));
    return;
  }
  // A report is the user's own history: private to them, like our files.
  if (!core::writeFileAtomically(*file,
                                 std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())))) {
    reportLog()->error("Report: write failed");
    if (hooks_.toast) hooks_.toast(uiText("The report couldn't be saved there."));
    return;
  }
  if (hooks_.reveal) hooks_.reveal(*file);
}

std::optional<QByteArray> ReportPDF::pdfData(const core::UsageReport& report, const core::LocalCalendar& calendar) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // One unit a point: the pages are drawn at their printed size.
    writer.setResolution(72);
    writer.setCreator(QString());
    writer.setTitle(QString());
    QPainter painter;
    if (!painter.begin(&writer)) return std::nullopt;
    for (int page = 1; page <= 2; ++page) {
      if (page > 1 && !writer.newPage()) return std::nullopt;
      const ExportLook look;  // the figure-size preference plays no part
      drawReportPage(painter, report, page, calendar);
    }
    painter.end();
  }
  if (bytes.isEmpty()) return std::nullopt;
  return bytes;
}

ReportFlow& ReportPDF::flow(AppServices& services) {
  if (auto* existing = services.findChild<ReportFlow*>(QString(), Qt::FindDirectChildrenOnly)) return *existing;
  ReportFlow::Hooks hooks;
  AppServices* hub = &services;
  hooks.load = [hub](core::UsageReport::Period period, std::string mac, core::Date now,
                     std::function<void(core::UsageReport)> done) {
    const auto calendar = core::LocalCalendar::current();
    loadOffInterfaceThread(
        hub->runner(), hub,
        [sources = DayStorySources::from(*hub), period, mac = std::move(mac), now, calendar] {
          return UsageReportLoader::load(sources, period, mac, now, calendar);
        },
        std::move(done));
  };
  hooks.chooseFile = &reportChooseFile;
  hooks.reveal = [hub = QPointer<AppServices>(hub)](const std::filesystem::path& file) {
    showInFiles(file.string(), [hub](const std::string& text) {
      if (hub) hub->showToast(text);
    });
  };
  hooks.toast = [hub](const std::string& text) { hub->showToast(text); };
  hooks.macName = [] { return exporting::MacModel::marketingName() + ", " + exporting::MacModel::chipName(); };
  hooks.downloads = &reportDownloads;
  return *new ReportFlow(std::move(hooks), &services);
}

void ReportPDF::save(core::UsageReport::Period period, AppServices& services) { flow(services).save(period); }

}  // namespace ombrelith::ui
