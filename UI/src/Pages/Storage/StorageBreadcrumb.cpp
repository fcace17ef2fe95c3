/*
 * Shows the way from the scan's root to the focused folder as a row of buttons, with a back button
 * before them. The row is thrown away and built anew when the map changes or the startup disk's
 * name does. A click only asks the model to focus a node; the row itself changes through the
 * model's signals.
 */
#include "UI/Pages/Storage/StorageBreadcrumb.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "Foundation/Texts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui {

// Up to five crumbs are shown whole. Beyond that the first and the last four stay: of seven,
// indexes 0, 3, 4, 5 and 6, with 3 marked so that an ellipsis stands before it.
std::vector<StorageBreadcrumb::Crumb> StorageBreadcrumb::shown(const std::vector<storage::NodeRef>& crumbs) {
  std::vector<Crumb> result;
  if (crumbs.size() <= 5) {
    for (const auto& crumb : crumbs) result.push_back({crumb, false});
    return result;
  }
  result.push_back({crumbs.front(), false});
  for (std::size_t i = crumbs.size() - 4; i < crumbs.size(); ++i) result.push_back({crumbs[i], i == crumbs.size() - 4});
  return result;
}

StorageBreadcrumb::StorageBreadcrumb(StorageModel& model, QWidget* parent)
    : QWidget(parent), model_(model), row_(new QHBoxLayout(this)) {
  row_->setContentsMargins(0, 0, 0, 0);
  row_->setSpacing(4);
  connect(&model_, &StorageModel::mapChanged, this, &StorageBreadcrumb::rebuild);
  // The root of a startup-disk scan is named after the volume, read apart.
  connect(&model_, &StorageModel::changed, this, [this] {
    // The model's general change signal can come for other reasons, so the buttons are replaced
    // only when the name they show is out of date.
    if (StorageStyle::startupDiskName(model_.volume()) != startupDiskName_) rebuild();
  });
  rebuild();
}

void StorageBreadcrumb::rebuild() {
  discardLayoutItems(*row_);
  const auto scheme = desktopColorScheme();
  const auto crumbs = model_.breadcrumb();
  // Kept so that the handler of the changed signal can compare against the name now on the
  // buttons.
  startupDiskName_ = StorageStyle::startupDiskName(model_.volume());
  auto* back = new QToolButton;
  back->setAutoRaise(true);
  back->setIcon(QIcon(StorageStyle::symbolPixmap("chevron.backward", Tokens::Colors::label(scheme), 16)));
  back->setToolTip(QString::fromStdString(uiText("Back to the enclosing folder")));
  back->setAccessibleName(QString::fromStdString(uiText("Back")));
  back->setEnabled(crumbs.size() >= 2);
  connect(back, &QToolButton::clicked, this, [this] {
    // Reads the breadcrumb again at the click, so the step back starts from the model's present
    // focus and not from the one at build time.
    const auto now = model_.breadcrumb();
    if (now.size() >= 2) model_.focus(now[now.size() - 2]);
  });
  row_->addWidget(back);
  const auto list = shown(crumbs);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) {
      auto* separator = new QLabel;
      separator->setPixmap(StorageStyle::symbolPixmap(list[i].elidedBefore ? "ellipsis" : "chevron.forward",
                                                      Tokens::Colors::secondaryLabel(scheme), 10));
      row_->addWidget(separator);
    }
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setText(QString::fromStdString(StorageStyle::displayName(*list[i].node, startupDiskName_)));
    QFont font = Tokens::Typography::body();
    const bool last = i + 1 == list.size();
    if (last) font.setWeight(QFont::DemiBold);
    button->setFont(font);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText,
                     last ? Tokens::Colors::label(scheme) : Tokens::Colors::secondaryLabel(scheme));
    button->setPalette(palette);
    // The node itself is captured, because positions in the shortened list differ from those in
    // the breadcrumb.
    connect(button, &QToolButton::clicked, this, [this, node = list[i].node] { model_.focus(node); });
    row_->addWidget(button);
  }
  row_->addStretch();
}

}  // namespace ombrelith::ui
