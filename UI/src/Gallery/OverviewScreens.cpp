// The Overview's screens for the gallery: the page at a wide and a narrow
// width, half-way through a drag, with every tile hidden, and the editor, at
// rest and with a row lifted.

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QWidget>

#include "UI/Foundation/ReorderableStack.h"
#include "UI/Gallery/ScreenGallery.h"
#include "UI/Pages/Overview/OverviewEditor.h"
#include "UI/Pages/Overview/OverviewLayout.h"
#include "UI/Pages/Overview/OverviewView.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageFactoryOverview.h"

namespace ombrelith::ui {

namespace {

// The page with the demonstration's app list in place, so the breakdown
// cards show; the stored layout is put back afterwards.
QImage drawOverview(ScreenStage& stage, int width, int height, const std::function<void(OverviewView&)>& prepare) {
  auto& services = stage.services();
  auto& metrics = services.metrics();
  metrics.setVisible(true, LiveMetrics::Surface::mainWindow);
  for (int i = 0; i < 4 && !metrics.appList(); ++i) stage.tick();
  const auto stored = stage.preferences().text(OverviewLayout::key);
  QImage image;
  {
    OverviewView page(overviewServices(services));
    page.resize(width, height);
    page.show();
    QApplication::processEvents();
    if (prepare) prepare(page);
    image = stage.grab(page);
  }
  if (stored)
    (void)stage.preferences().setText(OverviewLayout::key, *stored);
  else
    (void)stage.preferences().remove(OverviewLayout::key);
  metrics.setVisible(false, LiveMetrics::Surface::mainWindow);
  return image;
}

}  // namespace

void addOverviewScreens(ScreenList& list) {
  list.push_back({"overview", "wide", {1}, [](ScreenStage& stage) { return drawOverview(stage, 1100, 1250, {}); }});
  list.push_back({"overview", "narrow", {1}, [](ScreenStage& stage) { return drawOverview(stage, 640, 1900, {}); }});
  // The least width the window allows leaves the page about 560.
  list.push_back({"overview", "least", {1}, [](ScreenStage& stage) { return drawOverview(stage, 560, 2100, {}); }});
  // The CPU tile lifted and carried over the Memory tile: the grid already
  // shows the order it would leave.
  list.push_back({"overview", "dragging", {1}, [](ScreenStage& stage) {
                    return drawOverview(stage, 1100, 900, [](OverviewView& page) {
                      const auto from = page.tileFrame(OverviewTile::cpu);
                      const auto over = page.tileFrame(OverviewTile::memory);
                      const auto start = from.center();
                      page.dragChanged(OverviewTile::cpu, QPointF(8, 4), start + QPointF(8, 4));
                      page.dragChanged(OverviewTile::cpu, over.center() - start, over.center());
                      page.dragChanged(OverviewTile::cpu, over.center() - start + QPointF(-30, 26),
                                       over.center() + QPointF(-30, 26));
                      // Let the other tiles glide into their preview places.
                      QElapsedTimer glide;
                      glide.start();
                      while (glide.elapsed() < 600) QApplication::processEvents(QEventLoop::AllEvents, 20);
                    });
                  }});
  list.push_back({"overview", "all-hidden", {1}, [](ScreenStage& stage) {
                    return drawOverview(stage, 900, 400, [](OverviewView& page) {
                      auto layout = page.layout();
                      for (auto tile : OverviewTiles::all()) layout = layout.setting(tile, false);
                      page.setLayout(layout);
                      QApplication::processEvents();
                    });
                  }});
  list.push_back({"overview", "editor", {1}, [](ScreenStage& stage) {
                    auto layout = OverviewLayout::standard().setting(OverviewTile::gpu, false);
                    layout = layout.movingToTop(OverviewTile::today);
                    OverviewEditor editor([layout] { return layout; }, [](const OverviewLayout&) {},
                                          stage.services().metrics().hardware().hasBattery);
                    editor.adjustSize();
                    return stage.grab(editor);
                  }});
  // The Memory row lifted and carried below Disk: the rows under it already
  // took their new places, and its own slot is the gap it will land in.
  list.push_back({"overview", "editor-dragging", {1}, [](ScreenStage& stage) {
                    OverviewEditor editor([] { return OverviewLayout::standard(); }, [](const OverviewLayout&) {},
                                          stage.services().metrics().hardware().hasBattery);
                    editor.adjustSize();
                    editor.show();
                    settleScreenEvents();
                    auto* stack = static_cast<ReorderableStackBase*>(editor.list());
                    QWidget* row = stack->rowWidget(2);
                    const QPointF start = row->rect().center();
                    const auto send = [row](QEvent::Type type, QPointF at, Qt::MouseButton button) {
                      QMouseEvent event(type, at, row->mapToGlobal(at), button, Qt::LeftButton, Qt::NoModifier);
                      QCoreApplication::sendEvent(row, &event);
                    };
                    send(QEvent::MouseButtonPress, start, Qt::LeftButton);
                    for (int step = 1; step <= 4; ++step)
                      send(QEvent::MouseMove, start + QPointF(6 * step, row->height() * 0.4 * step), Qt::NoButton);
                    QElapsedTimer glide;
                    glide.start();
                    while (glide.elapsed() < 600) QApplication::processEvents(QEventLoop::AllEvents, 20);
                    const auto image = stage.grab(editor);
                    stack->cancelDrag();
                    return image;
                  }});
}

}  // namespace ombrelith::ui
