/*
 * Builds a fixed-width dialog with a symbol, a title, a line of text and a Done button that
 * accepts it. Everything is laid out in the constructor, and the two text labels are kept as
 * members so that the accessors can read back what is shown. Colours and the icon are settled at
 * construction and are not redrawn for a later scheme change.
 */
#include "UI/Foundation/PlaceholderSheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "Foundation/Texts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

PlaceholderSheet::PlaceholderSheet(std::string_view symbol, const std::string& title, const std::string& line,
                                   QWidget* parent)
    : QDialog(parent) {
  const ColorScheme scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  setWindowTitle(QString::fromStdString(title));
  setFixedWidth(sheetWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(20);

  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  constexpr int side = 36;
  auto* icon = new QLabel;
  // Sized in device pixels but painted in logical units: at a ratio of 2 the pixmap is 72 pixels a
  // side, while the symbol is still drawn into a 36 by 36 square.
  QPixmap pixmap(QSize(side, side) * devicePixelRatioF());
  pixmap.setDevicePixelRatio(devicePixelRatioF());
  // A new pixmap's contents are undefined until it is filled.
  pixmap.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixmap is handed to the label.
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, symbol, QRectF(0, 0, side, side), Tokens::Colors::secondaryLabel(scheme));
  }
  icon->setPixmap(pixmap);
  header->addWidget(icon, 0, Qt::AlignTop);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  title_ = new QLabel(QString::fromStdString(title));
  // Keeps Qt from guessing at markup, so a title containing tags is shown literally.
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(Tokens::Typography::title2Semibold());
  title_->setWordWrap(true);
  line_ = new QLabel(QString::fromStdString(line));
  line_->setTextFormat(Qt::PlainText);
  line_->setFont(Tokens::Typography::body());
  line_->setWordWrap(true);
  auto lineColours = line_->palette();
  lineColours.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
  line_->setPalette(lineColours);
  texts->addWidget(title_);
  texts->addWidget(line_);
  header->addLayout(texts, 1);
  layout->addLayout(header);

  auto* footer = new QHBoxLayout;
  footer->addStretch();
  auto* done = new QPushButton(QString::fromStdString(uiText("Done")));
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(done);
  layout->addLayout(footer);
}

QString PlaceholderSheet::title() const { return title_->text(); }
QString PlaceholderSheet::line() const { return line_->text(); }

}  // namespace ombrelith::ui
