#include "UI/Foundation/PlainText.h"

namespace ombrelith::ui {

QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return {};
  // Escaped text alone might not look like markup (a name with "&amp;" in it
  // and no tag) and would then show its entities: the span settles that.
  return QStringLiteral("<span style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</span>");
}

QString plainToolTip(const std::string& text) { return plainToolTip(QString::fromStdString(text)); }

std::string isolatedName(std::string_view name) {
  // By code point: right-to-left scripts lie beyond the first plane too.
  const auto points = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUcs4();
  QList<char32_t> kept;
  kept.reserve(points.size() + 2);
  bool rightToLeft = false;
  for (const char32_t c : points) {
    switch (QChar::direction(c)) {
      case QChar::DirLRE:
      case QChar::DirRLE:
      case QChar::DirLRO:
      case QChar::DirRLO:
      case QChar::DirPDF:
      case QChar::DirLRI:
      case QChar::DirRLI:
      case QChar::DirFSI:
      case QChar::DirPDI:
        continue;
      case QChar::DirR:
      case QChar::DirAL:
      case QChar::DirAN:
        rightToLeft = true;
        break;
      default:
        break;
    }
    kept.append(c);
  }
  // A name with nothing to drop or isolate is kept byte for byte.
  if (!rightToLeft && kept.size() == points.size()) return std::string(name);
  if (rightToLeft) {
    kept.prepend(U'\u2068');
    kept.append(U'\u2069');
  }
  return QString::fromUcs4(kept.constData(), kept.size()).toStdString();
}

}  // namespace ombrelith::ui
