/*
 * Builds the dialog frame shared by the cleanup sheets from a Kind, a bundle of texts, options and
 * callbacks. The constructor lays out the optional header and the page stack, a derived sheet adds
 * its pages, and start() then adds the buttons, connects the model and draws once. After that each
 * changed() from the model runs refresh(), which asks kind_.redraw() for a Status and copies it
 * onto the widgets. Closing, confirming and acting leave through the Kind's callbacks, so the
 * cleanup state stays in the model.
 */
#include "UI/Pages/Storage/CleanupSheet.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Foundation/CardParts.h"
#include "Pages/Storage/SheetParts.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

CleanupSheet::CleanupSheet(Kind kind, QWidget* parent) : QDialog(parent), kind_(std::move(kind)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  setWindowTitle(QString::fromStdString(kind_.title));
  setFixedWidth(kind_.width);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(24, 24, 24, 24);
  column_->setSpacing(16);
  if (!kind_.symbol.empty()) {
    for (const auto& text : kind_.texts) headTexts_.push_back(cardLabel(text.text, text.font, true));
    column_->addLayout(
        storage_sheets::sheetHeader(kind_.symbol, kind_.tint, kind_.title, headTexts_, kind_.symbolSize));
  }
  body_ = new QStackedWidget;
  // With a waiting height the busy page takes index 0 and pages from addPage() count from 1;
  // without one they count from 0. Status::page must follow the same numbering.
  if (kind_.waitingHeight) body_->addWidget(storage_sheets::busyPage(*kind_.waitingHeight));
  column_->addWidget(body_, 1);
}

void CleanupSheet::setHead(QLayout* head) { column_->insertLayout(0, head); }

void CleanupSheet::addPage(QWidget* page) { body_->addWidget(page); }

void CleanupSheet::addUnderBody(QWidget* widget) { column_->addWidget(widget); }

// Call once, after the pages are added: the refresh() at the end already selects a page by index,
// and a second call would add another button row and double the connections.
void CleanupSheet::start() {
  storage_sheets::ButtonRow buttons{};
  const auto closeTitle = kind_.closeTitle.empty() ? uiText("Done") : kind_.closeTitle;
  switch (kind_.bar) {
    // The busy row is built without closeTitle, so kind_.closeTitle has no effect for this kind of
    // bar.
    case Bar::busy:
      buttons = storage_sheets::buttonRow(bar_, kind_.actionTitle);
      break;
    case Bar::counted:
      // A move that counts its files: the bar shows how far it got.
      bar_ = new QProgressBar;
      bar_->setFixedWidth(200);
      bar_->setTextVisible(false);
      buttons = storage_sheets::buttonRow(bar_, closeTitle, kind_.actionTitle);
      break;
    case Bar::none:
      buttons = storage_sheets::buttonRow(nullptr, closeTitle, kind_.actionTitle);
      break;
  }
  figures_ = buttons.figures;
  action_ = buttons.action;
  action_->setDefault(kind_.actsOnReturn);
  connect(buttons.close, &QPushButton::clicked, this, [this] { kind_.close(); });
  // A click only sets the confirming flag. The model's changed() then brings refresh(), which
  // opens the box, and kind_.act() runs from there.
  connect(action_, &QPushButton::clicked, this, [this] {
    if (action_->isEnabled()) kind_.setConfirming(true);
  });
  column_->addLayout(buttons.row);

  // This connection is looked up by name at run time, so the model must declare a signal changed()
  // and refresh() must stay a slot.
  connect(kind_.model, SIGNAL(changed()), this, SLOT(refresh()));
  // Escape and the window's close button close the sheet as its button does.
  connect(this, &QDialog::rejected, this, [this] { kind_.close(); });
  refresh();
}

int CleanupSheet::page() const { return body_->currentIndex(); }

QMessageBox* CleanupSheet::confirmation() const { return qobject_cast<QMessageBox*>(confirmation_.data()); }

void CleanupSheet::refresh() {
  const auto status = kind_.redraw();
  // No status means nothing to draw: the widgets keep what they show.
  if (!status) return;
  body_->setCurrentIndex(status->page);
  if (bar_ && kind_.bar == Bar::counted) {
    bar_->setVisible(status->counted.has_value());
    if (status->counted) {
      // The upper end is at least 1, because a range of 0 to 0 would turn the bar into an endless
      // busy animation. A count of 0 out of 0 gives the range 0 to 1 at value 0.
      bar_->setRange(0, static_cast<int>(std::max<std::int64_t>(status->counted->second, 1)));
      bar_->setValue(static_cast<int>(status->counted->first));
    }
  } else if (bar_) {
    bar_->setVisible(status->working);
  }
  figures_->setVisible(status->showsFigures);
  figures_->setText(QString::fromStdString(status->figures));
  action_->setEnabled(status->canAct);
  // The flag stays set while the box is open, so the pointer check keeps later refreshes from
  // opening a second one.
  if (status->confirming && !confirmation_) showConfirmation();
}

void CleanupSheet::showConfirmation() {
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(kind_.keepsFiles ? QMessageBox::Question : QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(kind_.confirmationTitle()));
  box->setInformativeText(QString::fromStdString(kind_.confirmationDetail));
  auto* confirm = box->addButton(QString::fromStdString(kind_.confirmTitle),
                                 kind_.keepsFiles ? QMessageBox::AcceptRole : QMessageBox::DestructiveRole);
  auto* cancel = box->addButton(QString::fromStdString(uiText("Cancel")), QMessageBox::RejectRole);
  // Return picks Cancel, so confirming takes a deliberate choice.
  box->setDefaultButton(cancel);
  connect(box, &QMessageBox::finished, this, [this, box, confirm] {
    // Cleared for every outcome, Cancel and Escape included. Left set, it would make a later
    // refresh() open the box again once this one is deleted.
    kind_.setConfirming(false);
    if (box->clickedButton() == confirm) kind_.act();
  });
  confirmation_ = box;
  box->open();
}

}  // namespace ombrelith::ui
