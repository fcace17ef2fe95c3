/*
 * Builds the storage page and has it follow the hub's storage model, which a switch of scanner
 * replaces with a new object.
 */
#include "UI/Shell/PageFactoryStorage.h"

#include "UI/Pages/Storage/StorageView.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

StorageServices storageServices(AppServices& hub) {
  return {.storage = hub.models().storage(),
          .photos = &hub.models().photosLibrary(),
          .preferences = hub.preferences(),
          .history = [&hub] { return hub.history(); },
          .navigation = hub.navigation()};
}

QWidget* makeStoragePage(AppServices& hub) {
  auto* page = new StorageView(storageServices(hub));
  // Connected to the page's own slot, so the link ends with the page.
  QObject::connect(&hub, &AppServices::pageModelsChanged, page, &StorageView::followModel);
  return page;
}

}  // namespace ombrelith::ui
