// The Sound page's screens for the gallery: the page, the tray's card and
// the rows as the page lays them out, wide on one line and narrow on two,
// from the demonstration's players (one routed to the earphones, one muted).

#include <QVBoxLayout>
#include <QWidget>

#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Volume/VolumeView.h"
#include "UI/Shared/Audio/AudioAppRow.h"
#include "UI/Shared/Audio/CompactVolumeSection.h"
#include "UI/Shared/Audio/PerAppAudioModel.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryDevices.h"

namespace ombrelith::ui {

namespace {

// Both row screens come from here and differ only in width. The page is declared after the model,
// so it is destroyed first and takes its rows with it while the model they were handed still
// exists.
QImage volumeRowsScreen(ScreenStage& stage, int width) {
  PerAppAudioModel model(stage.services().runner());
  model.refresh(stage.services().sources().audio);
  // Has to come before model.rows() is read, so that anything the refresh leaves queued is done
  // when the loop and the height below use the rows.
  settleScreenEvents();
  QWidget page;
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  const core::Snapshot* snapshot = stage.services().metrics().snapshot().get();
  // The layout is installed on the page, so adding a row makes the page its parent and owner;
  // nothing here deletes rows.
  for (const auto& row : model.rows())
    column->addWidget(new AudioAppRow(row, PerAppAudioModel::identity(row.client, snapshot), model.devices(), model,
                                      false, stage.scheme()));
  column->addStretch(1);
  // Three rows give 100 + 64 * 3 = 292, and an empty model still gives a page 100 high, 48 of it
  // margins.
  page.resize(width, 100 + 64 * static_cast<int>(model.rows().size()));
  return stage.grab(page);
}

}  // namespace

void addVolumeScreens(ScreenList& list) {
  list.push_back({"volume", "page", {1}, [](ScreenStage& stage) {
                    VolumeView page(volumePageServices(stage.services()));
                    page.resize(900, 600);
                    page.show();
                    settleScreenEvents();
                    return stage.grab(page);
                  }});
  list.push_back({"volume", "tray-card", {1, 2}, [](ScreenStage& stage) {
                    PerAppAudioModel model(stage.services().runner());
                    model.refresh(stage.services().sources().audio);
                    settleScreenEvents();
                    CompactVolumeSection card(model, stage.services().metrics(), CompactVolumeSection::trayLimit,
                                              stage.scheme());
                    // The width is fixed first, so adjustSize can only change the height to suit
                    // the contents.
                    card.setFixedWidth(316);
                    card.adjustSize();
                    return stage.grab(card, true);
                  }});
  list.push_back({"volume", "tray-card-more", {1}, [](ScreenStage& stage) {
                    // Two rows shown of three: the count line.
                    PerAppAudioModel model(stage.services().runner());
                    model.refresh(stage.services().sources().audio);
                    settleScreenEvents();
                    // A literal limit instead of trayLimit keeps the count line in this screen
                    // whatever the tray's own limit is, as long as the demonstration has more than
                    // two rows.
                    CompactVolumeSection card(model, stage.services().metrics(), 2, stage.scheme());
                    card.setFixedWidth(316);
                    card.adjustSize();
                    return stage.grab(card, true);
                  }});
  list.push_back({"volume", "rows-wide", {1}, [](ScreenStage& stage) { return volumeRowsScreen(stage, 900); }});
  // Less the margin of 24 on each side, a row gets 412 here against 852 in the wide screen.
  list.push_back({"volume", "rows-narrow", {1}, [](ScreenStage& stage) { return volumeRowsScreen(stage, 460); }});
}

}  // namespace ombrelith::ui
