/*
 * Builds the next Mac sheet over the hub's model, under the given parent widget, and tells such a
 * sheet from other widgets.
 */
#include "UI/Shell/PageFactoryNextMac.h"

#include "UI/Pages/NextMac/NextMacSheet.h"
#include "UI/Shell/AppServices.h"
#include "UI/Shell/PageModels.h"

namespace ombrelith::ui {

NextMacServices nextMacServices(AppServices& hub) {
  return {.model = hub.models().nextMac(), .pages = hub.pageServices()};
}

QDialog* makeNextMacSheet(AppServices& hub, QWidget* parent) { return new NextMacSheet(nextMacServices(hub), parent); }

// Gives null for a null widget as well as for one of another type, so callers can pass what they
// have and test the result.
NextMacSheet* nextMacSheetOf(QWidget* widget) { return qobject_cast<NextMacSheet*>(widget); }

}  // namespace ombrelith::ui
