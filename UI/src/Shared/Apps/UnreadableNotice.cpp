/*
 * Builds a placeholder with a lock symbol, a heading and an explanation, for the case where
 * another user's open files or sockets can't be read. The What value given to the constructor
 * picks the wording of both texts, and the labels are filled once, there.
 */
#include "UI/Shared/Apps/UnreadableNotice.h"

#include <QVBoxLayout>

#include "Core/Foundation/SystemName.h"
#include "Foundation/Texts.h"
#include "Shared/Apps/ProcessDetailsParts.h"

namespace ombrelith::ui {

std::string UnreadableNotice::title(What what) {
  return what == What::openFiles ? uiText("Can't read open files") : uiText("Can't read sockets");
}

std::string UnreadableNotice::description(What what) {
  return what == What::openFiles
             ? uiText("%@ shows another user's open files only to the privileged helper.", core::systemName())
             : uiText("%@ shows another user's sockets only to the privileged helper.", core::systemName());
}

UnreadableNotice::UnreadableNotice(What what, QWidget* parent) : QWidget(parent) {
  using namespace process_details;
  auto* column = new QVBoxLayout(this);
  // This stretch and the equal one at the end split the spare height, which keeps the block
  // vertically centred.
  column->addStretch(1);
  auto* lock = new QLabel;
  lock->setPixmap(symbolPixmap("lock.fill", 32, secondaryColor(), devicePixelRatioF()));
  column->addWidget(lock, 0, Qt::AlignHCenter);
  auto* heading = plainLabel(title(what), Tokens::Typography::title3Semibold(), false);
  column->addWidget(heading, 0, Qt::AlignHCenter);
  auto* detail = plainLabel(description(what), Tokens::Typography::body(), true);
  detail->setWordWrap(true);
  detail->setAlignment(Qt::AlignHCenter);
  // Added without an alignment flag, so the label gets the full column width to wrap in; the
  // centring happens inside the label.
  column->addWidget(detail);
  column->addStretch(1);
}

}  // namespace ombrelith::ui
