/*
 * Saves this computer's report to a file, opens one from another computer and shows the two side
 * by side. The card's buttons only ask CompareMacsModel; its signals make the card open the file
 * dialogs, the sheet and the alert, and each of these resets its state in the model when it
 * finishes. So the model decides what should be open and the card follows, also when it is built
 * after the change. The sheet draws both profiles from the rows that MacComparisonRow::rows makes,
 * where each pair of figures is formatted and a clearly higher side is marked.
 */
#include "UI/Shared/Recaps/CompareMacsCard.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Formatters.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/RowSymbol.h"
#include "UI/Shared/History/CompareMacsModel.h"
#include "UI/Shared/Pages/PageServices.h"
#include "UI/Shared/History/SavedFiles.h"

namespace ombrelith::ui {

namespace {

// Takes percent, not a share: 33 stands for 33%. This and compareBytes have the plain signature
// that rows needs to pass a formatter as a function pointer.
std::string comparePercent(double value) { return core::Formatters::percent(value, 0); }
std::string compareBytes(double value) { return core::Formatters::bytes(value); }

// Goes down into nested layouts, such as the grid with its header boxes, before deleting them.
// Their widgets are children of the sheet and would otherwise stay behind under the new content.
void compareEmpty(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (item->layout()) compareEmpty(item->layout());
    delete item->widget();
    delete item;
  }
}

const QString reportFilter = QStringLiteral("Ombrelith report (*.ombrelithreport)");

}  // namespace

// ---- Rows --------------------------------------------------------------------------

std::optional<MacComparisonRow::Side> MacComparisonRow::higherSide(double thisValue, double otherValue) {
  // The difference is measured against the larger value: 100 and 79 differ by 0.21, so the first
  // side is higher, while 100 and 80 give exactly 0.2 and neither is. Two zeros stop at the check
  // for a positive value, before the division.
  const double larger = std::max(thisValue, otherValue);
  // Values that are not numbers fail every comparison: neither side.
  if (!(larger > 0) || !(std::fabs(thisValue - otherValue) / larger > 0.2)) return std::nullopt;
  return thisValue > otherValue ? Side::thisMac : Side::otherMac;
}

std::string MacComparisonRow::memoryText(double bytes) {
  // Negative values and those that are not numbers become 0, and the next line caps the rest,
  // infinity included, at 1e18. Both are needed because converting a double outside the range of a
  // 64-bit integer is undefined.
  if (!(bytes >= 0)) bytes = 0;
  bytes = std::min(bytes, 1e18);
  return core::Formatters::memory(static_cast<std::uint64_t>(std::trunc(bytes)));
}

std::vector<MacComparisonRow> MacComparisonRow::rows(const core::MacProfile& thisMac,
                                                     const core::MacProfile& otherMac) {
  const auto& a = thisMac.figures;
  const auto& b = otherMac.figures;
  std::vector<MacComparisonRow> rows;
  // higherSide gets the raw numbers, not the rounded texts, so two small figures may read alike
  // and one of them still be marked.
  const auto row = [&rows](std::string title, double x, double y, std::string (*text)(double)) {
    rows.push_back({std::move(title), text(x), text(y), higherSide(x, y)});
  };
  row(uiText("Processor, average"), a.cpuAverage, b.cpuAverage, comparePercent);
  row(uiText("Processor, busiest tenth"), a.cpuBusy, b.cpuBusy, comparePercent);
  row(uiText("Memory used, average"), a.memoryAverage, b.memoryAverage, memoryText);
  row(uiText("Memory used, peak"), a.memoryPeak, b.memoryPeak, memoryText);
  row(uiText("Memory pressure"), a.pressureAverage, b.pressureAverage, comparePercent);
  row(uiText("Swap"), a.swapAverage, b.swapAverage, memoryText);
  row(uiText("Graphics"), a.gpuAverage, b.gpuAverage, comparePercent);
  // Stored as a share from 0 to 1, so 0.25 becomes 25 for comparePercent. The battery share below
  // is treated the same way.
  row(uiText("Slowed down to cool"), a.hotShare * 100, b.hotShare * 100, comparePercent);
  row(uiText("Written to disk, a day"), a.writtenPerDay, b.writtenPerDay, compareBytes);
  row(uiText("Downloaded, a day"), a.downloadedPerDay, b.downloadedPerDay, compareBytes);
  // Needs a value on both sides; if either computer has none, there is nothing to set beside the
  // other and the row is left out.
  if (a.onBatteryShare && b.onBatteryShare)
    row(uiText("On battery"), *a.onBatteryShare * 100, *b.onBatteryShare * 100, comparePercent);
  return rows;
}

// ---- Sheet -------------------------------------------------------------------------

std::string CompareMacsSheet::title(std::int64_t days) {
  // Translator: Compare Macs: sheet title
  return uiPlural("Two computers, the last %lld day each", "Two computers, the last %lld days each", days, days);
}

// Model, chip and memory in one line, parted by middle dots.
std::string CompareMacsSheet::subtitle(const core::MacProfile& profile) {
  return profile.model + " \u00b7 " + profile.chip + " \u00b7 " + core::Formatters::memory(profile.memory);
}

CompareMacsSheet::CompareMacsSheet(CompareMacsModel& model, QWidget* parent) : QDialog(parent), model_(model) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  setWindowTitle(QString::fromStdString(uiText("Compare two computers")));
  // The width stays fixed because fitHeight works out the height of the wrapped texts from it.
  setFixedWidth(width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  // The part that changes has a layout of its own, so rebuild can empty it without touching the
  // Done button below.
  content_ = new QVBoxLayout;
  content_->setSpacing(16);
  column->addLayout(content_);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  auto* done = new QPushButton(QString::fromStdString(uiText("Done")));
  done->setDefault(true);
  // The button does not close the sheet itself. It tells the model, and the card closes the sheet
  // when the model's signal arrives.
  connect(done, &QPushButton::clicked, this, [this] { model_.setPresented(false); });
  bottom->addWidget(done);
  column->addLayout(bottom);
  connect(&model_, &CompareMacsModel::comparisonChanged, this, [this] { rebuild(); });
  // Closing the sheet any way (Escape, the window's close) ends it.
  connect(this, &QDialog::finished, this, [this] { model_.setPresented(false); });
  rebuild();
}

void CompareMacsSheet::rebuild() {
  compareEmpty(content_);
  const auto& mine = model_.thisMac();
  const auto& other = model_.other();
  // With either profile missing the sheet shrinks to the button alone. The old content is already
  // gone, so nothing outdated stays on view.
  if (!mine || !other) {
    fitHeight();
    return;
  }
  const auto scheme = desktopColorScheme();
  auto* heading = cardLabel(title(other->days), Tokens::Typography::figure(28), false);
  heading->setWordWrap(true);
  content_->addWidget(heading);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(12);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  const auto header = [&](const std::string& name, const core::MacProfile& profile, int column) {
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    // The other computer's name and model come from a file: plain text.
    box->addWidget(new CardElidedLabel(name, Tokens::Typography::headline(), false, Qt::ElideRight));
    auto* sub = cardLabel(subtitle(profile), Tokens::Typography::subheadline(), true);
    sub->setWordWrap(true);
    box->addWidget(sub);
    box->addStretch(1);  // both headers start at the top
    grid->addLayout(box, 0, column);
  };
  // An empty widget fills the corner above the row titles.
  grid->addWidget(new QWidget, 0, 0);
  header(uiText("This computer"), *mine, 1);
  header(other->name, *other, 2);
  grid->addWidget(cardDivider(Qt::Horizontal, scheme), 1, 0, 1, 3);
  int line = 2;
  for (const auto& row : MacComparisonRow::rows(*mine, *other)) {
    grid->addWidget(cardLabel(row.title, Tokens::Typography::body(), true), line, 0);
    const auto figure = [&](const std::string& text, MacComparisonRow::Side side, int column) {
      QFont font = cardDigitsFont(Tokens::Typography::body());
      // higher is optional, and an empty one equals neither side, so both figures then stay at
      // normal weight.
      font.setWeight(row.higher == side ? QFont::DemiBold : QFont::Normal);
      grid->addWidget(cardLabel(text, font, false), line, column);
    };
    figure(row.thisMac, MacComparisonRow::Side::thisMac, 1);
    figure(row.otherMac, MacComparisonRow::Side::otherMac, 2);
    ++line;
  }
  // The divider takes the current line, and the step after it leaves line at the row of the apps.
  grid->addWidget(cardDivider(Qt::Horizontal, scheme), line++, 0, 1, 3);
  grid->addWidget(cardLabel(uiText("Busiest apps"), Tokens::Typography::subheadline(), true), line, 0, Qt::AlignTop);
  // line is captured by reference and no longer changes, so both columns land beside the title.
  const auto apps = [&](const core::MacProfile& profile, int column) {
    auto* label = cardLabel(core::Formatters::andList(profile.figures.cpuApps), Tokens::Typography::subheadline(), false);
    label->setWordWrap(true);
    grid->addWidget(label, line, column, Qt::AlignTop);
  };
  apps(*mine, 1);
  apps(*other, 2);
  content_->addLayout(grid);
  auto* note = cardLabel(uiText("Bold: higher by more than a fifth. The report came as a file; nothing was uploaded."),
                         Tokens::Typography::subheadline(), true);
  note->setWordWrap(true);
  content_->addWidget(note);
  // Has to come last, once everything that adds to the height is in the layout.
  fitHeight();
}

void CompareMacsSheet::fitHeight() {
  // As tall as the content at the fixed width, wrapped texts included.
  layout()->activate();
  // The height for a width is of use only when something in the layout wraps. With the button
  // alone it is not, and the minimum size decides.
  resize(width, std::max(layout()->totalHeightForWidth(width), layout()->totalMinimumSize().height()));
}

// ---- Card --------------------------------------------------------------------------

CompareMacsCard::CompareMacsCard(PageServices& services, CompareMacsModel& model, QWidget* parent)
    : QWidget(parent), services_(services), model_(model) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  auto* row = new QHBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(12);
  row->addWidget(new RowSymbol("laptopcomputer", Tokens::Colors::system(SystemColor::indigo, scheme)), 0,
                 Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = cardLabel(uiText("Compare two computers"), Tokens::Typography::headline(), false);
  // On a narrow page the title wraps beside the buttons instead of widening the card.
  title->setWordWrap(true);
  texts->addWidget(title);
  auto* about = cardLabel(
      uiText("Save this computer's report, open it in Ombrelith on another computer, and see the two side by side."),
      Tokens::Typography::subheadline(), true);
  about->setWordWrap(true);
  texts->addWidget(about);
  row->addLayout(texts, 1);
  // Translator: Compare Macs: saves this Mac's report file
  auto* save = new QPushButton(QString::fromStdString(uiText("Save Report\u2026")));
  // Translator: Compare Macs: opens another Mac's report file
  auto* open = new QPushButton(QString::fromStdString(uiText("Open Report\u2026")));
  row->addWidget(save, 0, Qt::AlignTop);
  row->addWidget(open, 0, Qt::AlignTop);
  // A click only has the model prepare the report. The dialog opens once the model says it is
  // exporting.
  connect(save, &QPushButton::clicked, this,
          [this] { model_.prepareExport(services_, core::ReferenceClock::now()); });
  connect(open, &QPushButton::clicked, this, [this] { model_.setImporting(true); });
  connect(&model_, &CompareMacsModel::exportingChanged, this, [this] {
    // The signal also comes when exporting ends, which needs nothing more here.
    if (model_.isExporting()) showSaveChooser();
  });
  connect(&model_, &CompareMacsModel::importingChanged, this, [this] {
    if (model_.isImporting()) showOpenChooser();
  });
  connect(&model_, &CompareMacsModel::presentedChanged, this, &CompareMacsCard::followPresented);
  connect(&model_, &CompareMacsModel::problemChanged, this, &CompareMacsCard::followProblem);
  // A comparison or a problem that came while the page was elsewhere shows now.
  followPresented();
  followProblem();
}

// The card opens a new sheet, alert or chooser only while the matching pointer is null. Each
// dialog deletes itself on closing, so these pointers have to turn null by themselves when that
// happens.
CompareMacsSheet* CompareMacsCard::sheet() const { return sheet_.data(); }
QMessageBox* CompareMacsCard::alert() const { return alert_.data(); }
QFileDialog* CompareMacsCard::chooser() const { return chooser_.data(); }

void CompareMacsCard::showSaveChooser() {
  // Saving and opening share one chooser, so only one can be up at a time. A request that cannot
  // be met is taken back in the model, which would otherwise go on exporting with no dialog to end
  // it.
  if (chooser_ || !model_.document()) {
    model_.setExporting(false);
    return;
  }
  auto* chooser = new QFileDialog(this, QString::fromStdString(uiText("Save Report\u2026")));
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  chooser->setAcceptMode(QFileDialog::AcceptSave);
  chooser->setNameFilter(reportFilter);
  // Added by the dialog when the typed name has no suffix.
  chooser->setDefaultSuffix(QString::fromStdString(std::string(core::MacProfile::fileExtension)));
  chooser->setDirectory(QString::fromStdString(SavedFiles::documentsFolder().string()));
  chooser->selectFile(QString::fromStdString(model_.documentName() + "." +
                                             std::string(core::MacProfile::fileExtension)));
  // Copied as the dialog opens, so the file gets the report that was prepared even if the model's
  // document changes in the meantime.
  const auto profile = *model_.document();
  connect(chooser, &QFileDialog::fileSelected, this, [this, profile](const QString& file) {
    if (!CompareMacsModel::writeReport(file.toStdString(), profile))
      services_.showToast(uiText("Couldn't save the report."));
  });
  // finished comes after a cancel as well as a save, so the model is reset either way.
  connect(chooser, &QFileDialog::finished, this, [this] { model_.setExporting(false); });
  chooser_ = chooser;
  // open returns at once and blocks only the window it belongs to; the choice arrives through the
  // connections above.
  chooser->open();
}

void CompareMacsCard::showOpenChooser() {
  // Refused while either chooser is up, with the request taken back as for saving.
  if (chooser_) {
    model_.setImporting(false);
    return;
  }
  auto* chooser = new QFileDialog(this, QString::fromStdString(uiText("Open Report\u2026")));
  chooser->setAttribute(Qt::WA_DeleteOnClose);
  chooser->setAcceptMode(QFileDialog::AcceptOpen);
  chooser->setFileMode(QFileDialog::ExistingFile);
  // Reports are offered first, with plain JSON files as a second choice.
  chooser->setNameFilters({reportFilter, QStringLiteral("JSON (*.json)")});
  chooser->setDirectory(QString::fromStdString(SavedFiles::documentsFolder().string()));
  // The card does not look at the outcome here. It reacts to the model's presented and problem
  // signals.
  connect(chooser, &QFileDialog::fileSelected, this, [this](const QString& file) {
    model_.importReport(file.toStdString(), services_, core::ReferenceClock::now());
  });
  connect(chooser, &QFileDialog::finished, this, [this] { model_.setImporting(false); });
  chooser_ = chooser;
  chooser->open();
}

// Brings the sheet in line with the model in both directions. When the two already agree it does
// nothing, so it may be called at any time, as the constructor does.
void CompareMacsCard::followPresented() {
  if (model_.isPresented() && !sheet_) {
    auto* sheet = new CompareMacsSheet(model_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    sheet->open();
  } else if (!model_.isPresented() && sheet_) {
    // Closing makes the sheet report finished, which sets presented to false once more; the model
    // already has that value.
    sheet_->close();
  }
}

void CompareMacsCard::followProblem() {
  // While an alert is up, a second problem opens no other one on top of it.
  if (model_.problem() && !alert_) {
    auto* alert = new QMessageBox(QMessageBox::Warning, QString(), QString::fromStdString(*model_.problem()),
                                  QMessageBox::Ok, this);
    // The message is shown as it is, so characters such as < are not read as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Dismissing the alert clears the problem; if it stayed, the next card built on this model
    // would show it again.
    connect(alert, &QMessageBox::finished, this, [this] { model_.setProblem(std::nullopt); });
    alert_ = alert;
    alert->open();
  } else if (!model_.problem() && alert_) {
    // Reached when the problem is cleared elsewhere while the alert is still open.
    alert_->close();
  }
}

void CompareMacsCard::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
