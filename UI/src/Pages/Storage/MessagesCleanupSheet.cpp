#include "UI/Pages/Storage/MessagesCleanupSheet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Storage/SheetParts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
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
    : CleanupSheet(
          {.title = uiText("Messages Attachments"),
           .symbol = "message.fill",
           .tint = Tokens::Colors::system(SystemColor::green, desktopColorScheme()),
           .texts = {{uiText("These are this computer's copies of photos, videos and files from Messages. Moving "
                             "them to the Trash leaves the messages alone, and everything on your iPhone."),
                      Tokens::Typography::body()},
                     {uiText("This computer's copy may be the only one: check before you empty the Trash."),
                      Tokens::Typography::subheadline()}},
           .waitingHeight = 280,
           .bar = Bar::counted,
           .actionTitle = uiText("Move to Trash…"),
           .confirmationTitle = [&model] { return model.confirmationTitle(); },
           .confirmationDetail = uiText("The messages stay, and so does everything on your iPhone. The space is "
                                        "freed when you empty the Trash."),
           .confirmTitle = uiText("Move to Trash"),
           .model = &model,
           .redraw = [this] { return std::optional(redraw()); },
           .close = [&model] { model.setPresented(false); },
           .setConfirming = [&model](bool on) { model.setConfirming(on); },
           .act = [&model, trasher = std::move(trasher),
                   toast = std::move(toast)] { model.moveMatching(trasher, toast); }},
          parent),
      model_(model),
      reveal_(std::move(reveal)) {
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
  for (auto* picker : {age_, kind_, size_}) connect(picker, &QComboBox::activated, this, pick);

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
  addPage(listPage);

  // No privacy setting guards the folder here: an unreadable folder is
  // unreadable by its permissions, and checking again is all there is.
  addPage(storage_sheets::unavailablePage("lock", uiText("Ombrelith can't read Messages' folder"), "", 280, this,
                                          [this] { model_.load(); }));
  addPage(
      storage_sheets::unavailablePage("message", uiText("No Messages attachments on this computer"), "", 280, this));
  start();
}

CleanupSheet::Status MessagesCleanupSheet::redraw() {
  using State = MessagesCleanupModel::State;
  const auto state = model_.state();
  int page = 0;
  if (state == State::loaded) page = 1;
  if (state == State::noAccess) page = 2;
  if (state == State::notFound) page = 3;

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
  Status status{.page = page,
                .working = moving.has_value(),
                .showsFigures = !moving && state == State::loaded,
                .figures = matchingText(matching.size(), model_.matchingBytes()),
                .canAct = !matching.empty() && !moving,
                .confirming = model_.confirming()};
  if (moving) status.counted = std::pair(moving->done, moving->total);
  return status;
}

}  // namespace ombrelith::ui
