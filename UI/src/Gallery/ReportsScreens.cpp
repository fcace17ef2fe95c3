// The report and export screens for the gallery, from the demonstration
// data: both pages of the weekly usage report (printed matter, always light),
// the status image as it is exported (1,800 pixels wide) and the recording
// indicator while a recording runs.

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Core/Foundation/LocalCalendar.h"
#include "Export/ImageExport.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Reports/ReportPages.h"
#include "UI/Pages/Reports/ShareActions.h"
#include "UI/Shared/History/DayStory.h"
#include "UI/Shared/Day/UsageReportLoader.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Reports/ExportLook.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"
#include "UI/Shell/RecordingIndicator.h"
#include "UI/Shell/RecordingModel.h"

namespace ombrelith::ui {

namespace {

core::UsageReport reportsDemoReport(ScreenStage& stage) {
  // A fixed name: the gallery looks the same on every machine.
  return UsageReportLoader::load(DayStorySources::from(stage.services().pageServices(), stage.services().metrics()),
                                 core::UsageReport::Period::week, "ThinkPad X1 Carbon, Intel(R) Core(TM) i7-1185G7",
                                 core::ReferenceClock::now(), core::LocalCalendar::current());
}

}  // namespace

void addReportsScreens(ScreenList& list) {
  for (const int page : {1, 2}) {
    list.push_back({"report", page == 1 ? "first-page" : "second-page", {1}, [page](ScreenStage& stage) {
                      ReportPageView view(reportsDemoReport(stage), page);
                      return stage.grab(view);
                    }});
  }
  list.push_back({"share", "status-image", {1}, [](ScreenStage& stage) {
                    // Drawn exactly as Copy Image and Save Image make it.
                    const auto png = ShareActions::statusImagePNG(stage.services().metrics(), stage.scheme());
                    return png ? QImage::fromData(*png, "PNG") : QImage();
                  }});
  list.push_back({"recording", "indicator", {1, 2}, [](ScreenStage& stage) {
                    auto& recording = stage.services().models().recording();
                    recording.begin(stage.folder() / "recording.csv", nullptr,
                                    core::ReferenceClock::now() - std::chrono::seconds(42));
                    // The tray window's line: its text and the indicator in the scheme's colours.
                    QWidget line;
                    QPalette palette = line.palette();
                    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
                      palette.setColor(role, Tokens::Colors::label(stage.scheme()));
                    palette.setColor(QPalette::Window, Tokens::Colors::windowBackground(stage.scheme()));
                    palette.setColor(QPalette::Button, Tokens::Colors::windowBackground(stage.scheme()));
                    line.setPalette(palette);
                    auto* row = new QHBoxLayout(&line);
                    row->setContentsMargins(12, 8, 12, 8);
                    auto* text = new QLabel(QStringLiteral("Recording activity"), &line);
                    text->setFont(Tokens::Typography::subheadline());
                    row->addWidget(text);
                    row->addStretch(1);
                    row->addWidget(new RecordingIndicator(recording, &line));
                    line.resize(260, line.sizeHint().height());
                    auto image = stage.grab(line);
                    recording.stop(false);
                    return image;
                  }});
}

}  // namespace ombrelith::ui
