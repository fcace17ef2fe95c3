/*
 * Shows one startup item in a scrolling side panel: its owner and names, any warnings, the actions
 * it allows, and its facts and file details. Static functions turn the item into label and value
 * rows and decide which action to offer, and rebuild lays them out. Whenever the model's selection
 * or list changes, the whole content is built anew instead of being updated in place. The buttons
 * hand the item back to the model or open its location, so the panel keeps no state of the item
 * itself.
 */
#include "UI/Pages/Startup/StartupDetail.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Startup/StartupSummary.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/AppIconView.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Startup/StartupTable.h"
#include "UI/Shared/Startup/StartupModel.h"
#include "UI/Shared/Startup/StartupUnavailableView.h"

namespace ombrelith::ui {

using startup::StartupItem;
using startup::StartupLocation;

namespace {

// The separator goes in only once something has been written: "a" and "b" with ", " give "a, b",
// and no parts give an empty text.
std::string joinedWith(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : std::string(separator)) + part;
  return out;
}

// The warning triangle before a flag's reason.
class StartupFlagMark : public QWidget {
 public:
  explicit StartupFlagMark(QColor tint) : tint_(std::move(tint)) { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, "exclamationmark.triangle.fill", QRectF(rect()), tint_);
  }

 private:
  QColor tint_;
};

QLabel* wrappedLabel(const std::string& text, const QFont& font, bool secondary) {
  auto* label = cardLabel(text, font, secondary);
  label->setWordWrap(true);
  // A word longer than the column (a path, a label) is cut at its edge
  // rather than widening the column past the window.
  label->setMinimumWidth(1);
  label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  return label;
}

}  // namespace

// The value holds one of several alternatives. Being always kept alive and being kept alive under
// named conditions are tested first; what remains means no.
std::string StartupDetail::keepAliveText(const startup::KeepAlive& keepAlive) {
  if (std::holds_alternative<startup::KeepAlive::Always>(keepAlive.value)) return uiText("Always");
  if (const auto* conditions = std::get_if<startup::KeepAlive::Conditions>(&keepAlive.value))
    return uiText("When %@", joinedWith(conditions->names, ", "));
  return uiText("No");
}

std::string StartupDetail::loginItemsText(startup::LoginItemsStatus status) {
  switch (status) {
    case startup::LoginItemsStatus::enabled:
      return uiText("Allowed");
    case startup::LoginItemsStatus::requiresApproval:
      return uiText("Turned off");
    case startup::LoginItemsStatus::notRegistered:
      return uiText("Not registered");
    // Not found shares the text after the switch, which also answers for a value outside the named
    // cases.
    case startup::LoginItemsStatus::notFound:
      break;
  }
  return uiText("Not listed");
}

// The rows are shown in the order they are added. Those taken from the job's property list appear
// only when the item has one, and the login items row only when that status is known.
std::vector<StartupDetail::Field> StartupDetail::facts(const StartupItem& item) {
  std::vector<Field> rows;
  rows.push_back({uiText("Kind"), startup::title(item.kind)});
  rows.push_back({uiText("Schedule"), startup::StartupText::schedule(item.schedule, item.kind)});
  rows.push_back({uiText("State"), startup::title(item.state)});
  // Running has three answers, so the missing value is tested before it is read: no value means it
  // can't be told, not that the program is stopped.
  rows.push_back({uiText("Running"), !item.isRunning   ? uiText("Can't tell: shared program")
                                     : *item.isRunning ? uiText("Yes")
                                                       : uiText("No")});
  rows.push_back({uiText("Matched by"), StartupModel::evidenceText(item.owner.evidence)});
  if (item.plist) {
    // The job keys keep their own names: they are what the file says.
    rows.push_back({"RunAtLoad", item.plist->runAtLoad ? uiText("Yes") : uiText("No")});
    rows.push_back({"KeepAlive", keepAliveText(item.plist->keepAlive)});
    if (!item.plist->onDemandTriggers.empty())
      rows.push_back({StartupModel::onDemandLabel(), joinedWith(item.plist->onDemandTriggers, ", ")});
  }
  if (item.loginItemsStatus) rows.push_back({uiText("Login Items"), loginItemsText(*item.loginItemsStatus)});
  return rows;
}

std::vector<StartupDetail::Field> StartupDetail::fileFields(const StartupItem& item) {
  std::vector<Field> rows;
  rows.push_back({uiText("Label"), item.label});
  // The item's own executable path comes first and the property list's program stands in for it.
  // With neither, the row is left out.
  std::optional<std::string> program = item.executablePath;
  if (!program && item.plist) program = item.plist->effectiveProgram();
  if (program) rows.push_back({uiText("Program"), *program});
  if (!item.arguments.empty()) rows.push_back({uiText("Arguments"), joinedWith(item.arguments, " ")});
  if (item.plist && !item.plist->associatedBundleIdentifiers.empty())
    rows.push_back({"AssociatedBundleIdentifiers", joinedWith(item.plist->associatedBundleIdentifiers, "\n")});
  if (item.plistPath) {
    // Autostart entries and unit files are no property lists.
    rows.push_back({item.plistPath->ends_with(".plist") ? uiText("Plist") : uiText("File"), *item.plistPath});
  } else {
    // An item with no file behind it shows its id as the path instead.
    rows.push_back({uiText("Path"), item.id});
  }
  return rows;
}

// The order matters: the location is tested first, so an item that registered itself is never
// offered a button here. What can be neither enabled nor disabled counts as belonging to a system
// folder.
StartupDetail::Offer StartupDetail::offer(const StartupItem& item) {
  if (item.location == StartupLocation::appBundle || item.location == StartupLocation::serviceManagement)
    return Offer::selfRegistered;
  if (StartupModel::canEnable(item)) return Offer::enable;
  if (StartupModel::canDisable(item)) return Offer::disable;
  return Offer::systemFolder;
}

// The note follows the same offer as the buttons, so the text and the available action can't
// disagree.
std::string StartupDetail::actionNote(const StartupItem& item) {
  switch (offer(item)) {
    case Offer::selfRegistered:
      return StartupModel::selfRegisteredNote();
    case Offer::enable:
      return StartupModel::enableNote(item);
    case Offer::disable:
      return uiText("Disabling takes effect at your next login.");
    case Offer::systemFolder:
      break;
  }
  return StartupModel::systemFolderNote();
}

StartupDetail::StartupDetail(StartupModel& model, QWidget* parent) : QScrollArea(parent), model_(model) {
  // The content is resized to the viewport's width, and with no horizontal bar the long texts have
  // to wrap instead of scrolling sideways.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMinimumWidth(leastWidth);
  setMaximumWidth(mostWidth);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  connect(&model_, &StartupModel::selectionChanged, this, &StartupDetail::rebuild);
  connect(&model_, &StartupModel::listChanged, this, &StartupDetail::rebuild);
  // The signals only announce later changes, so the first content is built here.
  rebuild();
}

void StartupDetail::rebuild() {
  // The listed buttons belong to the content that is about to be replaced, so their pointers are
  // dropped before new ones are added.
  buttons_.clear();
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  const auto item = model_.selectedItem();
  empty_ = !item;
  if (!item) {
    column->addWidget(new StartupUnavailableView("sidebar.trailing", uiText("Select an item"),
                                                 uiText("Its file, its program, and what you can do about it show "
                                                        "here.")));
    setWidget(content);
    return;
  }
  const auto scheme = desktopColorScheme();
  const auto small = Tokens::Typography::subheadline();

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new AppIconView(startupOwnerIdentity(item->owner), Tokens::IconSize::large));
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  // Whole on as many lines as they need, as every other field here: a name
  // cut in the middle read as another name.
  names->addWidget(wrappedLabel(item->name, Tokens::Typography::headline(), false));
  names->addWidget(wrappedLabel(item->label, small, true));
  header->addLayout(names, 1);
  column->addLayout(header);

  for (const auto& flag : item->flags) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    const QColor tint = Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast());
    row->addWidget(new StartupFlagMark(tint), 0, Qt::AlignTop);
    auto* reason = wrappedLabel(flag.reason, small, false);
    // A label draws its text in the WindowText colour. The palette is copied, changed and set
    // back, so only this label takes the warning tint.
    QPalette palette = reason->palette();
    palette.setColor(QPalette::WindowText, tint);
    reason->setPalette(palette);
    row->addWidget(reason, 1);
    column->addLayout(row);
  }

  auto* actions = new QVBoxLayout;
  actions->setSpacing(8);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  auto* show = new QPushButton(QString::fromStdString(uiText("Show in Files")));
  // The clicks come after this call has returned, so the handlers keep a copy of the item and act
  // on the one that was shown.
  const auto shown = *item;
  connect(show, &QPushButton::clicked, this, [this, shown] { showStartupItemInFiles(shown, model_); });
  buttons->addWidget(show);
  buttons_.push_back(show);
  // Self-registered items and those in system folders get neither button, only the note below.
  if (offer(*item) == Offer::enable) {
    auto* enable = new QPushButton(QString::fromStdString(uiText("Enable")));
    enable->setDefault(true);
    connect(enable, &QPushButton::clicked, this, [this, shown] { model_.enable(shown); });
    buttons->addWidget(enable);
    buttons_.push_back(enable);
  } else if (offer(*item) == Offer::disable) {
    auto* disable = new QPushButton(QString::fromStdString(uiText("Disable…")));
    connect(disable, &QPushButton::clicked, this, [this, shown] { model_.requestDisable(shown); });
    buttons->addWidget(disable);
    buttons_.push_back(disable);
  }
  buttons->addStretch();
  actions->addLayout(buttons);
  actions->addWidget(wrappedLabel(actionNote(*item), small, true));
  column->addLayout(actions);
  column->addWidget(cardDivider(Qt::Horizontal, scheme));

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(4);
  grid->setColumnMinimumWidth(0, 80);
  int line = 0;
  for (const auto& fact : facts(*item)) {
    auto* label = cardLabel(fact.label, small, true);
    // The same least width as the grid's first column, so short labels don't pull the values to
    // the left.
    label->setMinimumWidth(80);
    grid->addWidget(label, line, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(wrappedLabel(fact.value, small, false), line, 1, Qt::AlignTop);
    ++line;
  }
  // The value column takes all the spare width, which gives its wrapped texts room.
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);

  // Paths and arguments can be long, so each value stands under its label across the full width
  // instead of beside it.
  for (const auto& field : fileFields(*item)) {
    auto* block = new QVBoxLayout;
    block->setSpacing(2);
    block->addWidget(cardLabel(field.label, small, true));
    auto* value = wrappedLabel(field.value, Tokens::Typography::subheadlineMonospaced(), false);
    // The value can be selected with the mouse, so a path can be copied from it.
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    block->addWidget(value);
    column->addLayout(block);
  }
  // Takes up the spare height, so a short panel keeps its rows at the top.
  column->addStretch();
  // The scroll area deletes the previous content here. The new one already has its layout, which
  // the area needs to size it.
  setWidget(content);
}

}  // namespace ombrelith::ui
