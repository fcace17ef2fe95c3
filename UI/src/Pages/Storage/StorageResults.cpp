/*
 * Shows a finished scan as a summary line, a row of view buttons, an optional growth line and the
 * chosen view. The scan, the growth and the current tab live in the model: a click on a button
 * only writes the tab there, and the model's signals lead back to showScan, showGrowth and
 * showTab, which update the widgets. Views are not kept when hidden; a change of tab or scan
 * builds a new one.
 */
#include "UI/Pages/Storage/StorageResults.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/DeveloperLensTab.h"
#include "UI/Pages/Storage/FolderGrowthLine.h"
#include "UI/Pages/Storage/LargestFilesTab.h"
#include "UI/Pages/Storage/StorageCategoriesTab.h"
#include "UI/Pages/Storage/StorageMapTab.h"
#include "UI/Pages/Storage/StorageStyle.h"
#include "UI/Shared/Storage/StorageModel.h"

namespace ombrelith::ui {

namespace {

// The summary stays on one line, cut in the middle when too long.
class SummaryLabel final : public QLabel {
 protected:
  // Draws the text itself because QLabel would cut it at the edge without an ellipsis. Eliding at
  // paint time follows the current width, and text() keeps the full string.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, width()));
  }
};

}  // namespace

// Needs a scan with a root, which is dereferenced unchecked; showScan tests for it before calling.
std::string StorageResults::summary(const storage::StorageScan& scan) {
  const auto& root = *scan.root;
  const std::string place =
      root.path == scan.home ? uiText("Home folder") : core::Formatters::displayPath(root.path, scan.home);
  const double seconds = std::chrono::duration<double>(scan.duration).count();
  const std::string took = seconds < 10 ? core::Formatters::seconds(seconds) : core::Formatters::duration(scan.duration);
  return place + " · " + core::Formatters::bytes(root.size) + " · " + StorageStyle::filesText(scan.fileCount) +
         " · " + uiText("scanned in %@", took);
}

StorageResults::StorageResults(StorageModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  const auto scheme = desktopColorScheme();
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(static_cast<int>(Tokens::Spacing::cardGap()));
  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  summary_ = new SummaryLabel;
  summary_->setTextFormat(Qt::PlainText);
  summary_->setFont(Tokens::Typography::subheadlineMonospaced());
  // With Ignored, the layout disregards the text's own width, so a long path can't widen the page
  // and the label shrinks until it elides.
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  QPalette palette = summary_->palette();
  palette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
  summary_->setPalette(palette);
  head->addWidget(summary_, 1);
  // The view picker: one segmented row of the four views.
  auto* picker = new QWidget;
  picker->setToolTip(QString::fromStdString(uiText("Storage view")));
  picker->setAccessibleName(QString::fromStdString(uiText("View")));
  auto* buttons = new QHBoxLayout(picker);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  // Each button's id is the integer value of its tab, so idClicked can cast it straight back and
  // showTab can find the button again.
  picker_ = new QButtonGroup(this);
  picker_->setExclusive(true);
  for (auto tab : StorageModel::allTabs) {
    auto* button = new QPushButton(QString::fromStdString(StorageModel::title(tab)));
    button->setCheckable(true);
    button->setChecked(tab == model_.currentTab());
    picker_->addButton(button, static_cast<int>(tab));
    buttons->addWidget(button);
  }
  // Choosing the tab already shown writes nothing.
  connect(picker_, &QButtonGroup::idClicked, this,
          [this](int id) { model_.setTab(static_cast<StorageModel::Tab>(id)); });
  head->addWidget(picker);
  column_->addLayout(head);
  connect(&model_, &StorageModel::changed, this, &StorageResults::showScan);
  connect(&model_, &StorageModel::growthChanged, this, &StorageResults::showGrowth);
  connect(&model_, &StorageModel::tabChanged, this, &StorageResults::showTab);
  // Signals sent before the connections above were missed, so the current state is fetched by
  // hand. showScan also builds the first view, through showTab.
  showScan();
  showGrowth();
}

void StorageResults::showScan() {
  const auto& scan = model_.lastScan();
  // Without a usable scan the last text and view stay as they are.
  if (!scan || !scan->root) return;
  const auto text = QString::fromStdString(summary(*scan));
  summary_->setText(text);
  summary_->setToolTip(plainToolTip(text));
  // A new or adjusted scan rebuilds the views that show it.
  if (scan.get() != shownScan_) {
    // Kept only to compare identity, so that a repeated signal for the same scan leaves the view,
    // and whatever the user did in it, alone.
    shownScan_ = scan.get();
    showTab();
  }
}

void StorageResults::showGrowth() {
  if (growth_) {
    // deleteLater leaves the old line alive until the event loop runs, in case one of its own
    // handlers is still on the stack.
    growth_->deleteLater();
    growth_ = nullptr;
  }
  const auto& growth = model_.growth();
  if (!growth) return;
  growth_ = new FolderGrowthLine(growth->since, growth->folders, [this](const storage::FolderGrowth& entry) {
    // The scan is looked up at the time of the click, not when the line was made. A folder that
    // the current scan doesn't contain makes the click do nothing.
    const auto& scan = model_.lastScan();
    if (!scan || !scan->root) return;
    const auto node = storage::StorageNode::descendant(scan->root, entry.path);
    if (!node) return;
    model_.setTab(StorageModel::Tab::map);
    model_.focus(node);
  });
  // Index 0 is the row with the summary and picker, so 1 places the line between that row and the
  // view.
  column_->insertWidget(1, growth_);
}

void StorageResults::showTab() {
  // Brings the picker in step when the tab was changed elsewhere, as by a click in the growth
  // line. setChecked doesn't emit idClicked, so this doesn't write the tab back to the model.
  if (auto* button = picker_->button(static_cast<int>(model_.currentTab())); button && !button->isChecked())
    button->setChecked(true);
  const auto& scan = model_.lastScan();
  if (!scan || !scan->root) return;
  if (tabView_) {
    // Hidden at once, because deleteLater acts only later and both views would share the column
    // until then.
    tabView_->hide();
    tabView_->deleteLater();
  }
  // Two of the views are handed the scan itself, which is why showScan has to come here again when
  // the model holds another one.
  switch (model_.currentTab()) {
    case StorageModel::Tab::map:
      tabView_ = new StorageMapTab(model_);
      break;
    case StorageModel::Tab::categories:
      tabView_ = new StorageCategoriesTab(scan);
      break;
    case StorageModel::Tab::developer:
      tabView_ = new DeveloperLensTab(model_);
      break;
    case StorageModel::Tab::largest:
      tabView_ = new LargestFilesTab(model_, scan);
      break;
  }
  column_->addWidget(tabView_, 1);
}

}  // namespace ombrelith::ui
