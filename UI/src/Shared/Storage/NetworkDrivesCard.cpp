/*
 * Lists the mounted network shares with their space, or a warning for those that don't answer, and
 * adds notes about their activity. The content comes from the model: a change in the share list or
 * in the NFS rate rebuilds rows and notes together. Sampling is tied to visibility, since showing
 * the card loads the shares, takes a first reading and starts the timer, and hiding it stops the
 * timer. Two readings are needed before a rate appears in the notes.
 */
#include "UI/Shared/Storage/NetworkDrivesCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "Core/Foundation/Formatters.h"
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

// The returned widget belongs to the given parent, and its labels belong to the widget, so
// discarding the row removes them too.
QWidget* networkShareRow(const core::NetworkDrive& drive, QWidget* parent) {
  const auto scheme = desktopColorScheme();
  auto* widget = new QWidget(parent);
  auto* row = new QHBoxLayout(widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  row->addWidget(
      new SymbolMark("externaldrive.connected.to.line.below", 16, Tokens::Colors::secondaryLabel(scheme), widget), 0,
      Qt::AlignTop);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  // Wrapped under a narrow page, never cut.
  for (auto* line : {cardLabel(drive.name, Tokens::Typography::body(), false, widget),
                     cardLabel(MountedDrivesText::shareLine(drive), Tokens::Typography::subheadline(), true, widget)}) {
    line->setWordWrap(true);
    names->addWidget(line);
  }
  row->addLayout(names, 1);
  row->addSpacing(12);
  auto* figures = new QVBoxLayout;
  figures->setSpacing(2);
  // The status holds either a responding or a silent state. Only the first has current space
  // figures; the second may carry remembered ones.
  if (const auto* responding = std::get_if<core::NetworkDrive::Responding>(&drive.status)) {
    auto* space = cardLabel(MountedDrivesText::spaceText(responding->space), cardDigitsFont(Tokens::Typography::body()),
                            true, widget);
    space->setAlignment(Qt::AlignRight);
    space->setWordWrap(true);
    figures->addWidget(space);
  } else {
    // std::get throws if the variant holds something else, so a third kind of status would need
    // its own branch before this one.
    const auto& silent = std::get<core::NetworkDrive::NotResponding>(drive.status);
    auto* label = cardLabel(uiText("Not responding"), Tokens::Typography::body(), false, widget);
    auto tinted = label->palette();
    tinted.setColor(QPalette::WindowText, Tokens::Colors::strain(scheme, AccessibilitySettings::shared().contrast()));
    label->setPalette(tinted);
    label->setAlignment(Qt::AlignRight);
    figures->addWidget(label);
    // The remembered figures are marked as last known so they can't be taken for current ones. A
    // share with none shows just the warning.
    if (silent.lastKnown) {
      auto* known =
          cardLabel(uiText("Last known: %@ free of %@", core::Formatters::bytes(silent.lastKnown->availableBytes),
                           core::Formatters::bytes(silent.lastKnown->totalBytes)),
                    cardDigitsFont(Tokens::Typography::subheadline()), true, widget);
      known->setAlignment(Qt::AlignRight);
      known->setWordWrap(true);
      figures->addWidget(known);
    }
    const auto help = QString::fromStdString(
        uiText("The share didn't answer within 3 seconds. The server may be off or out of reach."));
    // Runs after all labels have been made, since it finds them as children of the row. The hint
    // then appears over the name as well as the warning.
    for (auto* each : widget->findChildren<QLabel*>()) each->setToolTip(help);
  }
  row->addLayout(figures);
  return widget;
}

}  // namespace

NetworkDrivesCard::NetworkDrivesCard(MountedDrivesModel& model, QWidget* parent)
    : QWidget(parent), model_(model), sampling_(new QTimer(this)) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  column->addWidget(cardLabel(uiText("Network drives"), Tokens::Typography::headline(), false, this));
  rows_ = new QVBoxLayout;
  rows_->setSpacing(12);
  column->addLayout(rows_);
  notes_ = new QVBoxLayout;
  notes_->setSpacing(4);
  column->addLayout(notes_);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The constant is in seconds and QTimer takes milliseconds.
  sampling_->setInterval(MountedDrivesModel::nfsSampleSeconds * 1000);
  // The timer calls the model directly, and any new rate comes back through nfsRateChanged.
  connect(sampling_, &QTimer::timeout, &model_, &MountedDrivesModel::sampleNFS);
  connect(&model_, &MountedDrivesModel::networkChanged, this, &NetworkDrivesCard::rebuild);
  connect(&model_, &MountedDrivesModel::nfsRateChanged, this, &NetworkDrivesCard::rebuild);
  rebuild();
}

// Both signals lead here because the notes depend on the share list as well as the rate.
// Everything is rebuilt, so no pointer to a row or note may be kept across a call.
void NetworkDrivesCard::rebuild() {
  discardLayoutItems(*rows_);
  discardLayoutItems(*notes_);
  const auto& network = model_.network();
  // No early return is needed: with an empty list the loop below adds no rows and notes() returns
  // nothing, so only this message remains.
  if (network.empty()) {
    auto* none =
        cardLabel(uiText("No shared folder or NAS volume is mounted."), Tokens::Typography::body(), true, this);
    none->setWordWrap(true);
    rows_->addWidget(none);
  }
  for (const auto& drive : network) rows_->addWidget(networkShareRow(drive, this));
  for (const auto& note : MountedDrivesText::notes(network, model_.nfsRate())) {
    auto* label = cardLabel(note, Tokens::Typography::subheadline(), true, this);
    label->setWordWrap(true);
    notes_->addWidget(label);
  }
}

QStringList NetworkDrivesCard::rowTexts() const {
  QStringList out;
  for (int i = 0; i < rows_->count(); ++i) {
    auto* widget = rows_->itemAt(i)->widget();
    if (!widget) continue;
    QStringList parts;
    // The message for an empty list is itself a label, while a share row is a plain widget whose
    // texts sit in its child labels.
    if (auto* own = qobject_cast<QLabel*>(widget)) parts << own->text();
    for (auto* label : widget->findChildren<QLabel*>())
      if (!label->text().isEmpty()) parts << label->text();
    out << parts.join(QStringLiteral(" | "));
  }
  return out;
}

QStringList NetworkDrivesCard::noteTexts() const {
  QStringList out;
  for (int i = 0; i < notes_->count(); ++i)
    if (auto* label = qobject_cast<QLabel*>(notes_->itemAt(i)->widget())) out << label->text();
  return out;
}

bool NetworkDrivesCard::isSampling() const { return sampling_->isActive(); }

void NetworkDrivesCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The shares first, then the first sampling pass once they are in.
  QPointer<NetworkDrivesCard> self(this);
  // The model posts its result through the event loop, so start() below has already run when the
  // callback comes. An inactive timer there means the card was hidden in the meantime, and no
  // sample is taken. Sampling before the list is in could find no NFS share and skip the first
  // reading.
  model_.loadNetwork([self] {
    if (self && self->sampling_->isActive()) self->model_.sampleNFS();
  });
  // Starting a timer that is already running begins its interval anew, so repeated show events
  // don't add extra ticks.
  sampling_->start();
}

void NetworkDrivesCard::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // The model keeps its last reading, so after a pause the first rate can cover the whole time
  // hidden: a card hidden for a minute averages over that minute.
  sampling_->stop();
}

void NetworkDrivesCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
