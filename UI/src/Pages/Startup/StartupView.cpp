/*
 * Lays out the startup page and keeps it in step with its model: header, optional cost card and
 * table in a scrolling column, and a details panel beside it or, on a narrow page, in the table's
 * place. Model signals drive the refresh methods, which redraw from the model's present state.
 * Showing the page starts a load; the list's next change then asks for the cost report, which is
 * built off the interface thread and kept in report_. narrow_ and showsDetails_ hold the layout's
 * state, and refreshContent turns them into what is visible.
 */
#include "UI/Pages/Startup/StartupView.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <set>

#include "Core/Foundation/SystemName.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/ConfirmationButtons.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Startup/StartupCostCard.h"
#include "UI/Pages/Startup/StartupDetail.h"
#include "UI/Pages/Startup/StartupHeader.h"
#include "UI/Pages/Startup/StartupTable.h"
#include "UI/Shared/History/AppHistoryModel.h"
#include "UI/Shared/Projects/ToastView.h"
#include "UI/Shared/Startup/StartupUnavailableView.h"

namespace ombrelith::ui {

StartupView::StartupView(StartupPageServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), model_(services_.model) {
  // The standard controls (buttons, the table, the confirmation) in the
  // scheme's colours.
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* row = row_ = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The column scrolls up and down once the window is too short for the
  // cards, the table's least rows and the details below them; tall enough,
  // the table takes the height left.
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  column_ = new QVBoxLayout(content);
  const int edge = static_cast<int>(Tokens::Spacing::xl);
  column_->setContentsMargins(edge, edge, edge, edge);
  column_->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  scroll->setWidget(content);
  row->addWidget(scroll, 1);

  header_ = new StartupHeader(model_);
  detailsButton_ = new QPushButton;
  detailsButton_->setIcon(Symbols::icon("sidebar.trailing"));
  connect(detailsButton_, &QPushButton::clicked, this, [this] { setShowsDetails(!showsDetails_); });
  header_->addTrailing(detailsButton_);
  column_->addWidget(header_);

  table_ = new StartupTable(model_);
  table_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  table_->setMinimumHeight(StartupTable::groupHeight + 4 * StartupTable::rowHeight);
  column_->addWidget(table_);
  column_->addStretch();

  detail_ = new StartupDetail(model_);
  detail_->resize(StartupDetail::idealWidth, detail_->height());
  row->addWidget(detail_);

  toast_ = new ToastView(this);

  connect(&model_, &StartupModel::listChanged, this, [this] {
    refreshContent();
    // Cleared before asking, so one appearance of the page leads to one request at most; later
    // list changes only refresh the content.
    if (awaitingReport_) {
      awaitingReport_ = false;
      askForReport();
    }
  });
  connect(&model_, &StartupModel::selectionChanged, this, [this] {
    // Choosing an item opens its details; losing the choice leaves them be.
    if (model_.selection()) setShowsDetails(true);
  });
  connect(&model_, &StartupModel::toastChanged, this, &StartupView::refreshToast);
  connect(&model_, &StartupModel::pendingDisableChanged, this, &StartupView::refreshConfirmation);
  if (model_.selection()) showsDetails_ = true;
  // The signals tell only of later changes, so whatever the model already holds is drawn once
  // here.
  refreshContent();
  refreshToast();
  refreshConfirmation();
}

void StartupView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  appear();
}

void StartupView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange();
}

// The least page width for table and details side by side, counting the column's margin on both
// sides. arrange compares strictly, so a page exactly this wide still has them side by side.
int StartupView::besideWidth() {
  return leastTableWidth + 2 * static_cast<int>(Tokens::Spacing::xl) + StartupDetail::leastWidth;
}

// Moves the one panel between the two layouts when the width crosses besideWidth; other resizes
// return at once and leave the layouts alone.
void StartupView::arrange() {
  const bool narrow = width() < besideWidth();
  if (narrow == narrow_) return;
  narrow_ = narrow;
  if (narrow) {
    // In the table's place, as wide as the column.
    row_->removeWidget(detail_);
    column_->insertWidget(column_->indexOf(table_) + 1, detail_, 1);
    detail_->setMinimumWidth(0);
    detail_->setMaximumWidth(QWIDGETSIZE_MAX);
    detail_->setMinimumHeight(leastDetailHeight);
  } else {
    column_->removeWidget(detail_);
    row_->addWidget(detail_);
    detail_->setMinimumWidth(StartupDetail::leastWidth);
    detail_->setMaximumWidth(StartupDetail::mostWidth);
    detail_->setMinimumHeight(0);
  }
  // The table's visibility and the panel's stretch depend on narrow_, so they are worked out again
  // after the move.
  refreshContent();
}

void StartupView::appear() {
  if (model_.selection()) setShowsDetails(true);
  // Set before load, so a listChanged sent during that call already finds it. With a report in
  // hand it stays false.
  awaitingReport_ = !report_;
  model_.load();
}

void StartupView::setShowsDetails(bool shown) {
  if (shown == showsDetails_) return;
  showsDetails_ = shown;
  refreshContent();
}

// Does nothing while a report is held or on its way, so hiding and showing the page quickly cannot
// start two builds. Inputs and time are gathered here on the calling thread, and the work function
// captures just those, not the view.
void StartupView::askForReport() {
  if (report_ || askingReport_) return;
  askingReport_ = true;
  auto inputs = services_.reportInputs();
  const core::Date now = services_.now();
  loadOffInterfaceThread(
      services_.runner.get(), this, [inputs = std::move(inputs), now] { return StartupReport::current(inputs, now); },
      [this](std::optional<StartupReport> report) {
        askingReport_ = false;
        // None now: the next appearance asks again.
        if (report) setReport(std::move(report));
      });
}

// Rebuilds the cost card from the report; an empty one only removes the card. The parameter is a
// copy, so refreshContent can pass report_ itself. Calling refreshContent from here would recurse,
// since it comes back while a card exists.
void StartupView::setReport(std::optional<StartupReport> report) {
  report_ = std::move(report);
  if (costCard_) {
    costCard_->deleteLater();
    costCard_ = nullptr;
  }
  if (!report_) return;
  std::set<std::string> startsAtLogin;
  for (const auto& item : model_.items())
    if (item.owner.bundleID) startsAtLogin.insert(*item.owner.bundleID);
  costCard_ = new StartupCostCard(*report_, std::move(startsAtLogin),
                                  [this](const core::AppIdentity& app) { openAppHistory(app); });
  column_->insertWidget(1, costCard_);
}

void StartupView::openAppHistory(const core::AppIdentity& app) { services_.appHistory.show(app); }

// Works out what shows from the list, narrow_ and showsDetails_. A narrow page with items and
// details on hides the table and shows the panel; with an empty list both are hidden and a message
// takes their place.
void StartupView::refreshContent() {
  const bool empty = model_.isEmpty();
  // A load error counts only when the list is empty; with items to show, the table stays.
  const bool failed = empty && model_.loadError();
  if (unavailable_) {
    // Deleted later because this can run from a click on its own Try Again button, by way of load
    // and listChanged.
    unavailable_->deleteLater();
    unavailable_ = nullptr;
  }
  table_->setVisible(!empty && !(narrow_ && showsDetails_));
  if (empty) {
    if (failed) {
      unavailable_ = new StartupUnavailableView("exclamationmark.triangle", uiText("Couldn't read startup items"),
                                                *model_.loadError(), uiText("Try Again"));
      connect(unavailable_->button(), &QPushButton::clicked, &model_, &StartupModel::load);
    } else {
      unavailable_ =
          new StartupUnavailableView("power", uiText("Nothing found"),
                                     uiText("No login items, agents, or daemons outside %@.", core::systemName()));
    }
    // In place of the table, filling the rest of the page.
    column_->insertWidget(column_->indexOf(table_) + 1, unavailable_, 1);
  }
  // The table takes the height it can use, up to showing every row; the
  // rest of the page stays empty below it.
  column_->setStretchFactor(table_, empty ? 0 : 1);
  if (narrow_) column_->setStretchFactor(detail_, 1);
  detailsButton_->setVisible(!empty);
  // An empty list hides the panel but leaves showsDetails_ alone, so the panel returns with the
  // items.
  detail_->setVisible(showsDetails_ && !empty);
  detailsButton_->setText(QString::fromStdString(showsDetails_ ? uiText("Hide Details") : uiText("Show Details")));
  detailsButton_->setToolTip(QString::fromStdString(showsDetails_ ? uiText("Hide the selected item's details")
                                                                  : uiText("Show the selected item's details")));
  // Owners' app IDs mark the report's apps that start with the computer.
  if (report_ && costCard_) setReport(report_);
}

void StartupView::refreshToast() { toast_->setText(model_.toast()); }

void StartupView::refreshConfirmation() {
  const auto& pending = model_.pendingDisable();
  if (!pending) {
    if (confirmation_) {
      auto* box = confirmation_;
      // Forgotten before close, which makes the box send finished: the handler then finds another
      // pointer and returns without calling the model.
      confirmation_ = nullptr;
      box->close();
      box->deleteLater();
    }
    return;
  }
  if (confirmation_) return;
  auto* box = new QMessageBox(this);
  box->setIcon(QMessageBox::NoIcon);
  box->setTextFormat(Qt::PlainText);
  box->setWindowTitle(QString::fromStdString(uiText("Disable “%@”?", pending->name)));
  box->setText(QString::fromStdString(uiText("Disable “%@”?", pending->name)));
  box->setInformativeText(QString::fromStdString(StartupModel::disableMessage(*pending)));
  auto* disable = box->addButton(QString::fromStdString(uiText("Disable")), QMessageBox::AcceptRole);
  addCancelAsDefault(*box);
  confirmation_ = box;
  connect(box, &QMessageBox::finished, this, [this, box, disable] {
    if (confirmation_ != box) return;
    // Cleared before the model is told, since its change can come back through
    // refreshConfirmation, which would otherwise close this box again. Deletion waits for the
    // event loop, so clickedButton can still be read below.
    confirmation_ = nullptr;
    box->deleteLater();
    // Escape or closing the window cancels, like the Cancel button.
    if (box->clickedButton() == disable)
      model_.confirmDisable();
    else
      model_.cancelDisable();
  });
  box->open();
}

}  // namespace ombrelith::ui
