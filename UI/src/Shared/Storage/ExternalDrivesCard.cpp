/*
 * Lists the external drives the model knows, one row each with name, status, space and health, or
 * a single message when there are none. The card holds no drive list of its own: showing it asks
 * the model to load, and the model's externalChanged signal makes it throw away the rows and build
 * new ones. Forgetting a drive takes the same path, from the row's menu to the model and back
 * through that signal. The text and menu accessors read the live widgets, so they report what is
 * on screen.
 */
#include "UI/Shared/Storage/ExternalDrivesCard.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Storage/SymbolMark.h"
#include "UI/Foundation/AccessibilitySettings.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Shared/Storage/MountedDrivesModel.h"

namespace ombrelith::ui {

namespace {

// Only wearing and failing get a warning colour, adjusted to the contrast setting; good and not
// reported share the quiet label colour.
QColor externalHealthColor(core::ExternalDrive::Health health, ColorScheme scheme) {
  using H = core::ExternalDrive::Health;
  if (health == H::wearing) return Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast());
  if (health == H::failing) return Tokens::Colors::alarmLabel(scheme, AccessibilitySettings::shared().contrast());
  return Tokens::Colors::secondaryLabel(scheme);
}

// One drive: its symbol, name and status line, then its space and health;
// the context menu forgets a drive that is not plugged in.
class ExternalDriveRow : public QWidget {
 public:
  ExternalDriveRow(const core::ExternalDrive& drive, MountedDrivesModel& model, QWidget* parent)
      : QWidget(parent), drive_(drive), model_(model) {
    const auto scheme = desktopColorScheme();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SymbolMark("externaldrive", 16, Tokens::Colors::secondaryLabel(scheme), this), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    // Wrapped under a narrow page, never cut.
    for (auto* line :
         {cardLabel(drive.name, Tokens::Typography::body(), false, this),
          cardLabel(MountedDrivesText::statusLine(drive), Tokens::Typography::subheadline(), true, this)}) {
      line->setWordWrap(true);
      names->addWidget(line);
    }
    // The stretch factor gives the names all the spare width, while the figures take what they
    // need at the right.
    row->addLayout(names, 1);
    row->addSpacing(12);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    auto* space =
        cardLabel(MountedDrivesText::spaceText(drive.space), cardDigitsFont(Tokens::Typography::body()), true, this);
    space->setAlignment(Qt::AlignRight);
    space->setWordWrap(true);
    figures->addWidget(space);
    auto* health =
        cardLabel(MountedDrivesText::healthLabel(drive.health), Tokens::Typography::subheadline(), false, this);
    auto tinted = health->palette();
    tinted.setColor(QPalette::WindowText, externalHealthColor(drive.health, scheme));
    health->setPalette(tinted);
    health->setAlignment(Qt::AlignRight);
    health->setToolTip(plainToolTip(MountedDrivesText::healthHelp(drive)));
    figures->addWidget(health);
    row->addLayout(figures);
  }

  // Empty for a connected drive, as only an unplugged one can be forgotten. contextMenuEvent() and
  // forget() test the same condition, so change all three together.
  QStringList menuItems() const {
    if (drive_.isConnected) return {};
    return {QString::fromStdString(uiText("Forget This Drive"))};
  }
  void forget() {
    if (!drive_.isConnected) model_.forget(drive_);
  }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    if (drive_.isConnected) return;
    QMenu menu(this);
    // front() relies on the check above: for a connected drive the list would be empty.
    menu.addAction(menuItems().front(), this, [this] { forget(); });
    menu.exec(event->globalPos());
  }

 private:
  // A copy, because the model replaces its whole list when the drives change, which would leave a
  // reference into it dangling.
  core::ExternalDrive drive_;
  MountedDrivesModel& model_;
};

}  // namespace

ExternalDrivesCard::ExternalDrivesCard(MountedDrivesModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  column->addWidget(cardLabel(uiText("External drives"), Tokens::Typography::headline(), false, this));
  rows_ = new QVBoxLayout;
  rows_->setSpacing(12);
  column->addLayout(rows_);
  // Ignored makes the layout disregard the card's width hint, so long names can't force the page
  // wider; they wrap instead.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  connect(&model_, &MountedDrivesModel::externalChanged, this, &ExternalDrivesCard::rebuild);
  // The signal only reports later changes, so the rows for what the model already holds are built
  // here.
  rebuild();
}

void ExternalDrivesCard::rebuild() {
  discardLayoutItems(*rows_);
  if (model_.external().empty()) {
    auto* none = cardLabel(uiText("None seen yet. Drives you plug in are listed here with their space and health, and "
                                  "stay listed after you unplug them."),
                           Tokens::Typography::body(), true, this);
    none->setWordWrap(true);
    rows_->addWidget(none);
    return;
  }
  // Each row gets the model as a reference, so the model has to outlive the card and its rows.
  for (const auto& drive : model_.external()) rows_->addWidget(new ExternalDriveRow(drive, model_, this));
}

QStringList ExternalDrivesCard::rowTexts() const {
  QStringList out;
  for (int i = 0; i < rows_->count(); ++i) {
    auto* widget = rows_->itemAt(i)->widget();
    if (!widget) continue;
    QStringList parts;
    // A drive row contributes its child labels. The message for an empty list is itself a QLabel,
    // which findChildren() leaves out, so its own text is added below.
    for (auto* label : widget->findChildren<QLabel*>())
      if (!label->text().isEmpty()) parts << label->text();
    if (auto* own = qobject_cast<QLabel*>(widget)) parts << own->text();
    out << parts.join(QStringLiteral(" | "));
  }
  return out;
}

QStringList ExternalDrivesCard::menuItems(int row) const {
  // itemAt() returns null for an index out of range, and the cast gives null for the message
  // label, so both lead to an empty list instead of a crash.
  auto* drive = dynamic_cast<ExternalDriveRow*>(rows_->itemAt(row) ? rows_->itemAt(row)->widget() : nullptr);
  return drive ? drive->menuItems() : QStringList();
}

void ExternalDrivesCard::forgetRow(int row) {
  if (auto* drive = dynamic_cast<ExternalDriveRow*>(rows_->itemAt(row) ? rows_->itemAt(row)->widget() : nullptr))
    drive->forget();
}

void ExternalDrivesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Loads on every show, so changes made while the card was hidden are picked up even if mounts
  // aren't watched.
  model_.loadExternal();
}

void ExternalDrivesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
