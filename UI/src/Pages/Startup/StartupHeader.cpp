#include "UI/Pages/Startup/StartupHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "Foundation/CardPainting.h"
#include "Foundation/CardParts.h"
#include "Foundation/Texts.h"
#include "Startup/StartupSummary.h"
#include "UI/Foundation/PlainText.h"
#include "UI/Shared/Startup/StartupModel.h"

namespace ombrelith::ui {

StartupHeader::StartupHeader(StartupModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  // Taller when its wrapped lines need it, never taller than they need.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row_ = new QHBoxLayout(this);
  const int pad = static_cast<int>(Tokens::Spacing::cardPadding());
  row_->setContentsMargins(pad, pad, pad, pad);
  row_->setSpacing(12);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  title_ = cardLabel({}, cardDigitsFont(Tokens::Typography::headline()), false);
  title_->setWordWrap(true);
  texts->addWidget(title_);
  // The footnote wraps rather than being cut, as every page's text does at
  // the window's narrowest; its tooltip still holds it whole.
  subtitle_ = cardLabel({}, cardDigitsFont(Tokens::Typography::subheadline()), true);
  subtitle_->setWordWrap(true);
  texts->addWidget(subtitle_);
  row_->addLayout(texts, 1);
  connect(&model_, &StartupModel::listChanged, this, &StartupHeader::refresh);
  refresh();
}

void StartupHeader::addTrailing(QWidget* control) { row_->addWidget(control, 0, Qt::AlignVCenter); }

QString StartupHeader::title() const { return title_->text(); }
QString StartupHeader::subtitle() const { return subtitle_->text(); }
QString StartupHeader::subtitleToolTip() const { return subtitle_->toolTip(); }

void StartupHeader::refresh() {
  if (!model_.hasLoaded()) {
    title_->setText(QString::fromStdString(uiText("Looking at what starts with your computer…")));
    subtitle_->setText(QString::fromStdString(uiText("Reading autostart entries and services…")));
    subtitle_->setToolTip({});
  } else {
    const auto footnote = startup::StartupText::footnote(model_.summary());
    title_->setText(QString::fromStdString(startup::StartupText::summaryLine(model_.summary())));
    subtitle_->setText(QString::fromStdString(footnote));
    // The whole footnote is its tooltip as well.
    subtitle_->setToolTip(plainToolTip(footnote));
  }
}

void StartupHeader::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
