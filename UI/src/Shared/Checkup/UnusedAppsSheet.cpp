/*
 * Shows the dialog listing open but unused apps, with the memory each one holds and a button to
 * quit it. UnusedAppsModel owns the data, and its changed signal makes the sheet rebuild its
 * content as a busy bar, an empty message or a card of rows. A Quit button passes the app's id to
 * the model, and the row goes when the model reports a list without it. Closing the dialog and
 * ending the model's presentation each bring about the other.
 */
#include "UI/Shared/Checkup/UnusedAppsSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Alerts/AlertsParts.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/Checkup/SheetConfirmation.h"
#include "UI/Shared/Checkup/UnusedAppsModel.h"

namespace ombrelith::ui {

namespace {

std::string detailLine(const core::UnusedApp& app) {
  // The cast cuts off part days: 300,000 seconds / 86,400 is about 3.47, shown as 3 days. Without
  // a last use, the count is worded as running from when the app opened.
  const auto days = static_cast<std::int64_t>(app.unusedFor / 86'400);
  if (!app.lastUsed) return uiText("Not used since it opened: %lld days", days);
  return uiText("Last used %lld days ago", days);
}

}  // namespace

UnusedAppsSheet::UnusedAppsSheet(ConfirmedAction& flow, UnusedAppsModel& model, QWidget* parent)
    : QDialog(parent), model_(model) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(uiText("Open but unused")));
  setFixedWidth(sheetWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(symbolLabel("moon.zzz", Tokens::Colors::secondaryLabel(scheme), 30, this), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(cardLabel(uiText("Open but unused"), Tokens::Typography::figure(28), false, this));
  auto* subtitle = cardLabel(uiText("Apps you haven't used for days, still holding memory. Quitting frees it; they "
                                    "open again when you need them."),
                             Tokens::Typography::body(), true, this);
  subtitle->setWordWrap(true);
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  column->addLayout(header);

  content_ = new QVBoxLayout;
  content_->setSpacing(0);
  column->addLayout(content_, 1);

  auto* footer = new QHBoxLayout;
  // Starts empty and is filled by rebuild. It sits outside content_, so it survives each rebuild
  // and has to be cleared by hand.
  total_ = cardLabel({}, cardDigitsFont(Tokens::Typography::body()), true, this);
  footer->addWidget(total_);
  footer->addStretch();
  auto* done = new QPushButton(QString::fromStdString(uiText("Done")), this);
  done->setDefault(true);
  footer->addWidget(done);
  column->addLayout(footer);
  // Done, Return and Escape all close the sheet.
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  connect(this, &QDialog::finished, this, [this] { model_.setPresented(false); });
  // The dialog is already hidden when finished is emitted, so the setPresented(false) above comes
  // back here without calling reject() again.
  connect(&model_, &UnusedAppsModel::presentedChanged, this, [this] {
    if (!model_.isPresented() && isVisible()) reject();
  });
  connect(&model_, &UnusedAppsModel::changed, this, &UnusedAppsSheet::rebuild);
  confirmation_ = new SheetConfirmation(flow, *this);
  // Draws what the model holds now, since its changed signal may have come before this sheet was
  // connected.
  rebuild();
}

QString UnusedAppsSheet::total() const { return total_->text(); }

void UnusedAppsSheet::rebuild() {
  while (auto* item = content_->takeAt(0)) {
    // Deletion must wait for the event loop. A click on Quit calls model_.quit, which emits
    // changed and so gets here while that button's own clicked signal is still being handled.
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // Counts the rows of the current list, so it stays 0 for the busy and empty states, which return
  // early.
  rows_ = 0;
  const auto scheme = desktopColorScheme();
  if (model_.isLoading()) {
    auto* busy = new QWidget(this);
    busy->setMinimumHeight(140);
    auto* center = new QVBoxLayout(busy);
    auto* bar = new QProgressBar(busy);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(160);
    center->addWidget(bar, 0, Qt::AlignCenter);
    content_->addWidget(busy);
    // Removes the sum of the previous list, which would otherwise stand beside the busy bar.
    total_->clear();
    return;
  }
  if (model_.apps().empty()) {
    auto* empty = new EmptyState("checkmark.seal", Tokens::Colors::secondaryLabel(scheme), uiText("Nothing idle"),
                                 uiText("Every app that's open has been used in the last 3 days."), this);
    empty->setMinimumHeight(140);
    content_->addWidget(empty);
    total_->clear();
    return;
  }
  auto* list = new AlertsCard(this);
  list->setMinimumHeight(240);
  // Adds up the raw byte counts and formats once at the end, so the rounding in each row does not
  // build up in the total.
  double together = 0;
  for (const auto& app : model_.apps()) {
    together += static_cast<double>(app.memoryBytes);
    auto* row = new QWidget(list);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    line->addWidget(new AppIconView(app.app, 20, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(cardLabel(app.app.name, Tokens::Typography::body(), false, row));
    texts->addWidget(cardLabel(detailLine(app), Tokens::Typography::subheadline(), true, row));
    line->addLayout(texts, 1);
    line->addWidget(cardLabel(core::Formatters::memory(static_cast<double>(app.memoryBytes)),
                              cardDigitsFont(Tokens::Typography::body()), true, row));
    auto* quit = new QPushButton(QString::fromStdString(uiText("Quit…")), row);
    // Carries the app's id as the object name, which lets one row's button be looked up among many
    // with the same text.
    quit->setObjectName(QString::fromStdString(app.app.id));
    // The id is copied, because the model's list can be cleared or shortened while the button
    // still exists.
    connect(quit, &QPushButton::clicked, this, [this, id = app.app.id] { model_.quit(id); });
    line->addWidget(quit);
    list->addRow(row, {}, {});
    ++rows_;
  }
  // Takes up the space left below the rows, so a short list stays at the top of the card's minimum
  // height of 240.
  list->column().addStretch();
  content_->addWidget(list);
  total_->setText(QString::fromStdString(uiText("Together: ") + core::Formatters::memory(together)));
}

}  // namespace ombrelith::ui
