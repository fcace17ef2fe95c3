/*
 * Shows one line per drive, with a status mark, a summary and a tooltip, in a card that folds to
 * nothing when there is no drive. Showing the card starts a read through the page's runner; the
 * answer goes to setDrives, which throws away the old lines and builds new ones. The
 * DriveHealthTexts functions turn a drive or its verdict into words, symbol and colour, and
 * setDrives puts these together. pass_ ties an answer to the latest request, so a late one can't
 * replace newer figures.
 */
#include "UI/Pages/Metrics/DriveHealthCard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShowEvent>
#include <QVBoxLayout>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Shared/Pages/PageServices.h"

namespace ombrelith::ui {

namespace {

// The separator goes in only once the line has text: {"A", "B"} gives "A · B", and an empty first
// part leaves no separator in front. An empty part further on would still get its own separator.
std::string driveHealthJoined(const std::vector<std::string>& parts) {
  std::string line;
  for (const auto& part : parts) line += (line.empty() ? "" : " \u00b7 ") + part;
  return line;
}

// A status mark drawn from the symbol table in the status colour.
class DriveStatusMark : public QWidget {
 public:
  DriveStatusMark(std::string symbol, QColor color) : symbol_(std::move(symbol)), color_(std::move(color)) {
    // the text beside it says what it shows.
    markDecorative(this);
    setFixedSize(16, 16);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, symbol_, QRectF(rect()), color_);
  }

 private:
  std::string symbol_;
  QColor color_;
};

}  // namespace

namespace DriveHealthTexts {

std::string verdictText(core::DriveHealthVerdict verdict) {
  switch (verdict) {
    case core::DriveHealthVerdict::failing:
      return uiText("Reports a problem");
    case core::DriveHealthVerdict::worn:
      return uiText("Wearing out");
    case core::DriveHealthVerdict::good:
      // The good case leaves the switch and meets the return below, which also answers for a value
      // outside the enum. With no default label, compilers can warn when a new verdict isn't
      // handled here.
      break;
  }
  return uiText("Good");
}

std::string symbol(core::DriveHealthVerdict verdict) {
  switch (verdict) {
    case core::DriveHealthVerdict::failing:
      return "exclamationmark.triangle.fill";
    case core::DriveHealthVerdict::worn:
      return "exclamationmark.circle";
    case core::DriveHealthVerdict::good:
      break;
  }
  return "checkmark.circle";
}

// The mark keeps the colour it was built with, so a change of scheme reaches it only when
// setDrives builds the lines again.
QColor color(core::DriveHealthVerdict verdict, ColorScheme scheme) {
  switch (verdict) {
    case core::DriveHealthVerdict::failing:
      return Tokens::Colors::system(SystemColor::red, scheme);
    case core::DriveHealthVerdict::worn:
      return Tokens::Colors::system(SystemColor::orange, scheme);
    case core::DriveHealthVerdict::good:
      break;
  }
  return Tokens::Colors::secondaryLabel(scheme);
}

std::string summary(const core::DriveHealth& drive) {
  return driveHealthJoined(
      {drive.model, verdictText(core::verdict(drive)),
       uiText("%@ of rated life used", core::Formatters::percent(static_cast<double>(drive.percentUsed), 0)),
       uiText("%@ written", core::Formatters::bytes(drive.bytesWritten))});
}

std::string tooltip(const core::DriveHealth& drive, core::TemperatureUnit unit) {
  // A problem takes the place of the whole tooltip: hours, spare and temperature are then left
  // out.
  if (auto problem = core::problem(drive)) return *problem;
  std::vector<std::string> parts{
      uiText("%@ hours on", core::Formatters::number(static_cast<double>(drive.powerOnHours), 0)),
      uiText("Spare %@", core::Formatters::percent(static_cast<double>(drive.availableSpare), 0))};
  if (drive.temperatureCelsius) parts.push_back(core::Formatters::temperature(*drive.temperatureCelsius, {}, unit));
  parts.push_back(uiText("Unexpected power losses: %@", std::to_string(drive.unsafeShutdowns)));
  return driveHealthJoined(parts);
}

}  // namespace DriveHealthTexts

DriveHealthCard::DriveHealthCard(PageServices& services, QWidget* parent) : QWidget(parent), services_(services) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  lines_ = new QVBoxLayout(this);
  lines_->setSpacing(8);
  // Starts folded, with no margins and no height, until the first answer brings drives.
  setDrives({});
}

void DriveHealthCard::setDrives(std::vector<core::DriveHealth> drives) {
  drives_ = std::move(drives);
  discardLayoutItems(*lines_);
  const auto scheme = desktopColorScheme();
  const auto unit = core::currentTemperatureUnit();
  for (const auto& drive : drives_) {
    const auto verdict = core::verdict(drive);
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new DriveStatusMark(DriveHealthTexts::symbol(verdict), DriveHealthTexts::color(verdict, scheme)));
    // Wrapped, never cut: on a narrow page the line goes on below.
    auto* text = cardLabel(DriveHealthTexts::summary(drive), cardDigitsFont(Tokens::Typography::body()), false);
    text->setWordWrap(true);
    // The width hint is ignored so that a long summary can't widen the page; the stretch below
    // gives the text what the mark leaves.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(text, 1);
    line->setToolTip(QString::fromStdString(DriveHealthTexts::tooltip(drive, unit)));
    text->setToolTip(line->toolTip());
    lines_->addWidget(line);
  }
  // Without a drive the card takes no room at all (it stays in place, so it
  // still hears when it comes on screen).
  const int pad = drives_.empty() ? 0 : static_cast<int>(Tokens::Spacing::cardPadding());
  lines_->setContentsMargins(pad, pad, pad, pad);
  // QWIDGETSIZE_MAX is Qt's "no limit"; it has to be set again to undo an earlier zero.
  setMaximumHeight(drives_.empty() ? 0 : QWIDGETSIZE_MAX);
  updateGeometry();
  update();
}

// Without a source the card keeps what it shows. The work lambda holds its own copy of the source
// pointer and doesn't touch the widget; only the second lambda does.
void DriveHealthCard::reload() {
  auto source = services_.sources().driveHealth;
  if (!source) return;
  const auto pass = ++pass_;
  loadOffInterfaceThread(
      services_.runner(), this, [source] { return source->health(); },
      [this, pass](std::vector<core::DriveHealth> drives) {
        // Two shows in a row take passes 1 and 2. When the answer to pass 1 arrives, pass_ is 2
        // and the answer is dropped.
        if (pass != pass_) return;
        setDrives(std::move(drives));
      });
}

void DriveHealthCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous show events come from the window system, such as when a minimized window is
  // restored; these don't read the drives again.
  if (!event->spontaneous()) reload();
}

void DriveHealthCard::paintEvent(QPaintEvent*) {
  if (!drives_.empty()) paintCardPlate(*this, desktopColorScheme());
}

}  // namespace ombrelith::ui
