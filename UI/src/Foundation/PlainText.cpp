#include "UI/Foundation/PlainText.h"

#include <QApplication>
#include <QEvent>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QWidget>
#include <algorithm>

namespace ombrelith::ui {

namespace {

const QString toolTipStart = QStringLiteral("<span style=\"white-space:pre-wrap\">");
const QString toolTipEnd = QStringLiteral("</span>");
constexpr const char* derivedDescription = "ombrelithDescriptionFromToolTip";

// Qt reads a widget's tooltip as its accessible description when it has
// none, markup and all: a screen reader would read out the span of every
// plain tooltip. Each widget whose tooltip is rich text is given the text
// alone as its description, and keeps following its tooltip until its own
// code sets a description of its own.
class ToolTipDescriptions final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ToolTipChange && watched->isWidgetType()) describe(*static_cast<QWidget*>(watched));
    return false;
  }

 private:
  static void describe(QWidget& widget) {
    const QString current = widget.accessibleDescription();
    const QVariant derived = widget.property(derivedDescription);
    if (!current.isEmpty() && (!derived.isValid() || derived.toString() != current)) return;
    const QString tip = widget.toolTip();
    // A plain tooltip is read as it is: the description is left to it.
    const QString plain = Qt::mightBeRichText(tip) ? toolTipPlainText(tip) : QString();
    widget.setProperty(derivedDescription, plain.isEmpty() ? QVariant() : QVariant(plain));
    if (plain != current) widget.setAccessibleDescription(plain);
  }
};

void followToolTips() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QCoreApplication::instance()->installEventFilter(new ToolTipDescriptions(QCoreApplication::instance()));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(followToolTips)

QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return {};
  // Escaped text alone might not look like markup (a name with "&amp;" in it
  // and no tag) and would then show its entities: the span settles that.
  return toolTipStart + text.toHtmlEscaped() + toolTipEnd;
}

QString toolTipPlainText(const QString& toolTip) {
  if (toolTip.startsWith(toolTipStart) && toolTip.endsWith(toolTipEnd)) {
    QString text = toolTip.mid(toolTipStart.size(), toolTip.size() - toolTipStart.size() - toolTipEnd.size());
    // What toHtmlEscaped made, undone; the ampersand last.
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
  }
  if (!Qt::mightBeRichText(toolTip)) return toolTip;
  return QTextDocumentFragment::fromHtml(toolTip).toPlainText();
}

QString plainToolTip(const std::string& text) { return plainToolTip(QString::fromStdString(text)); }

std::string isolatedName(std::string_view name) {
  // Plain ASCII holds no control to drop and no right-to-left letter; most
  // names are, and a list asks for them at every paint.
  if (std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return std::string(name);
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
