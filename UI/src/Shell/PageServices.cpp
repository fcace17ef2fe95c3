#include "UI/Shell/PageServices.h"

namespace ombrelith::ui {

PageServices::PageServices(AppServices& hub, QObject* parent) : QObject(parent), hub_(hub) {
  connect(&hub_, &AppServices::historyGenerationChanged, this, &PageServices::historyGenerationChanged);
}

}  // namespace ombrelith::ui
