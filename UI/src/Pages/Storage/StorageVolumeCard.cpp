/*
 * Builds and updates the card for one storage volume: a header with its name, clean-up menu and
 * scan control, then a capacity bar, a legend and a progress row. The free functions turn a volume
 * summary into text, fractions and colours without touching a widget. The constructor makes the
 * widgets once, and both model signals lead to refresh(), which reads the model afresh and fills,
 * shows or hides them. Clicks go the other way, as calls to the model, and the card waits for
 * those signals before it changes its looks.
 */
#include "UI/Pages/Storage/StorageVolumeCard.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "Shared/Storage/SymbolMark.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Pages/Storage/CapacityBar.h"
#include "UI/Pages/Storage/CapacityLegend.h"
#include "UI/Pages/Storage/ScanProgressRow.h"
#include "UI/Pages/Storage/StorageCleanUpMenu.h"
#include "UI/Pages/Storage/StorageCleanups.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

namespace StorageVolumeText {

std::string title(const std::optional<storage::VolumeSummary>& volume) {
  // A volume mounted anywhere but "/" goes by its own name. Both "/" and a volume not yet read
  // fall through to the startup disk's name, so the header has a title before the first reading
  // arrives.
  if (volume && volume->mountPath != "/") return volume->name;
  return StorageStyle::startupDiskName(volume);
}

// The parts come in a fixed order: format, capacity, available space, last backup. `now` is handed
// in, so the backup's relative date is reckoned from the caller's clock.
std::string subtitle(const std::optional<storage::VolumeSummary>& volume,
                     const std::optional<core::TimeMachineStatus>& backups, core::Date now) {
  if (!volume) return uiText("Reading volume…");
  std::vector<std::string> parts;
  // An unknown format is left out, not shown as a blank part before the first dot.
  if (!volume->format.empty()) parts.push_back(volume->format);
  parts.push_back(core::Formatters::bytes(volume->capacity));
  // Not capped at the capacity: both figures are the system's own.
  parts.push_back(uiText("%@ available", core::Formatters::bytes(static_cast<double>(volume->free()) +
                                                                 static_cast<double>(volume->purgeable()))));
  // Needs both a status and a date in it: a machine without a finished backup simply gets a
  // shorter line.
  if (backups && backups->lastBackup)
    parts.push_back(uiText("Backed up %@", HistoryDates::relative(*backups->lastBackup, now)));
  std::string out;
  for (const auto& part : parts) {
    // The dot goes before each part but the first, so two parts give one dot and there is none at
    // the end.
    if (!out.empty()) out += " \u00B7 ";
    out += part;
  }
  return out;
}

std::string scanLabel(bool hasScan) { return hasScan ? uiText("Rescan") : uiText("Scan"); }

// The two fixed places have whole sentences of their own for the translators; a chosen folder
// leaves the switch and has its name put into one.
std::string scanHelp(const StorageModel::Target& target) {
  switch (target.kind) {
    case StorageModel::Target::Kind::home:
      return uiText("Scan your home folder again. Use the menu to pick another place.");
    case StorageModel::Target::Kind::startupDisk:
      return uiText("Scan the startup disk again. Use the menu to pick another place.");
    case StorageModel::Target::Kind::folder:
      break;
  }
  auto name = target.folder.filename().string();
  // A path with a slash at its end has an empty file name: "/data/photos/" gives "photos" only by
  // way of its parent. For "/" the parent is empty too, and the next line shows the path itself.
  if (name.empty()) name = target.folder.parent_path().filename().string();
  if (name.empty()) name = target.folder.string();
  return uiText("Scan %@ again. Use the menu to pick another place.", name);
}

// A reserve counts from one hundredth of the capacity: on a volume of 1000 units, 10 is shown and
// 9 isn't. The test against zero matters when the capacity is zero, where 0 >= 0 would pass.
bool showsReserve(const storage::VolumeSummary& volume) {
  return volume.reserved > 0 && volume.reserved >= volume.capacity / 100;
}

// Shares of the capacity, in the order used, purgeable, free, reserved. With capacity 1000, used
// 600, purgeable 150, free 250 and reserved 50 they are 0.6, 0.15, 0.25 and 0.05.
Fractions fractions(const storage::VolumeSummary& volume) {
  // At least 1, so an empty summary gives finite shares and no division by zero.
  const double divisor = volume.capacity <= 1 ? 1 : static_cast<double>(volume.capacity);
  // Capped at the capacity, which keeps this share from passing 1. A reserve too small to show
  // becomes 0.
  const double reserved = showsReserve(volume) ? static_cast<double>(std::min(volume.reserved, volume.capacity)) : 0;
  return {static_cast<double>(volume.used()) / divisor, static_cast<double>(volume.purgeable()) / divisor,
          static_cast<double>(volume.free()) / divisor, reserved / divisor};
}

// Asks the same showsReserve() as fractions(), so the words mention a reserve exactly when the
// figures for the bar hold one.
std::string barDescription(const storage::VolumeSummary& volume) {
  auto text = uiText("%@ used, %@ purgeable, %@ free", core::Formatters::bytes(volume.used()),
                     core::Formatters::bytes(volume.purgeable()), core::Formatters::bytes(volume.free()));
  if (showsReserve(volume)) text += uiText(", %@ reserved for the system", core::Formatters::bytes(volume.reserved));
  return text;
}

// Takes a contrast only to match its three siblings; the accent is used at its own opacity either
// way.
QColor usedColor(ColorScheme scheme, Contrast) { return Tokens::Colors::accent(scheme); }

// The accent again, thinned, so purgeable space reads as a paler kind of used space. Increased
// contrast raises the opacity from 0.4 to 0.6.
QColor purgeableColor(ColorScheme scheme, Contrast contrast) {
  auto color = Tokens::Colors::accent(scheme);
  color.setAlphaF(contrast == Contrast::increased ? 0.6 : 0.4);
  return color;
}

// Free and reserved space share one base colour and differ by opacity alone: 0.18 against 0.5, or
// 0.35 against 0.75 with increased contrast. Keep that gap when changing either.
QColor freeColor(ColorScheme scheme, Contrast contrast) {
  auto color = Tokens::Colors::secondaryLabel(scheme);
  color.setAlphaF(contrast == Contrast::increased ? 0.35 : 0.18);
  return color;
}

QColor reservedColor(ColorScheme scheme, Contrast contrast) {
  auto color = Tokens::Colors::secondaryLabel(scheme);
  color.setAlphaF(contrast == Contrast::increased ? 0.75 : 0.5);
  return color;
}

std::string progressFigures(const storage::StorageScanProgress& progress) {
  return uiPlural("%lld file", "%lld files", progress.filesScanned) + " \u00B7 " +
         core::Formatters::bytes(progress.bytesScanned);
}

}  // namespace StorageVolumeText

// The model is a QObject and can't be copied: the card refers to the caller's, which must outlive
// it.
StorageVolumeCard::StorageVolumeCard(StorageModel& model, StorageCleanups& cleanups, QWidget* parent)
    : QWidget(parent), model_(model), cleanups_(cleanups) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  auto* column = new QVBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  column->setContentsMargins(pad, pad, pad, pad);
  column->setSpacing(12);
  // The card takes the width the page gives it and arranges itself in it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  // The drive in a 32-point frame, in the secondary colour.
  auto* frame = new QWidget(this);
  frame->setFixedSize(32, 32);
  auto* centred = new QVBoxLayout(frame);
  centred->setContentsMargins(0, 0, 0, 0);
  centred->addWidget(new SymbolMark("internaldrive.fill", 24, Tokens::Colors::secondaryLabel(scheme), frame), 0,
                     Qt::AlignCenter);
  header->addWidget(frame);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  title_ = cardLabel("", Tokens::Typography::headline(), false, this);
  subtitle_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), true, this);
  // Wrapped under a narrow page, never cut.
  title_->setWordWrap(true);
  subtitle_->setWordWrap(true);
  names->addWidget(title_);
  names->addWidget(subtitle_);
  // The stretch gives the names all the spare width and keeps the menu and the scan control at the
  // far end.
  header->addLayout(names, 1);
  header->addWidget(new StorageCleanUpMenu(cleanups_, this));

  // The scan control: a button with a menu of places, or Stop while a scan
  // runs.
  scan_ = new QToolButton(this);
  scan_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  scan_->setIcon(tintedSymbolIcon("arrow.clockwise", 14, Tokens::Colors::label(scheme)));
  // Splits the button: its face emits clicked and scans at once, its arrow opens the places.
  scan_->setPopupMode(QToolButton::MenuButtonPopup);
  auto* places = new QMenu(scan_);
  places->addAction(QString::fromStdString(uiText("Home Folder")), this,
                    [this] { model_.scan(StorageModel::Target::home()); });
  // Made without a text because the disk's name depends on the volume; refresh() fills it in.
  startupItem_ = places->addAction(QString(), this, [this] { model_.scan(StorageModel::Target::startupDisk()); });
  places->addSeparator();
  places->addAction(QString::fromStdString(uiText("Choose Folder…")), this, &StorageVolumeCard::chooseFolder);
  scan_->setMenu(places);
  // No target is passed here, unlike in the menu's items: the choice is left to the model.
  connect(scan_, &QToolButton::clicked, this, [this] { model_.scan(); });
  header->addWidget(scan_);
  stop_ = new QPushButton(QString::fromStdString(uiText("Stop")), this);
  connect(stop_, &QPushButton::clicked, this, [this] { model_.stop(); });
  header->addWidget(stop_);
  column->addLayout(header);

  bar_ = new CapacityBar(this);
  column->addWidget(bar_);
  legend_ = new CapacityLegend([this] { cleanups_.purgeable().open(); }, this);
  column->addWidget(legend_);
  progress_ = new ScanProgressRow(this);
  column->addWidget(progress_);

  connect(&model_, &StorageModel::changed, this, &StorageVolumeCard::refresh);
  connect(&model_, &StorageModel::phaseChanged, this, &StorageVolumeCard::refresh);
  // Must stay after the last widget is made, since refresh() uses them all. It also fills the card
  // for a model that has its volume already and may not signal soon.
  refresh();
}

// Sets every changing part from the model's present state and keeps nothing from the last call, so
// it may run any number of times and for either signal.
void StorageVolumeCard::refresh() {
  const auto& volume = model_.volume();
  const auto name = QString::fromStdString(StorageVolumeText::title(volume));
  title_->setText(name);
  subtitle_->setText(
      QString::fromStdString(StorageVolumeText::subtitle(volume, model_.timeMachine(), core::ReferenceClock::now())));
  // The item scans "/": it bears the startup disk's name even while the
  // header shows another drive.
  startupItem_->setText(QString::fromStdString(StorageStyle::startupDiskName(volume)));
  const bool scanning = model_.phase() == StorageModel::Phase::scanning;
  scan_->setText(QString::fromStdString(StorageVolumeText::scanLabel(model_.lastScan() != nullptr)));
  scan_->setToolTip(QString::fromStdString(StorageVolumeText::scanHelp(model_.target())));
  // Set from one flag in opposite senses, so exactly one of Scan and Stop has a place in the
  // header.
  scan_->setVisible(!scanning);
  stop_->setVisible(scanning);
  // With no volume the bar and legend are hidden, not emptied; they get figures only when there
  // are some.
  bar_->setVisible(volume.has_value());
  legend_->setVisible(volume.has_value());
  if (volume) {
    bar_->setVolume(*volume);
    legend_->setVolume(*volume);
  }
  progress_->setVisible(scanning);
  // The home folder comes from the scanner, which may be null even in this phase; the row then
  // gets an empty string.
  if (scanning)
    progress_->setProgress(model_.progress(), model_.scanner() ? model_.scanner()->home().string() : std::string());
}

// Blocks in exec() until the dialog closes. Cancelling, or accepting with nothing selected, leaves
// the model and its target as they were.
void StorageVolumeCard::chooseFolder() {
  QFileDialog dialog(window(), QString::fromStdString(uiText("Choose a folder or a volume to map.")));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(uiText("Scan")));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  model_.scan(StorageModel::Target::of(dialog.selectedFiles().front().toStdString()));
}

QString StorageVolumeCard::title() const { return title_->text(); }
QString StorageVolumeCard::subtitle() const { return subtitle_->text(); }
// isVisibleTo() asks whether Stop would show if the card did. isVisible() would be false for a
// card not on screen and give the scan label during a scan.
QString StorageVolumeCard::scanControlText() const { return stop_->isVisibleTo(this) ? stop_->text() : scan_->text(); }
QString StorageVolumeCard::scanControlHelp() const { return scan_->toolTip(); }

// A parent paints before its children, so the plate lies beneath the labels and the bar.
void StorageVolumeCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
