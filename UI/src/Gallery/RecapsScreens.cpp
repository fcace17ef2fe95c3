// The recaps' screens for the gallery, from the demonstration data: Looking
// Back as a month, a year and a period with nothing recorded, the recap
// picture, the After updates card, the launch-times card, and the computer
// comparison's card, sheet and alert.

#include <QMessageBox>
#include <QVBoxLayout>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Simulated/SimulatedServices.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/History/CompareMacsModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/Recaps/AfterUpdatesCard.h"
#include "UI/Shared/Recaps/CompareMacsCard.h"
#include "UI/Shared/Recaps/LaunchTimesCard.h"
#include "UI/Shared/Recaps/LookingBackCard.h"
#include "UI/Shared/Recaps/RecapLoader.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

namespace {

// Draws a card inside a padded frame of the given width, with the height the content needs. The
// card stays the caller's: it is only lent to the frame while the picture is taken.
QImage recapsCard(ScreenStage& stage, QWidget& card, int width) {
  QWidget frame;
  auto* column = new QVBoxLayout(&frame);
  column->setContentsMargins(16, 16, 16, 16);
  // Adding the card to the layout makes the frame its parent, which is why it has to be detached
  // again before the frame is destroyed.
  column->addWidget(&card);
  // The height of 10 is a placeholder. The real one depends on the content at this width and is
  // set after the events below have run.
  frame.resize(width, 10);
  frame.show();
  // Settled twice, since what the first round delivers can change the card and post a new layout
  // request for the second.
  settleScreenEvents();
  settleScreenEvents();
  // heightForWidth gives -1 when nothing in the layout ties its height to its width; the size hint
  // is used then. Content with wrapped text needs the first form, as its hint may assume another
  // width.
  frame.resize(width, frame.heightForWidth(width) > 0 ? frame.heightForWidth(width) : frame.sizeHint().height());
  settleScreenEvents();
  auto image = stage.grab(frame);
  // Without this the frame's destructor would delete the card, which callers keep on their stack,
  // and it would be destroyed twice.
  card.setParent(nullptr);
  return image;
}

// Fixed names stand in for the host's own, so this side of the comparison reads the same wherever
// the gallery runs.
CompareMacsModel::Machine recapsMachine() {
  return {"", "ThinkPad X1 Carbon Gen 11", "13th Gen Intel(R) Core(TM) i7-1365U", "Debian GNU/Linux 12"};
}

// The other side of the comparison, written by hand. Only its dates move, and they follow the
// given time.
core::MacProfile recapsOtherComputer(core::Date now) {
  core::MacProfile other;
  other.name = "Ada's desktop";
  other.model = "OptiPlex 7010";
  other.chip = "Intel(R) Core(TM) i5-13500";
  other.memory = 16ull << 30;
  other.disk = 512'000'000'000;
  other.cores = 14;
  other.system = "Fedora Linux 39";
  other.days = 30;
  // 30 * 86,400 = 2,592,000 seconds before the end, which must match the 30 days stated above.
  other.start = core::dateFromReference(core::referenceSeconds(now) - 30 * 86'400.0);
  other.end = now;
  auto& f = other.figures;
  f.cpuAverage = 9;
  f.cpuBusy = 31;
  // Plain bytes, like the memory size above: the peak of 14.2e9 has to stay under 16 << 30, about
  // 17.2e9, to be believable.
  f.memoryAverage = 7.9e9;
  f.memoryPeak = 14.2e9;
  f.pressureAverage = 12;
  f.swapAverage = 1.1e9;
  f.gpuAverage = 4;
  f.hotShare = 0.002;
  f.writtenPerDay = 14e9;
  f.downloadedPerDay = 2.3e9;
  f.cpuApps = {"Firefox", "Visual Studio Code", "Slack"};
  return other;
}

// Puts a comparison into the shared model. The other computer is made up, while this one is built
// from the hub's snapshot and history. Whoever calls this has to clear the model afterwards.
void recapsComparison(AppServices& hub) {
  // Read once and used for both sides, so the two 30-day periods end at the same moment.
  const auto now = core::ReferenceClock::now();
  const auto& metrics = hub.metrics();
  const auto live = NextMacLive::read(metrics.snapshot().get(), metrics.hardware().hasBattery, HostFacts::live());
  auto mine = CompareMacsModel::build(live, hub.history(), 30, now, recapsMachine());
  hub.models().compareMacs().setComparison(recapsOtherComputer(now), std::move(mine));
}

}  // namespace

void addRecapsScreens(ScreenList& list) {
  // The flag is captured by value because the lambda runs after this loop has ended.
  for (const bool month : {true, false}) {
    list.push_back({"recaps", month ? "looking-back-month" : "looking-back-year", {1}, [month](ScreenStage& stage) {
                      auto& hub = stage.services();
                      LookingBackCard card(hub.pageServices(), core::ReferenceClock::now());
                      card.setSpan(month ? LookingBackCard::Span::month : LookingBackCard::Span::year);
                      return recapsCard(stage, card, 760);
                    }});
  }
  list.push_back({"recaps", "looking-back-empty", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    // A history that recorded nothing of the period.
                    const auto history = hub.history();
                    // The history store is replaced for the whole hub, with the alert log passed
                    // back unchanged. It has to happen before the card asks for its page services.
                    hub.replaceStores(std::make_shared<simulated::SimulatedHistoryStore>(), hub.alertLog());
                    // The inner lambda gives the card a scope of its own, so it is destroyed
                    // before the stores are put back and does not live through the second swap.
                    auto image = [&] {
                      LookingBackCard card(hub.pageServices(), core::ReferenceClock::now());
                      card.setSpan(LookingBackCard::Span::month);
                      return recapsCard(stage, card, 760);
                    }();
                    // Puts back the store kept above; without it, later screens would draw from
                    // the replacement.
                    hub.replaceStores(history, hub.alertLog());
                    return image;
                  }});
  list.push_back({"recaps", "recap-picture", {2}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    const auto calendar = core::LocalCalendar::current();
                    const auto recap = RecapLoader::load(DayStorySources::from(hub.pageServices(), hub.metrics()),
                                                         core::PeriodRecap::Span::month, core::ReferenceClock::now(),
                                                         core::ReferenceClock::now(), calendar);
                    // This screen does not grab a widget: it decodes the PNG the recap itself
                    // produces, so the picture shows what that export contains.
                    const auto png = RecapImageView::png(recap, stage.scheme(), calendar);
                    // A failed export gives a null image, and the bytes are not touched.
                    if (!png) return QImage();
                    QImage image = QImage::fromData(*png, "PNG");
                    // Decoding leaves the ratio at 1. Setting it makes the image count as its
                    // pixel size divided by the scale, as grabbed pictures of scaled widgets do.
                    image.setDevicePixelRatio(RecapImageView::scale);
                    return image;
                  }});
  list.push_back({"recaps", "after-updates", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    AfterUpdatesCard card(hub.pageServices(), hub.models().appHistory());
                    return recapsCard(stage, card, 760);
                  }});
  for (const bool empty : {false, true}) {
    list.push_back({"recaps", empty ? "launch-times-empty" : "launch-times", {1}, [empty](ScreenStage& stage) {
                      std::vector<core::AppLaunchTimes> sample;
                      // The empty variant keeps the list as it is. The sample covers a wide gap
                      // (6.4 beside 3.1), nearly equal times (3.8 beside 3.5) and an app without a
                      // second time, and runs from the slowest to the fastest.
                      if (!empty)
                        sample = {{"org.gnome.Builder", "Builder", 9, 6.4, 3.1},
                                  {"libreoffice-writer", "LibreOffice Writer", 7, 3.8, 3.5},
                                  {"firefox-esr", "Firefox", 21, 1.9, 1.2},
                                  {"org.gnome.Nautilus", "Files", 30, 0.6, 0.5},
                                  {"org.gnome.TextEditor", "Text Editor", 4, 0.4, std::nullopt}};
                      LaunchTimesCard card(stage.services().pageServices(), sample);
                      return recapsCard(stage, card, 760);
                    }});
  }
  list.push_back({"recaps", "compare-card", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    // No comparison is set here, so the card shows what the shared model holds;
                    // the sheet's screen clears it for that reason.
                    CompareMacsCard card(hub.pageServices(), hub.models().compareMacs());
                    return recapsCard(stage, card, 760);
                  }});
  list.push_back({"recaps", "compare-sheet", {1}, [](ScreenStage& stage) {
                    auto& hub = stage.services();
                    recapsComparison(hub);
                    CompareMacsSheet sheet(hub.models().compareMacs());
                    auto image = stage.grab(sheet);
                    // Cleared only after the grab, because the sheet draws from this same model.
                    hub.models().compareMacs().setComparison(std::nullopt, std::nullopt);
                    return image;
                  }});
  list.push_back({"recaps", "compare-alert", {1}, [](ScreenStage& stage) {
                    // The alert is drawn without exec, which would wait for somebody to press a
                    // button.
                    QMessageBox alert(QMessageBox::Warning, QString(),
                                      QString::fromStdString(CompareMacsModel::problemText()), QMessageBox::Ok);
                    // Qt's default is to guess whether a text is rich; plain text shows any markup
                    // characters as they are.
                    alert.setTextFormat(Qt::PlainText);
                    alert.setPalette(Tokens::Colors::palette(stage.scheme()));
                    // The box has not been shown, so it is sized to its text here before the grab.
                    alert.adjustSize();
                    return stage.grab(alert);
                  }});
}

}  // namespace ombrelith::ui
