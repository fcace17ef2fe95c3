/*
 * Shows one row per kind of widget, with a painted preview, its texts and a button for each size,
 * and reports a pressed button through placeRequested. The previews are not live widgets: the
 * preview callback supplies a face, faceImage paints it into an image, and a label shows that
 * image. The window itself and its scroll area stay for the window's life, while build() fills the
 * content widget and refresh() empties it and builds it again.
 */
#include "OmbrelithWidgets/GalleryWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "OmbrelithWidgets/WidgetTexts.h"

namespace ombrelith::widgets {

namespace {

constexpr double previewScale = 1;

// Plain text format keeps Qt from reading markup in a text. The colour goes into the palette's
// WindowText role, which is the one a label draws its text with.
QLabel* plainLabel(const std::string& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

QImage faceImage(const FaceState& face, ui::ColorScheme scheme, const core::LocalCalendar& calendar, double scale,
                 double devicePixelRatio) {
  const QSizeF size = familySize(face.family);
  // The image is sized in device pixels: a face 100 units wide at scale 1 and a ratio of 2 gets
  // 200 pixels. With the ratio set on the image before the painter opens, the painter works in
  // logical units, so only the scale is applied to it.
  QImage image((size * scale * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.scale(scale, scale);
  paintFace(painter, face, size, scheme, calendar);
  return image;
}

GalleryWindow::GalleryWindow(std::function<FaceState(WidgetKind, WidgetFamily)> preview,
                             const core::LocalCalendar& calendar, ui::ColorScheme scheme, QWidget* parent)
    : QWidget(parent), preview_(std::move(preview)), calendar_(calendar), scheme_(scheme) {
  setWindowTitle(QString::fromStdString(widgetText("Ombrelith Widgets")));
  setPalette(ui::Tokens::Colors::palette(scheme_));
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll);
  content_ = new QWidget(scroll);
  // The scroll area owns the content widget from here on; build() then works on its children only.
  scroll->setWidget(content_);
  build();
  resize(820, 760);
}

void GalleryWindow::refresh() {
  // The layout has to go first: a widget takes only one, and build() installs a new one. Deleting
  // a layout leaves its widgets alive, so the direct children are deleted next, and each row takes
  // its own labels and buttons with it. Pointers to any of them are dead after this call.
  delete content_->layout();
  for (auto* child : content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
  build();
}

void GalleryWindow::build() {
  namespace Type = ui::Tokens::Typography;
  namespace Colors = ui::Tokens::Colors;
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(24, 20, 24, 20);
  column->setSpacing(20);
  column->addWidget(plainLabel(widgetText("Widgets"), Type::title2Semibold(), Colors::label(scheme_), content_));
  auto* intro = plainLabel(widgetText("Place a widget on the desktop; drag it where you want it. Right-click a widget "
                                      "to remove it."),
                           Type::body(), Colors::secondaryLabel(scheme_), content_);
  intro->setWordWrap(true);
  column->addWidget(intro);
  // Wayland keeps the placing of windows to the compositor, and Debian 12's
  // Qt has no layer-shell for widgets that stay below other windows.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    auto* placedByCompositor =
        plainLabel(widgetText("In a Wayland session the compositor places widgets: they open where it puts them, "
                              "may stay above other windows, and don't keep their places between sessions."),
                   Type::subheadline(), Colors::secondaryLabel(scheme_), content_);
    placedByCompositor->setWordWrap(true);
    placedByCompositor->setObjectName(QStringLiteral("placedByCompositor"));
    column->addWidget(placedByCompositor);
  }
  for (const auto& info : widgetKinds()) {
    auto* row = new QWidget(content_);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    // Relies on each kind offering at least one family; the first one is the size shown in the
    // preview.
    const WidgetFamily first = info.families.front();
    auto* image = new QLabel(row);
    // The picture is made for the window's pixel ratio at this moment; another ratio takes effect
    // with the next refresh().
    image->setPixmap(QPixmap::fromImage(
        faceImage(preview_(info.kind, first), scheme_, calendar_, previewScale, devicePixelRatioF())));
    image->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // One fixed width for the previews, whatever their family, lets the texts of all rows start at
    // the same place.
    image->setFixedWidth(static_cast<int>(familySize(WidgetFamily::medium).width() * previewScale));
    layout->addWidget(image);

    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    text->addWidget(plainLabel(info.displayName, Type::headline(), Colors::label(scheme_), row));
    auto* description = plainLabel(info.description, Type::body(), Colors::secondaryLabel(scheme_), row);
    description->setWordWrap(true);
    text->addWidget(description);
    std::string families;
    // The separator is added only once something is in the string, which gives "A, B" without a
    // leading comma.
    for (const auto family : info.families) families += (families.empty() ? "" : ", ") + familyTitle(family);
    text->addWidget(plainLabel(families, Type::caption2(), Colors::secondaryLabel(scheme_), row));
    auto* buttons = new QHBoxLayout;
    for (const auto family : info.families) {
      const std::string title =
          info.families.size() == 1 ? widgetText("Add") : widgetText("Add %@", familyTitle(family));
      auto* button = new QPushButton(QString::fromStdString(title), row);
      // Kind and family are captured by value because the click comes long after this loop and its
      // variables have ended.
      connect(button, &QPushButton::clicked, this,
              [this, kind = info.kind, family] { emit placeRequested(kind, family); });
      buttons->addWidget(button);
    }
    buttons->addStretch(1);
    text->addLayout(buttons);
    text->addStretch(1);
    layout->addLayout(text, 1);
    column->addWidget(row);
  }
  column->addStretch(1);
}

}  // namespace ombrelith::widgets
