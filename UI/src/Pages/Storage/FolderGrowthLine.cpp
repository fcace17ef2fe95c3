#include "UI/Pages/Storage/FolderGrowthLine.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <filesystem>

#include "Core/Foundation/Formatters.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Pages/Storage/StorageStyle.h"

namespace ombrelith::ui {

namespace {

std::string dateText(core::Date date) {
  const auto unix = static_cast<qint64>(core::referenceSeconds(date) + 978'307'200.0);
  return QLocale().toString(QDateTime::fromSecsSinceEpoch(unix).date(), QLocale::ShortFormat).toStdString();
}

}  // namespace

std::string FolderGrowthLine::text(core::Date since, bool grew) {
  if (grew) return uiText("Grew since %@", dateText(since));
  return uiText("Nothing grew by more than half a gigabyte since the last scan, on %@", dateText(since));
}

FolderGrowthLine::FolderGrowthLine(core::Date since, std::vector<storage::FolderGrowth> folders,
                                   std::function<void(const storage::FolderGrowth&)> show, QWidget* parent)
    : QWidget(parent) {
  const auto scheme = desktopColorScheme();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* label = new QLabel(QString::fromStdString(text(since, !folders.empty())));
  label->setFont(Tokens::Typography::subheadline());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
  label->setPalette(palette);
  if (!folders.empty()) {
    auto* symbol = new QLabel;
    symbol->setPixmap(StorageStyle::symbolPixmap("chart.line.uptrend.xyaxis", Tokens::Colors::secondaryLabel(scheme), 14));
    row->addWidget(symbol);
  }
  row->addWidget(label);
  for (std::size_t i = 0; i < std::min<std::size_t>(3, folders.size()); ++i) {
    const auto entry = folders[i];
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setFont(Tokens::Typography::subheadline());
    const auto name = std::filesystem::path(entry.path).filename().string();
    button->setText(QString::fromStdString(uiText("%@ +%@", name, core::Formatters::bytes(entry.grew))));
    connect(button, &QToolButton::clicked, this, [show, entry] { show(entry); });
    row->addWidget(button);
  }
  row->addStretch();
}

}  // namespace ombrelith::ui
