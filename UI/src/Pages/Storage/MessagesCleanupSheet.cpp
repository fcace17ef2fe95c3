#include "UI/Pages/Storage/MessagesCleanupSheet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Foundation/CardParts.h"
#include "Pages/Storage/SheetParts.h"
#include "Foundation/Texts.h"
#include "Pages/History/HistoryDates.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Startup/StartupUnavailableView.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

namespace {


QComboBox* messagesPicker(QHBoxLayout& row, const std::string& title) {
  auto* label = cardLabel(title, Tokens::Typography::body(), false);
  row.addWidget(label);
  auto* picker = new QComboBox;
  picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  label->setBuddy(picker);
  row.addWidget(picker);
  return picker;
}

}  // namespace

std::string MessagesCleanupSheet::capText(std::size_t count) {
  return uiText("Showing the largest %lld. All %lld that match are moved.", static_cast<std::int64_t>(rowCap),
                static_cast<std::int64_t>(count));
}

std::string MessagesCleanupSheet::matchingText(std::size_t count, std::uint64_t bytes) {
  return uiText("Matching: %lld · %@", static_cast<std::int64_t>(count), core::Formatters::bytes(bytes));
}

MessagesCleanupSheet::MessagesCleanupSheet(MessagesCleanupModel& model, MessagesCleanupModel::Trasher trasher,
                                           std::function<void(std::string)> toast,
                                           std::function<void(const std::string&)> reveal, QWidget* parent)
    : QDialog(parent), model_(model), trasher_(std::move(trasher)), toast_(std::move(toast)), reveal_(std::move(reveal)) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(uiText("Messages Attachments")));
  setFixedWidth(640);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  column->addLayout(storage_sheets::sheetHeader(
      "message.fill", Tokens::Colors::system(SystemColor::green, scheme), uiText("Messages Attachments"),
      {cardLabel(uiText("These are this computer's copies of photos, videos and files from Messages. Moving "
                        "them to the Trash leaves the messages alone, and everything on your iPhone."),
                 Tokens::Typography::body(), true),
       cardLabel(uiText("This computer's copy may be the only one: check before you empty the Trash."),
                 Tokens::Typography::subheadline(), true)}));

  body_ = new QStackedWidget;
  body_->addWidget(storage_sheets::busyPage(280));

  auto* listPage = new QWidget;
  auto* listColumn = new QVBoxLayout(listPage);
  listColumn->setContentsMargins(0, 0, 0, 0);
  listColumn->setSpacing(12);
  summary_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true);
  summary_->setWordWrap(true);
  listColumn->addWidget(summary_);
  auto* pickers = new QHBoxLayout;
  pickers->setSpacing(16);
  age_ = messagesPicker(*pickers, uiText("Age"));
  for (const auto& days : MessagesCleanupModel::ageChoices())
    age_->addItem(QString::fromStdString(MessagesCleanupModel::ageTitle(days)));
  kind_ = messagesPicker(*pickers, uiText("Kind"));
  for (const auto& kind : MessagesCleanupModel::kindChoices())
    kind_->addItem(QString::fromStdString(MessagesCleanupModel::kindTitle(kind)));
  size_ = messagesPicker(*pickers, uiText("Size"));
  for (const auto bytes : MessagesCleanupModel::sizeChoices())
    size_->addItem(QString::fromStdString(MessagesCleanupModel::sizeTitle(bytes)));
  pickers->addStretch();
  listColumn->addLayout(pickers);
  const auto pick = [this] {
    const auto& ages = MessagesCleanupModel::ageChoices();
    const auto& kinds = MessagesCleanupModel::kindChoices();
    const auto& sizes = MessagesCleanupModel::sizeChoices();
    auto filter = model_.filter();
    if (age_->currentIndex() >= 0) filter.olderThanDays = ages[static_cast<std::size_t>(age_->currentIndex())];
    if (kind_->currentIndex() >= 0) filter.kind = kinds[static_cast<std::size_t>(kind_->currentIndex())];
    if (size_->currentIndex() >= 0) filter.minimumBytes = sizes[static_cast<std::size_t>(size_->currentIndex())];
    model_.setFilter(filter);
  };
  for (auto* picker : {age_, kind_, size_})
    connect(picker, &QComboBox::activated, this, pick);

  table_ = new QTreeWidget;
  table_->setMinimumHeight(280);
  table_->setRootIsDecorated(false);
  StorageStyle::styleTable(*table_);
  table_->setColumnCount(4);
  table_->setHeaderLabels({QString::fromStdString(uiText("Name")), QString::fromStdString(uiText("Kind")),
                           QString::fromStdString(uiText("Received")), QString::fromStdString(uiText("Size"))});
  table_->setSelectionMode(QAbstractItemView::NoSelection);
  table_->setTextElideMode(Qt::ElideMiddle);
  table_->header()->setStretchLastSection(false);
  table_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  table_->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  table_->header()->setSectionResizeMode(2, QHeaderView::Fixed);
  table_->header()->setSectionResizeMode(3, QHeaderView::Fixed);
  table_->setColumnWidth(1, 90);
  table_->setColumnWidth(2, 110);
  table_->setColumnWidth(3, 80);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    auto* item = table_->itemAt(at);
    if (!item) return;
    const auto path = item->data(0, Qt::UserRole).toString().toStdString();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QString::fromStdString(uiText("Show in Files")), [this, path] {
      if (reveal_) reveal_(path);
    });
    menu->popup(table_->viewport()->mapToGlobal(at));
  });
  listColumn->addWidget(table_, 1);
  caption_ = cardLabel("", Tokens::Typography::subheadline(), true);
  listColumn->addWidget(caption_);
  body_->addWidget(listPage);

  // No privacy setting guards the folder here: an unreadable folder is
  // unreadable by its permissions, and checking again is all there is.
  auto* noAccess = new StartupUnavailableView("lock", uiText("Ombrelith can't read Messages' folder"), "",
                                              uiText("Check Again"));
  connect(noAccess->button(), &QPushButton::clicked, this, [this] { model_.load(); });
  noAccess->setMinimumHeight(280);
  body_->addWidget(noAccess);
  auto* notFound = new StartupUnavailableView("message", uiText("No Messages attachments on this computer"), "");
  notFound->setMinimumHeight(280);
  body_->addWidget(notFound);
  column->addWidget(body_, 1);

  // A move counts its files: the bar shows how far it got.
  progress_ = new QProgressBar;
  progress_->setFixedWidth(200);
  progress_->setTextVisible(false);
  const auto buttons = storage_sheets::buttonRow(progress_, uiText("Done"), uiText("Move to Trash…"));
  footer_ = buttons.figures;
  move_ = buttons.action;
  connect(buttons.close, &QPushButton::clicked, this, [this] { model_.setPresented(false); });
  connect(move_, &QPushButton::clicked, this, [this] { model_.setConfirming(true); });
  column->addLayout(buttons.row);

  connect(&model_, &MessagesCleanupModel::changed, this, &MessagesCleanupSheet::refresh);
  connect(this, &QDialog::rejected, this, [this] { model_.setPresented(false); });
  refresh();
}

int MessagesCleanupSheet::page() const { return body_->currentIndex(); }

QMessageBox* MessagesCleanupSheet::confirmation() const { return qobject_cast<QMessageBox*>(confirmation_.data()); }

void MessagesCleanupSheet::refresh() {
  using State = MessagesCleanupModel::State;
  const auto state = model_.state();
  int page = 0;
  if (state == State::loaded) page = 1;
  if (state == State::noAccess) page = 2;
  if (state == State::notFound) page = 3;
  body_->setCurrentIndex(page);

  const auto& filter = model_.filter();
  const auto indexOf = [](const auto& choices, const auto& value) {
    const auto found = std::ranges::find(choices, value);
    return found == choices.end() ? -1 : static_cast<int>(found - choices.begin());
  };
  age_->setCurrentIndex(indexOf(MessagesCleanupModel::ageChoices(), filter.olderThanDays));
  kind_->setCurrentIndex(indexOf(MessagesCleanupModel::kindChoices(), filter.kind));
  size_->setCurrentIndex(indexOf(MessagesCleanupModel::sizeChoices(), filter.minimumBytes));
  summary_->setText(QString::fromStdString(model_.summaryLine()));

  const auto& matching = model_.matching();
  const auto shownCount = std::min(matching.size(), rowCap);
  if (!std::equal(matching.begin(), matching.begin() + static_cast<std::ptrdiff_t>(shownCount), shown_.begin(),
                  shown_.end())) {
    shown_.assign(matching.begin(), matching.begin() + static_cast<std::ptrdiff_t>(shownCount));
    table_->clear();
    const auto zone = core::LocalCalendar::current();
    QList<QTreeWidgetItem*> rows;
    for (const auto& attachment : shown_) {
      auto* row = new QTreeWidgetItem;
      row->setData(0, Qt::UserRole, QString::fromStdString(attachment.path));
      row->setText(0, QString::fromStdString(attachment.name()));
      row->setToolTip(0, plainToolTip(attachment.path));
      row->setText(1, QString::fromStdString(MessagesCleanupModel::singularKindTitle(attachment.kind)));
      row->setText(2, QString::fromStdString(HistoryDates::abbreviatedDate(attachment.date, zone)));
      row->setText(3, QString::fromStdString(core::Formatters::bytes(attachment.size)));
      row->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
      row->setFont(3, cardDigitsFont(row->font(3)));
      const auto secondary = Tokens::Colors::secondaryLabel(desktopColorScheme());
      row->setForeground(1, secondary);
      row->setForeground(2, secondary);
      rows.push_back(row);
    }
    table_->addTopLevelItems(rows);
  }
  caption_->setVisible(matching.size() > rowCap);
  caption_->setText(QString::fromStdString(capText(matching.size())));

  const auto& moving = model_.moving();
  progress_->setVisible(moving.has_value());
  if (moving) {
    progress_->setRange(0, static_cast<int>(std::max<std::int64_t>(moving->total, 1)));
    progress_->setValue(static_cast<int>(moving->done));
  }
  footer_->setVisible(!moving && state == State::loaded);
  footer_->setText(QString::fromStdString(matchingText(matching.size(), model_.matchingBytes())));
  move_->setEnabled(!matching.empty() && !moving);
  if (model_.confirming() && !confirmation_) showConfirmation();
}

void MessagesCleanupSheet::showConfirmation() {
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(model_.confirmationTitle()));
  box->setInformativeText(QString::fromStdString(
      uiText("The messages stay, and so does everything on your iPhone. The space is freed when you empty the Trash.")));
  auto* confirm = box->addButton(QString::fromStdString(uiText("Move to Trash")), QMessageBox::DestructiveRole);
  auto* cancel = box->addButton(QString::fromStdString(uiText("Cancel")), QMessageBox::RejectRole);
  box->setDefaultButton(cancel);
  connect(box, &QMessageBox::finished, this, [this, box, confirm] {
    model_.setConfirming(false);
    if (box->clickedButton() == confirm) model_.moveMatching(trasher_, toast_);
  });
  confirmation_ = box;
  box->open();
}

}  // namespace ombrelith::ui
