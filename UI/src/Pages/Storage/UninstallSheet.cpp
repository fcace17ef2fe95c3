#include "UI/Pages/Storage/UninstallSheet.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Pages/Storage/SheetParts.h"
#include "Startup/StartupSource.h"
#include "UI/Foundation/AppIcons.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

namespace fs = std::filesystem;

namespace {

// A row's label: the kind, the place (cut in its middle), a note for items
// found by name, and the size at the right.
QWidget* uninstallItemLabel(const storage::UninstallItem& item, const std::string& home) {
  auto* box = new QWidget;
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(28, 4, 8, 4);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(cardLabel(uninstallKindTitle(item.kind), Tokens::Typography::body(), false));
  texts->addWidget(new CardElidedLabel(core::Formatters::displayPath(item.path, home),
                                       Tokens::Typography::subheadlineMonospaced(), true, Qt::ElideMiddle));
  if (item.matchedByName)
    texts->addWidget(cardLabel(uiText("Found by name: check it's this app's."), Tokens::Typography::subheadline(), true));
  row->addLayout(texts, 1);
  auto* size = cardLabel(core::Formatters::bytes(item.size), cardDigitsFont(Tokens::Typography::body()), true);
  size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(size);
  return box;
}

}  // namespace

bool UninstallSheet::appIsRunning(const storage::UninstallPlan& plan) {
  const auto info = storage::readPlistDictionary(fs::path(plan.appPath) / "Contents/Info.plist");
  const auto name = info ? info->text("CFBundleExecutable") : std::nullopt;
  if (!name || name->empty() || name->find('/') != std::string::npos) return false;
  fs::path executable = fs::path(plan.appPath) / "Contents/MacOS" / *name;
  std::error_code ec;
  if (auto resolved = fs::canonical(executable, ec); !ec) executable = resolved;
  return startup::RunningExecutables::current().contains(executable.string());
}

UninstallSheet::UninstallSheet(UninstallModel& model, UninstallModel::Trasher trasher,
                               std::function<void(std::string)> toast, QWidget* parent, RunningCheck isRunning)
    : QDialog(parent),
      model_(model),
      trasher_(std::move(trasher)),
      toast_(std::move(toast)),
      isRunning_(std::move(isRunning)) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setFixedWidth(560);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  icon_ = new QLabel;
  icon_->setFixedSize(48, 48);
  header->addWidget(icon_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  title_ = new QLabel;
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(Tokens::Typography::figure(28));
  title_->setWordWrap(true);
  texts->addWidget(title_);
  auto* intro = cardLabel(uiText("Everything ticked goes to the Trash, where you can put it back."),
                          Tokens::Typography::body(), true);
  intro->setWordWrap(true);
  texts->addWidget(intro);
  header->addLayout(texts, 1);
  column->addLayout(header);

  list_ = new QTreeWidget;
  list_->setMinimumHeight(240);
  list_->setRootIsDecorated(false);
  StorageStyle::styleTable(*list_);
  list_->setHeaderHidden(true);
  list_->setColumnCount(1);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    model_.setTicked(item->data(0, Qt::UserRole).toString().toStdString(), item->checkState(0) == Qt::Checked);
  });
  column->addWidget(list_, 1);

  warning_ = new QLabel;
  warning_->setTextFormat(Qt::PlainText);
  warning_->setFont(Tokens::Typography::body());
  QPalette strain = warning_->palette();
  strain.setColor(QPalette::WindowText, Tokens::Colors::warning(scheme));
  warning_->setPalette(strain);
  column->addWidget(warning_);

  const auto buttons = storage_sheets::buttonRow(nullptr, uiText("Cancel"), uiText("Move to Trash…"));
  footer_ = buttons.figures;
  move_ = buttons.action;
  move_->setDefault(true);
  connect(buttons.close, &QPushButton::clicked, this, [this] { model_.dismiss(); });
  connect(move_, &QPushButton::clicked, this, [this] {
    if (move_->isEnabled()) model_.setConfirming(true);
  });
  column->addLayout(buttons.row);

  connect(&model_, &UninstallModel::changed, this, &UninstallSheet::refresh);
  // Escape and the window's close button are "Cancel".
  connect(this, &QDialog::rejected, this, [this] { model_.dismiss(); });
  refresh();
}

QMessageBox* UninstallSheet::confirmation() const { return qobject_cast<QMessageBox*>(confirmation_.data()); }

void UninstallSheet::refresh() {
  const auto& plan = model_.plan();
  if (!plan) return;
  if (plan != shownPlan_) {
    shownPlan_ = plan;
    title_->setText(QString::fromStdString(uiText("Uninstall %@", plan->appName)));
    setWindowTitle(title_->text());
    icon_->setPixmap(appIcon(plan->appPath).pixmap(48, 48, QIcon::Normal));
    if (icon_->pixmap().isNull()) icon_->setPixmap(genericApplicationIcon().pixmap(48, 48));
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const auto& item : plan->items) {
      auto* row = new QTreeWidgetItem(list_);
      row->setData(0, Qt::UserRole, QString::fromStdString(item.path));
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setToolTip(0, plainToolTip(item.path));
      auto* label = uninstallItemLabel(item, model_.home());
      row->setSizeHint(0, label->sizeHint());
      list_->setItemWidget(row, 0, label);
    }
  }
  {
    const QSignalBlocker quiet(list_);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
      auto* row = list_->topLevelItem(i);
      const bool ticked = model_.isTicked(row->data(0, Qt::UserRole).toString().toStdString());
      row->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
    }
  }
  // Asked at every redraw: a quit or a launch shows at the next change.
  const bool blocked = model_.isTicked(plan->appPath) && isRunning_ && isRunning_(*plan);
  warning_->setVisible(blocked);
  warning_->setText(QString::fromStdString("⚠ " + uiText("Quit %@ first.", plan->appName)));
  footer_->setText(QString::fromStdString(uiText("Selected: %@", core::Formatters::bytes(model_.selectedBytes()))));
  move_->setEnabled(!model_.selected().empty() && !model_.isRunning() && !blocked);
  if (model_.confirming() && !confirmation_) showConfirmation();
}

void UninstallSheet::showConfirmation() {
  auto* box = new QMessageBox(this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setIcon(QMessageBox::Warning);
  box->setTextFormat(Qt::PlainText);
  box->setText(QString::fromStdString(model_.confirmationTitle()));
  box->setInformativeText(QString::fromStdString(uiText("You can put everything back from the Trash.")));
  auto* confirm = box->addButton(QString::fromStdString(uiText("Move to Trash")), QMessageBox::DestructiveRole);
  auto* cancel = box->addButton(QString::fromStdString(uiText("Cancel")), QMessageBox::RejectRole);
  box->setDefaultButton(cancel);
  connect(box, &QMessageBox::finished, this, [this, box, confirm] {
    model_.setConfirming(false);
    if (box->clickedButton() == confirm) model_.moveToTrash(trasher_, toast_);
  });
  confirmation_ = box;
  box->open();
}

}  // namespace ombrelith::ui
