/*
 * Draws the current metrics as one picture and hands it to the clipboard or the Downloads folder.
 * Both actions get their PNG from the same function, which builds a temporary widget, renders it
 * and lets it go. Each outcome, good or bad, ends in a toast, so a caller gets no result back.
 */
#include "UI/Pages/Reports/ShareActions.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/LocalCalendar.h"
#include "Export/ImageExport.h"
#include "Export/MacModel.h"
#include "Export/ShareCard.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/History/HistoryDates.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/PageParts.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/Metrics/FigureCardViews.h"
#include "UI/Shared/Reports/ExportLook.h"

namespace ombrelith::ui {

StatusImageView::StatusImageView(LiveMetrics& metrics, std::string macModel, std::string chip, core::Date date,
                                 QWidget* parent)
    : QWidget(parent) {
  const ColorScheme scheme = desktopColorScheme();
  const bool compact = Tokens::customization().density() == CardDensity::compact;
  const int spacing = compact ? 8 : 12;
  // A plain child-style QWidget doesn't paint its own background by default; this makes it fill
  // with the palette's Window color set below.
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Tokens::Colors::windowBackground(scheme));
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(spacing);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(spacing);
  grid->setVerticalSpacing(spacing);
  for (std::size_t i = 0; i < allMetricTabs.size(); ++i) {
    auto* card = new HeadlineCardView(allMetricTabs[i], metrics, true);
    // Cards fill rows of three from the left: index 4 lands in row 1, column 1. Top alignment
    // keeps a shorter card from being stretched to its row's height.
    grid->addWidget(card, static_cast<int>(i / 3), static_cast<int>(i % 3), Qt::AlignTop);
  }
  for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  column->addLayout(grid);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(4, 0, 4, 0);
  footer->setSpacing(8);
  // Without an application icon the footer starts with the name and leaves no gap.
  if (const QIcon appIcon = QApplication::windowIcon(); !appIcon.isNull()) {
    auto* icon = new QLabel;
    icon->setFixedSize(22, 22);
    icon->setPixmap(appIcon.pixmap(22, 22));
    footer->addWidget(icon);
  }
  footer->addWidget(cardLabel("Ombrelith", Tokens::Typography::headline(), false));
  // The computer's names come from the firmware: outside text, plain.
  footer->addWidget(cardLabel(macModel + " \u00B7 " + chip, Tokens::Typography::subheadline(), true));
  // The stretch takes the spare width, which pushes the date to the right edge.
  footer->addStretch(1);
  footer->addWidget(cardLabel(HistoryDates::abbreviatedDateTime(date, core::LocalCalendar::current()),
                              cardDigitsFont(Tokens::Typography::subheadline()), true));
  column->addLayout(footer);
}

// Gives nothing when there is no snapshot yet, so callers must check before using the bytes.
std::optional<QByteArray> ShareActions::statusImagePNG(LiveMetrics& metrics, ColorScheme scheme) {
  if (!metrics.hasSnapshot()) return std::nullopt;
  // The image looks the same whatever figure size the user chose, and in the
  // window's scheme; both go back once it is made.
  const ExportLook look(scheme);
  // Built after `look`, because the constructor reads the color scheme and fonts straight away. It
  // is also destroyed first, so the look outlasts the view.
  StatusImageView view(metrics, exporting::MacModel::marketingName(), exporting::MacModel::chipName(),
                       core::ReferenceClock::now());
  return exporting::ImageExport::png(view, imageWidth, imageScale);
}

void ShareActions::copyStatusImage(const ReportsServices& services, ColorScheme scheme) {
  const auto png = statusImagePNG(services.metrics, scheme);
  // A missing picture and a refused clipboard copy share one message. The order matters: `*png`
  // may be read only once `png` is known to hold a value.
  if (png && exporting::ImageExport::copyToClipboard(*png))
    services.showToast(uiText("Image copied."));
  else
    services.showToast(uiText("Couldn't make the image."));
}

void ShareActions::saveStatusImageToDownloads(const ReportsServices& services, ColorScheme scheme) {
  const auto png = statusImagePNG(services.metrics, scheme);
  if (!png) {
    services.showToast(uiText("Couldn't make the image."));
    return;
  }
  // The time is taken again here, so it can be slightly later than the one drawn in the footer.
  const auto saved = exporting::ShareCard::save(*png, core::ReferenceClock::now());
  if (!saved) {
    services.showToast(uiText("Couldn't save the image to Downloads."));
    return;
  }
  services.showToast(uiText("Saved \u201C%@\u201D to Downloads.", saved->filename().string()));
  showInFiles(saved->string(), services.showToast.get());
}

}  // namespace ombrelith::ui
