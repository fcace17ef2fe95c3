/*
 * Shows a running scan as one line: a small busy bar, the figures, and the path being read, cut in
 * its middle. The constructor builds the widgets once and ends in the same setProgress call that
 * later updates use, so the row has its waiting text before the first progress comes.
 */
#include "UI/Pages/Storage/ScanProgressRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "Core/Foundation/Formatters.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "UI/Pages/Storage/StorageVolumeCard.h"

namespace ombrelith::ui {

ScanProgressRow::ScanProgressRow(QWidget* parent) : QWidget(parent) {
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // A small indeterminate indicator.
  auto* busy = new QProgressBar(this);
  // An empty range of 0 to 0 is what makes QProgressBar indeterminate.
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(48, 6);
  row->addWidget(busy, 0, Qt::AlignVCenter);
  figures_ = cardLabel("", cardDigitsFont(Tokens::Typography::subheadline()), false, this);
  row->addWidget(figures_);
  path_ = new CardElidedLabel("", Tokens::Typography::subheadline(), true, Qt::ElideMiddle);
  row->addWidget(path_, 1);
  setProgress(std::nullopt, {});
}

void ScanProgressRow::setProgress(const std::optional<storage::StorageScanProgress>& progress,
                                  const std::string& home) {
  if (!progress) {
    figures_->hide();
    path_->setText(QString::fromStdString(uiText("Starting…")));
    // Drops the path of an earlier scan, which would otherwise linger as the tooltip.
    path_->setToolTip({});
    return;
  }
  figures_->setText(QString::fromStdString(StorageVolumeText::progressFigures(*progress)));
  figures_->show();
  const auto shown = QString::fromStdString(core::Formatters::displayPath(progress->currentPath, home));
  path_->setText(shown);
  path_->setToolTip(plainToolTip(shown));
}

// Asks isHidden, not isVisible, so figures in a window that is not yet on screen still count.
QString ScanProgressRow::figuresText() const { return figures_->isHidden() ? QString() : figures_->text(); }
QString ScanProgressRow::pathText() const { return path_->text(); }

}  // namespace ombrelith::ui
