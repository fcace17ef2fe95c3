/*
 * Keeps the latest reports on photo libraries and fetches them away from the interface thread.
 * refresh replaces the whole list and measure a single entry; both give their work to runner_ and
 * bring the result back through the application's event queue, where setReports stores it and
 * signals. Each job carries the generation number it started with, so a result from a source since
 * replaced by useSource is dropped.
 */
#include "UI/Pages/Storage/PhotosLibraryModel.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"

namespace ombrelith::ui {

namespace {

// The pointer is tested when the queued call runs, not on the worker, because the model may be
// deleted in between. The work then touches the model on the application's thread and needs no
// lock.
template <class Work>
void backOnInterfaceThread(QPointer<PhotosLibraryModel> model, Work work) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [model, work = std::move(work)]() mutable {
        if (model) work(*model);
      },
      Qt::QueuedConnection);
}

}  // namespace

PhotosLibraryModel::PhotosLibraryModel(std::shared_ptr<core::PhotosLibrarySource> source, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      runner_([](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); }) {}

void PhotosLibraryModel::setReports(std::optional<std::vector<core::PhotosLibraryReport>> reports) {
  // An unchanged result gives no signal, which spares listeners a rebuild.
  if (reports == reports_) return;
  reports_ = std::move(reports);
  emit reportsChanged();
}

void PhotosLibraryModel::useSource(std::shared_ptr<core::PhotosLibrarySource> source) {
  source_ = std::move(source);
  // Jobs of the old source will find another number and return before touching isLoading_, which
  // may by then belong to a job of the new source.
  ++generation_;
  // A measurement of the old source still running no longer counts.
  isLoading_ = false;
  // Otherwise the next refresh could take the old source's measurement for a fresh one and skip
  // the new source.
  measuredAt_.reset();
  setReports(std::nullopt);
}

void PhotosLibraryModel::refresh(core::Date now) {
  if (isLoading_ || !source_) return;
  // A measurement dated after now (the clock was set back) is not fresh.
  if (measuredAt_ && now >= *measuredAt_ && std::chrono::duration<double>(now - *measuredAt_).count() < reuseSeconds)
    return;
  isLoading_ = true;
  QPointer<PhotosLibraryModel> self(this);
  // The job holds its own share of the source, which stays alive even if useSource swaps it
  // meanwhile.
  runner_([self, source = source_, generation = generation_, now] {
    auto reports = source->report();
    backOnInterfaceThread(self, [generation, now, reports = std::move(reports)](PhotosLibraryModel& model) mutable {
      if (generation != model.generation_) return;
      // The date is that of the request: a measurement asked for at second 100 and done at 130
      // ages from 100.
      model.measuredAt_ = now;
      model.isLoading_ = false;
      model.setReports(std::move(reports));
    });
  });
}

void PhotosLibraryModel::measure(const std::string& path) {
  if (!source_) return;
  QPointer<PhotosLibraryModel> self(this);
  runner_([self, source = source_, generation = generation_, path] {
    auto report = source->measure(path);
    backOnInterfaceThread(self, [generation, report = std::move(report)](PhotosLibraryModel& model) {
      // The list is looked up on return, as it may have changed since the click. A path no longer
      // in it changes nothing.
      if (generation != model.generation_ || !model.reports_) return;
      auto reports = *model.reports_;
      for (auto& each : reports)
        if (each.path == report.path) each = report;
      model.setReports(std::move(reports));
    });
  });
}

std::vector<PhotosLibraryModel::Row> PhotosLibraryModel::rows(const core::PhotosLibraryParts& parts) {
  std::vector<Row> out{
      {uiText("Originals"), uiText("The photos and videos as they were taken or imported, those on this computer."),
       parts.originals},
      {uiText("Edits"), uiText("The edited versions Photos has saved of what you've changed."), parts.edits},
      {uiText("Thumbnails and previews"), uiText("Smaller copies Photos makes itself and can make again."),
       parts.thumbnails},
      {uiText("Shared albums"), uiText("The folder Photos keeps shared albums in, as far as they're on this computer."),
       parts.sharedAlbums},
      {uiText("Database"), uiText("What Photos knows about your library: albums, faces, places, searches."),
       parts.database},
      {uiText("Everything else"), uiText("The rest of the library's folders: caches, analysis and sync records."),
       parts.other},
  };
  std::erase_if(out, [](const Row& row) { return row.bytes == 0; });
  // Largest first, with ties in the order above: originals 5, edits 0, thumbnails 8 and database 5
  // become thumbnails, originals, database.
  std::stable_sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.bytes > b.bytes; });
  return out;
}

std::string PhotosLibraryModel::summary(const std::vector<core::PhotosLibraryReport>& reports) {
  double total = 0;
  bool measured = false;
  bool noAccess = false;
  for (const auto& report : reports) {
    if (const auto* parts = std::get_if<core::PhotosLibraryReport::Measured>(&report.state)) {
      total += static_cast<double>(parts->parts.total());
      measured = true;
    } else if (std::holds_alternative<core::PhotosLibraryReport::NoAccess>(report.state)) {
      noAccess = true;
    }
  }
  // One measured library decides the text: with one measured and one unreadable, only the measured
  // total is named.
  if (measured) return uiText("Photos library: %@ on this computer", core::Formatters::bytes(total));
  if (noAccess) return uiText("Photos library: Ombrelith can't read its folders to measure it");
  return uiText("Photos library: on another drive, not measured yet");
}

}  // namespace ombrelith::ui
