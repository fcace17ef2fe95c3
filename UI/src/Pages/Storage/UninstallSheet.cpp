/*
 * Shows an uninstall plan as a list to tick and asks before anything goes to the Trash. The base
 * sheet supplies buttons and confirmation and works through the callbacks given to it; this class
 * adds the head, the list and a warning. Ticks travel from the list to the model, and redraw()
 * reads them back from there, so the sheet keeps no ticks of its own. It holds a copy of the plan
 * last drawn, to know when the rows must be rebuilt.
 */
#include "UI/Pages/Storage/UninstallSheet.h"

#include <QHBoxLayout>
#include <QLabel>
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

namespace ombrelith::ui {

namespace fs = std::filesystem;

namespace {

// A row's label: the kind, the place (cut in its middle), a note for items
// found by name, and the size at the right.
QWidget* uninstallItemLabel(const storage::UninstallItem& item, const std::string& home) {
  // Made without a parent: the tree takes it over when it is set as the row's widget.
  auto* box = new QWidget;
  // Lets clicks through to the row beneath, where the tick box is; otherwise the label would
  // swallow them.
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* row = new QHBoxLayout(box);
  // The wide left margin keeps the texts clear of the row's tick box.
  row->setContentsMargins(28, 4, 8, 4);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(cardLabel(uninstallKindTitle(item.kind), Tokens::Typography::body(), false));
  texts->addWidget(new CardElidedLabel(core::Formatters::displayPath(item.path, home),
                                       Tokens::Typography::subheadlineMonospaced(), true, Qt::ElideMiddle));
  if (item.matchedByName)
    texts->addWidget(
        cardLabel(uiText("Found by name: check it's this app's."), Tokens::Typography::subheadline(), true));
  row->addLayout(texts, 1);
  auto* size = cardLabel(core::Formatters::bytes(item.size), cardDigitsFont(Tokens::Typography::body()), true);
  size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(size);
  return box;
}

}  // namespace

// Finds the program named in the app's Info.plist and looks for its path among the running
// executables. Without a readable plist or a name in it the answer is false, and the sheet won't
// hold the app back.
bool UninstallSheet::appIsRunning(const storage::UninstallPlan& plan) {
  const auto info = storage::readPlistDictionary(fs::path(plan.appPath) / "Contents/Info.plist");
  const auto name = info ? info->text("CFBundleExecutable") : std::nullopt;
  // The name must be a plain file name: one with a slash, such as "../tool", would point outside
  // the MacOS folder.
  if (!name || name->empty() || name->find('/') != std::string::npos) return false;
  fs::path executable = fs::path(plan.appPath) / "Contents/MacOS" / *name;
  std::error_code ec;
  // Links are resolved because the lookup compares paths as text. If that fails, say for a missing
  // file, the path is used as built.
  if (auto resolved = fs::canonical(executable, ec); !ec) executable = resolved;
  return startup::RunningExecutables::current().contains(executable.string());
}

// The callbacks hold the model by reference, so it must outlive the sheet. The action passes
// copies of the trasher and the toast, which lets it be used more than once.
UninstallSheet::UninstallSheet(UninstallModel& model, UninstallModel::Trasher trasher,
                               std::function<void(std::string)> toast, QWidget* parent, RunningCheck isRunning)
    : CleanupSheet({.width = 560,
                    .waitingHeight = std::nullopt,
                    .bar = Bar::none,
                    .closeTitle = uiText("Cancel"),
                    .actionTitle = uiText("Move to Trash…"),
                    .actsOnReturn = true,
                    .confirmationTitle = [&model] { return model.confirmationTitle(); },
                    .confirmationDetail = uiText("You can put everything back from the Trash."),
                    .confirmTitle = uiText("Move to Trash"),
                    .model = &model,
                    .redraw = [this] { return redraw(); },
                    // Cancel, Escape and the window's close button drop the plan.
                    .close = [&model] { model.dismiss(); },
                    .setConfirming = [&model](bool on) { model.setConfirming(on); },
                    .act = [&model, trasher = std::move(trasher),
                            toast = std::move(toast)] { model.moveToTrash(trasher, toast); }},
                   parent),
      model_(model),
      isRunning_(std::move(isRunning)) {
  // The head is the app's own: its icon and "Uninstall <name>".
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
  setHead(header);

  list_ = storage_sheets::tickList(240, 1);
  // The list only reports a tick; setTicked() decides whether it counts and signals the change.
  storage_sheets::connectTicks(*list_, this,
                               [this](const std::string& path, bool ticked) { model_.setTicked(path, ticked); });
  addPage(list_);

  warning_ = new QLabel;
  warning_->setTextFormat(Qt::PlainText);
  warning_->setFont(Tokens::Typography::body());
  QPalette strain = warning_->palette();
  strain.setColor(QPalette::WindowText, Tokens::Colors::warning(desktopColorScheme()));
  warning_->setPalette(strain);
  addUnderBody(warning_);
  // Kept last because redraw() uses the title, icon, list and warning, which must all exist by
  // then.
  start();
}

// Without a plan there is no status to give, and the widgets are left as they were.
std::optional<CleanupSheet::Status> UninstallSheet::redraw() {
  const auto& plan = model_.plan();
  if (!plan) return std::nullopt;
  // Rows are rebuilt for a new plan only. A mere tick also leads here, and rebuilding then would
  // throw away the list's scroll position and current row.
  if (plan != shownPlan_) {
    shownPlan_ = plan;
    title_->setText(QString::fromStdString(uiText("Uninstall %@", plan->appName)));
    setWindowTitle(title_->text());
    icon_->setPixmap(appIcon(plan->appPath).pixmap(48, 48, QIcon::Normal));
    // An app without an icon of its own gets the generic one, so the head keeps its shape.
    if (icon_->pixmap().isNull()) icon_->setPixmap(genericApplicationIcon().pixmap(48, 48));
    // Filling the list changes its items, and those changes must not reach the model as the user's
    // ticks. Signals return at the end of this block.
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const auto& item : plan->items) {
      auto* row = new QTreeWidgetItem(list_);
      // The model knows ticks by path, so each row carries its item's.
      row->setData(0, Qt::UserRole, QString::fromStdString(item.path));
      row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
      row->setToolTip(0, plainToolTip(item.path));
      auto* label = uninstallItemLabel(item, model_.home());
      // The tree doesn't measure a row's widget by itself; without this hint the lines of text
      // would be cut.
      row->setSizeHint(0, label->sizeHint());
      list_->setItemWidget(row, 0, label);
    }
  }
  // Outside the test above, since ticks change while the plan stays the same.
  storage_sheets::showTicks(*list_, [this](const std::string& path) { return model_.isTicked(path); });
  // Asked at every redraw: a quit or a launch shows at the next change.
  const bool blocked = model_.isTicked(plan->appPath) && isRunning_ && isRunning_(*plan);
  warning_->setVisible(blocked);
  warning_->setText(QString::fromStdString("⚠ " + uiText("Quit %@ first.", isolatedName(plan->appName))));
  // The action needs something ticked, no run under way and no running app in the way.
  return Status{.figures = storage_sheets::selectedText(model_.selectedBytes()),
                .canAct = !model_.selected().empty() && !model_.isRunning() && !blocked,
                .confirming = model_.confirming()};
}

}  // namespace ombrelith::ui
