/*
 * Shows one path in a dialog, as a picture, as text or as a short summary. The constructor asks
 * kindOf once, keeps the answer in kind_ and builds only the widgets that kind needs. The contents
 * are read during construction, so a change to the file afterwards doesn't show until a new dialog
 * is made.
 */
#include "UI/Pages/Storage/StoragePreview.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "Core/Foundation/Formatters.h"
#include "Core/Foundation/HeldFiles.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

namespace {

// Counted in bytes, not characters: a longer file shows only its first 65,536 bytes, and a
// multi-byte character cut at that edge decodes to a replacement character.
constexpr qint64 textLimit = 64 * 1024;

}  // namespace

StoragePreview::Kind StoragePreview::kindOf(const std::string& path) {
  const QString file = QString::fromStdString(path);
  const QFileInfo info(file);
  if (!info.isFile()) return Kind::summary;
  // The app's own history is only summed up: reading it would open and
  // close a descriptor of it, which drops the locks its database
  // connection holds.
  if (core::HeldFiles::isHeld(path)) return Kind::summary;
  // MatchContent ignores the file name, so a PNG called notes.txt still counts as a picture. It
  // has to open the file, which is why the test for held files comes first.
  const auto mime = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchContent);
  // An image type alone isn't enough: when Qt has no reader for the format, the file goes on to
  // the text test and may end as a summary.
  if (mime.name().startsWith(QLatin1String("image/")) && !QImageReader::imageFormat(file).isEmpty())
    return Kind::picture;
  // inherits also accepts types derived from plain text, such as scripts and source code.
  if (mime.inherits(QStringLiteral("text/plain"))) return Kind::text;
  return Kind::summary;
}

StoragePreview::StoragePreview(const std::string& path, QWidget* parent) : QDialog(parent), kind_(kindOf(path)) {
  const QString file = QString::fromStdString(path);
  const QFileInfo info(file);
  setWindowTitle(info.fileName().isEmpty() ? file : info.fileName());
  setPalette(Tokens::Colors::palette(desktopColorScheme()));
  auto* column = new QVBoxLayout(this);
  switch (kind_) {
    case Kind::picture: {
      QImageReader reader(file);
      reader.setAutoTransform(true);
      const QSize size = reader.size();
      // Large pictures shrink to fit 900 × 700, keeping their proportions.
      if (size.isValid() && (size.width() > 900 || size.height() > 700)) {
        // The smaller ratio wins: 3000 × 2100 gives min(0.3, 0.333), so it is read as 900 × 630.
        // The size is set before read(), so the full-size picture never becomes a pixmap.
        const double factor = std::min(900.0 / size.width(), 700.0 / size.height());
        // A very thin picture would round down to nothing: 20000 × 10 has the factor 0.045, and
        // its height of 0.45 is lifted to 1.
        reader.setScaledSize(QSize(std::max(1, static_cast<int>(size.width() * factor)),
                                   std::max(1, static_cast<int>(size.height() * factor))));
      }
      auto* picture = new QLabel;
      picture->setPixmap(QPixmap::fromImage(reader.read()));
      picture->setAlignment(Qt::AlignCenter);
      column->addWidget(picture);
      break;
    }
    case Kind::text: {
      QFile text(file);
      QString content;
      if (text.open(QIODevice::ReadOnly)) content = QString::fromUtf8(text.read(textLimit));
      auto* view = new QPlainTextEdit(content);
      view->setReadOnly(true);
      view->setFont(Tokens::Typography::bodyMonospaced());
      view->setMinimumSize(640, 480);
      column->addWidget(view);
      break;
    }
    case Kind::summary: {
      auto* name = new QLabel(info.fileName().isEmpty() ? file : info.fileName());
      name->setTextFormat(Qt::PlainText);
      name->setFont(Tokens::Typography::title3Semibold());
      column->addWidget(name);
      auto* where = new QLabel(info.absolutePath());
      where->setTextFormat(Qt::PlainText);
      column->addWidget(where);
      // A path that is neither a file nor a folder, such as one deleted since, gets no third line.
      if (info.isFile()) column->addWidget(new QLabel(QString::fromStdString(core::Formatters::bytes(info.size()))));
      else if (info.isDir()) column->addWidget(new QLabel(QString::fromStdString(uiText("Folder"))));
      setMinimumWidth(360);
      break;
    }
  }
}

}  // namespace ombrelith::ui
