#include "UI/Pages/Storage/StorageCleanups.h"

#include <QDir>
#include <QPointer>

#include "Core/Foundation/Clock.h"
#include "UI/Pages/Storage/FileCleanupSources.h"
#include "UI/Pages/Storage/Reclaimable.h"

namespace ombrelith::ui {

void PurgeableModel::setPresented(bool presented) {
  if (presented == isPresented_) return;
  isPresented_ = presented;
  emit presentedChanged();
}

StorageCleanups::StorageCleanups(std::string home, QObject* parent)
    : QObject(parent), home_(home.empty() ? QDir::homePath().toStdString() : std::move(home)) {
  const auto now = [] { return core::ReferenceClock::now(); };
  namespace S = FileCleanupSources;
  downloads_ = std::make_unique<FileCleanupModel>(S::downloads(home_, now));
  unopened_ = std::make_unique<FileCleanupModel>(S::unopened(home_, now));
  mail_ = std::make_unique<FileCleanupModel>(S::mail(home_, now));
  developer_ = std::make_unique<FileCleanupModel>(S::developer(home_));
  screenshots_ = std::make_unique<FileCleanupModel>(S::screenshots(home_, now));
  forgotten_ = std::make_unique<FileCleanupModel>(S::forgotten(home_, now));
  duplicates_ = std::make_unique<FileCleanupModel>(S::duplicates(home_));
  QPointer<StorageCleanups> self(this);
  for (auto* model : fileCleanups())
    model->setOnMoved([self] {
      if (self) self->invalidateReclaimable();
    });
}

StorageCleanups::~StorageCleanups() = default;

std::vector<FileCleanupModel*> StorageCleanups::fileCleanups() const {
  return {downloads_.get(), unopened_.get(), mail_.get(), developer_.get(),
          screenshots_.get(), forgotten_.get(), duplicates_.get()};
}

void StorageCleanups::invalidateReclaimable() {
  ReclaimableCache::shared().invalidate();
  emit reclaimableInvalidated();
}

}  // namespace ombrelith::ui
