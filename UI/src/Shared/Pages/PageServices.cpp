#include "UI/Shared/Pages/PageServices.h"

#include <utility>

namespace ombrelith::ui {

PageServices::PageServices(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {}

}  // namespace ombrelith::ui
