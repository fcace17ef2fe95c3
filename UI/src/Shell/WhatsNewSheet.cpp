/*
 * Shows the notes for a pending version in a dialog and tells the WhatsNewModel how the user left
 * it. The constructor builds the fixed parts, and refresh fills in the title and one row per note,
 * both at the start and on each change of the model. Done and Escape dismiss the offer in the
 * model, while closing the window only marks it as not presented.
 */
#include "UI/Shell/WhatsNewSheet.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Foundation/Texts.h"
#include "UI/Foundation/DiscardWidgets.h"
#include "UI/Foundation/Tokens.h"
#include "UI/Shared/WhatsNew/WhatsNewModel.h"

namespace ombrelith::ui {

// The model is kept by reference and used by later events, so it must outlive the sheet.
WhatsNewSheet::WhatsNewSheet(WhatsNewModel& model, QUrl website, QWidget* parent) : QDialog(parent), model_(model) {
  const ColorScheme scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setFixedWidth(sheetWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);

  title_ = new QLabel;
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(Tokens::Typography::figureLarge());
  title_->setWordWrap(true);
  layout->addWidget(title_);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The note area stops growing here; longer notes scroll inside it and the footer stays in view.
  scroll->setMaximumHeight(notesMaxHeight);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  rows_ = new QVBoxLayout(list);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(12);
  rows_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  scroll->setWidget(list);
  layout->addWidget(scroll);

  auto* footer = new QHBoxLayout;
  // The leading slash replaces the site's whole path: a website with the path /en/about gives
  // /changelog on the same host.
  const QUrl changelogAddress = website.resolved(QUrl(QStringLiteral("/changelog")));
  // A relative or invalid website gives no link at all, since nothing outside the app could open
  // it.
  if (website.isValid() && !website.isRelative() && changelogAddress.isValid()) {
    // Address and words go into rich text, so both are escaped; a quote or an ampersand would
    // otherwise break the markup.
    changelog_ = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>")
                                .arg(changelogAddress.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                     QString::fromStdString(uiText("Every version’s changes")).toHtmlEscaped()));
    changelog_->setTextFormat(Qt::RichText);
    changelog_->setOpenExternalLinks(true);
    footer->addWidget(changelog_);
  }
  footer->addStretch();
  auto* done = new QPushButton(QString::fromStdString(uiText("Done")));
  // Enter presses this button through QDialog's own key handling.
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, [this] {
    model_.dismiss();
    accept();
  });
  footer->addWidget(done);
  layout->addLayout(footer);

  connect(&model_, &WhatsNewModel::changed, this, [this] {
    refresh();
    // The model can also withdraw the sheet by itself; the visibility check leaves a sheet that is
    // not on screen alone.
    if (!model_.isPresented() && isVisible()) hide();
  });
  refresh();
}

void WhatsNewSheet::refresh() {
  title_->setText(QString::fromStdString(uiText("What’s new in Ombrelith %@", model_.pendingVersion().value_or(""))));
  discardLayoutItems(*rows_);
  // notes_ points at labels inside the discarded rows, so the two are emptied together; otherwise
  // shownNotes would read labels of old rows.
  notes_.clear();
  const QColor secondary = Tokens::Colors::secondaryLabel(desktopColorScheme());
  for (const auto& note : model_.notes()) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* bullet = new QLabel(QStringLiteral("•"));
    bullet->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
    line->addWidget(bullet, 0, Qt::AlignTop);
    // Our own notes, written in Markdown; md4c shows what it cannot parse as text.
    auto* text = new QLabel(QString::fromStdString(note));
    text->setTextFormat(Qt::MarkdownText);
    text->setWordWrap(true);
    text->setOpenExternalLinks(true);
    text->setTextInteractionFlags(Qt::TextBrowserInteraction);
    // The stretch gives the text the width the bullet leaves, and the text wraps within it.
    line->addWidget(text, 1);
    rows_->addWidget(row);
    notes_.push_back(text);
  }
}

// Returns the Markdown source of the notes as it was set, not the rendered text.
QStringList WhatsNewSheet::shownNotes() const {
  QStringList texts;
  for (auto* note : notes_) texts << note->text();
  return texts;
}

QString WhatsNewSheet::title() const { return title_->text(); }

// Escape is taken here because QDialog would only reject the dialog and leave the offer in the
// model.
void WhatsNewSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    model_.dismiss();
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

void WhatsNewSheet::closeEvent(QCloseEvent* event) {
  // Closed from the window frame: the sheet goes, the offer stays.
  model_.setPresented(false);
  QDialog::closeEvent(event);
}

}  // namespace ombrelith::ui
