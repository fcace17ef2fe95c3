/*
 * Draws the card that leads to the report on a next computer: a gradient symbol, a title with one
 * sentence, and a button. The button just sets the model's presented flag and shows nothing
 * itself. The symbol widget asks the banner at paint time which picture to draw, and the banner
 * answers from the hardware in LiveMetrics, so a hardware change needs no more than a repaint.
 * Model and metrics are held by reference and must outlive the banner.
 */
#include "UI/Shared/NextMac/NextMacBanner.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "Foundation/CardPainting.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/AccessibleParts.h"
#include "UI/Foundation/Symbols.h"
#include "UI/Shared/Live/LiveMetrics.h"
#include "UI/Shared/NextMac/NextMacLook.h"
#include "UI/Shared/NextMac/NextMacModel.h"

namespace ombrelith::ui {

namespace {

constexpr int bannerSymbolWidth = 44;

// The machine's symbol filled with the report gradient; not announced.
class BannerSymbol : public QWidget {
 public:
  explicit BannerSymbol(const NextMacBanner& banner) : banner_(banner) {
    // the text beside it says what it shows.
    markDecorative(this);
    setFixedWidth(bannerSymbolWidth);
    setMinimumHeight(static_cast<int>(QFontMetricsF(Tokens::Typography::largeTitle()).height()));
    setAccessibleName(QString());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const double side = std::min<double>(width(), QFontMetricsF(Tokens::Typography::largeTitle()).height() * 1.2);
    const QRectF area((width() - side) / 2, (height() - side) / 2, side, side);
    // The mask is sized in device pixels, rounded up, so that it stays sharp on dense screens:
    // side 36 at ratio 2 gives 72.
    const int pixels = static_cast<int>(std::ceil(side * devicePixelRatioF()));
    QImage mask(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
      // The inner block ends maskPainter before the image is drawn below; an image should not be
      // read while a painter is still active on it.
      QPainter maskPainter(&mask);
      maskPainter.setRenderHint(QPainter::Antialiasing);
      Symbols::paint(maskPainter, banner_.symbol(), QRectF(0, 0, pixels, pixels), Qt::white);
      // SourceIn keeps the alpha of the white shape and replaces its colour, so the gradient shows
      // just where the symbol was painted.
      maskPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
      QLinearGradient gradient(0, 0, pixels, pixels);
      gradient.setColorAt(0, NextMacLook::gradient()[0]);
      gradient.setColorAt(1, NextMacLook::gradient()[1]);
      maskPainter.fillRect(QRectF(0, 0, pixels, pixels), gradient);
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, mask);
  }

 private:
  const NextMacBanner& banner_;
};

}  // namespace

NextMacBanner::NextMacBanner(NextMacModel& model, LiveMetrics& metrics, QWidget* parent)
    : QWidget(parent), model_(model), metrics_(metrics) {
  const auto scheme = desktopColorScheme();
  setPalette(Tokens::Colors::palette(scheme));
  auto* row = new QHBoxLayout(this);
  const int pad = static_cast<int>(Tokens::CardStyle::padding());
  row->setContentsMargins(pad, pad, pad, pad);
  row->setSpacing(16);
  // Made without a parent: adding it to the row, which is installed on the banner, makes it the
  // banner's child and ties its lifetime to the banner it refers to.
  auto* symbol = new BannerSymbol(*this);
  row->addWidget(symbol);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  // Translator: Report title: what to look for in a new computer
  auto* title = new QLabel(QString::fromStdString(uiText("Your next computer")));
  title->setFont(Tokens::Typography::headline());
  // Translator: History: what the Your next computer report says
  auto* sentence = new QLabel(QString::fromStdString(
      uiText("The processor, memory and storage to look for in a new computer, from how you use this one.")));
  sentence->setWordWrap(true);
  sentence->setTextFormat(Qt::PlainText);
  auto sentencePalette = sentence->palette();
  sentencePalette.setColor(QPalette::WindowText, Tokens::Colors::secondaryLabel(scheme));
  sentence->setPalette(sentencePalette);
  // Two lines at the usual widths; in the narrowest window a third rather
  // than a sentence cut short.
  column->addWidget(title);
  column->addWidget(sentence);
  // Stretch 1 gives the spare width to the text column, while the symbol and the button keep their
  // fixed widths.
  row->addLayout(column, 1);
  row->addSpacing(12);
  // Translator: Opens the Your next computer report
  open_ = new QPushButton(QString::fromStdString(uiText("Open Report")));
  open_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  row->addWidget(open_, 0, Qt::AlignVCenter);
  connect(open_, &QPushButton::clicked, this, [this] { model_.setPresented(true); });
  connect(&metrics_, &LiveMetrics::hardwareChanged, symbol, qOverload<>(&QWidget::update));
}

std::string_view NextMacBanner::symbol() const {
  return metrics_.hardware().hasBattery ? "laptopcomputer" : "desktopcomputer";
}

void NextMacBanner::paintEvent(QPaintEvent*) { paintCardPlate(*this, desktopColorScheme()); }

}  // namespace ombrelith::ui
