#include "UI/Pages/Storage/FullDiskAccessExplainer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Core/Foundation/Preferences.h"
#include "Core/Foundation/SystemName.h"
#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Shared/Storage/SymbolMark.h"
#include "UI/Foundation/PreferenceKeys.h"
#include "UI/Foundation/Symbols.h"

namespace ombrelith::ui {

namespace {

// Localized once and kept for the run.
const std::string& explainerBodyText() {
  static const std::string body = uiText(
      "Without it, %@ hides Mail, Messages, Safari, and other apps' data, and asks about Desktop, Documents, and "
      "Downloads one folder at a time. Ombrelith maps what it can read and lists the rest as Not Readable.",
      core::systemName());
  return body;
}

}  // namespace

FullDiskAccessExplainer::FullDiskAccessExplainer(StorageModel& model, core::Preferences& preferences, QWidget* parent)
    : QWidget(parent), model_(model), preferences_(preferences) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  auto* row = new QHBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(12);
  row->addWidget(new SymbolMark("lock.shield", 24, Tokens::Colors::accent(scheme), this), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  auto* title = cardLabel(uiText("Full Disk Access gives a complete map"), Tokens::Typography::headline(), false);
  title->setWordWrap(true);
  column->addWidget(title);
  auto* body = cardLabel(explainerBodyText(), Tokens::Typography::subheadline(), true);
  body->setWordWrap(true);
  column->addWidget(body);
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 4, 0, 0);
  buttons->setSpacing(8);
  auto* notNow = new QPushButton(QString::fromStdString(uiText("Not Now")), this);
  connect(notNow, &QPushButton::clicked, this, &FullDiskAccessExplainer::dismiss);
  buttons->addWidget(notNow);
  buttons->addStretch();
  column->addLayout(buttons);
  row->addLayout(column, 1);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setVisible(!dismissed());
}

bool FullDiskAccessExplainer::dismissed() const {
  return preferences_.boolean(PreferenceKey::fullDiskAccessExplainerDismissed).value_or(false);
}

void FullDiskAccessExplainer::dismiss() {
  preferences_.setBool(PreferenceKey::fullDiskAccessExplainerDismissed, true);
  hide();
  emit dismissedChanged();
}

void FullDiskAccessExplainer::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
