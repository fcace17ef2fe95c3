#include "UI/Foundation/PlainText.h"

namespace ombrelith::ui {

QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return {};
  // Escaped text alone might not look like markup (a name with "&amp;" in it
  // and no tag) and would then show its entities: the span settles that.
  return QStringLiteral("<span style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</span>");
}

QString plainToolTip(const std::string& text) { return plainToolTip(QString::fromStdString(text)); }

}  // namespace ombrelith::ui
