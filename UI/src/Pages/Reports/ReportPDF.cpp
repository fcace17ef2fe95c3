/*
 * Saves a usage report as a two-page PDF, from the request to the finished file. ReportFlow::save
 * loads the report through a hook and loaded carries on: it asks where to save, draws the PDF in
 * memory, writes it and reveals it. The hooks supply loading, dialog, messages and clock, and
 * preparing_ ignores further requests while a report loads. ReportPDF holds the drawing into
 * bytes, the save dialog and the folder lookup.
 */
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
#include "UI/Shared/Reports/ExportLook.h"

namespace ombrelith::ui {

namespace {

auto reportLog() { return core::logger("ui", "report"); }

}  // namespace

std::optional<std::filesystem::path> ReportPDF::chooseFile(const std::string& proposedName,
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

// The error_code overload makes a folder that can't be checked count as missing instead of
// throwing.
std::optional<std::filesystem::path> ReportPDF::downloads() {
  auto folder = core::downloadsDirectory();
  std::error_code error;
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder;
}

std::string ReportPDF::macName() {
  return exporting::MacModel::marketingName() + ", " + exporting::MacModel::chipName();
}

ReportFlow::ReportFlow(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {
  // A clock passed in the hooks isn't owned here and must outlive the flow.
  if (!hooks_.clock) hooks_.clock = &core::WallClock::system();
}

std::string ReportFlow::suggestedName(const core::UsageReport& report, const core::LocalCalendar& calendar) {
  // Translator: report file name; a date range.
  std::string name = uiText("Ombrelith Report, %@.pdf", reportRange(report, calendar));
  // A date range can contain slashes or colons, depending on how it's written. A slash would split
  // the name into folders, so "1/5" becomes "1-5".
  std::replace(name.begin(), name.end(), '/', '-');
  std::replace(name.begin(), name.end(), ':', '.');
  return name;
}

// preparing_ is cleared only in loaded, so the load hook has to call back before another save is
// accepted. The QPointer covers a flow destroyed while the report loads; the callback then does
// nothing.
void ReportFlow::save(core::UsageReport::Period period) {
  if (preparing_) return;
  preparing_ = true;
  hooks_.toast(uiText("Preparing the report\u2026"));
  const std::string mac = hooks_.macName();
  QPointer<ReportFlow> self(this);
  hooks_.load(period, mac, hooks_.clock->now(), [self](core::UsageReport report) {
    if (self) self->loaded(std::move(report));
  });
}

void ReportFlow::loaded(core::UsageReport report) {
  // From here a new request starts a new flow.
  preparing_ = false;
  const auto folder = hooks_.downloads();
  const auto file = hooks_.chooseFile(suggestedName(report), folder);
  // Cancelling the dialog ends the flow without a message, and before the PDF is drawn.
  if (!file || file->empty()) return;
  const auto bytes = ReportPDF::pdfData(report);
  if (!bytes) {
    hooks_.toast(uiText("The report couldn't be made."));
    return;
  }
  // A report is the user's own history: private to them, like our files.
  if (!core::writeFileAtomically(*file,
                                 std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size())))) {
    reportLog()->error("Report: write failed");
    hooks_.toast(uiText("The report couldn't be saved there."));
    return;
  }
  hooks_.reveal(*file);
}

// Gives nothing when the buffer, the painter or the second page can't be started, or when no bytes
// came out.
std::optional<QByteArray> ReportPDF::pdfData(const core::UsageReport& report, const core::LocalCalendar& calendar) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return std::nullopt;
  {
    // The inner scope ends the writer before the bytes are checked. The painter is declared after
    // the writer, so on an early return it's destroyed first, while its device still exists.
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    // No margins from the writer, because the pages keep their own inset.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    // One unit a point: the pages are drawn at their printed size.
    writer.setResolution(72);
    writer.setCreator(QString());
    writer.setTitle(QString());
    QPainter painter;
    if (!painter.begin(&writer)) return std::nullopt;
    for (int page = 1; page <= 2; ++page) {
      // The writer begins with its first page open, so a new one is needed only before the second.
      if (page > 1 && !writer.newPage()) return std::nullopt;
      const ExportLook look;  // the figure-size preference plays no part
      drawReportPage(painter, report, page, calendar);
    }
    painter.end();
  }
  if (bytes.isEmpty()) return std::nullopt;
  return bytes;
}

}  // namespace ombrelith::ui
