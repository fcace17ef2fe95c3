/*
 * Maps the kinds and fits of the upgrade advice to the colours, titles and symbols that present
 * them. In each switch over them one value breaks out to the return below it, so a value outside
 * the enum still gets a result. There is no default label, so a compiler that checks switches can
 * point out a new value left unhandled.
 */
#include "UI/Shared/NextMac/NextMacLook.h"

#include "Foundation/Texts.h"
#include "UI/Foundation/Customization.h"
#include "UI/Foundation/Tokens.h"

namespace ombrelith::ui {

using Kind = core::UpgradeAdvice::Kind;
using Fit = core::UpgradeAdvice::Fit;

namespace NextMacLook {

const std::array<QColor, 2>& gradient() {
  // Built on the first call and shared afterwards, so the returned reference stays valid for
  // callers that keep it. The first colour is the start of the gradient, the second its end.
  static const std::array<QColor, 2> colors{QColor::fromRgbF(0.2f, 0.52f, 1.0f), QColor::fromRgbF(0.36f, 0.22f, 0.86f)};
  return colors;
}

QColor grey(double white) {
  // One value fills all three channels; it has to lie between 0 and 1, the normal range of
  // fromRgbF.
  const auto w = static_cast<float>(white);
  return QColor::fromRgbF(w, w, w);
}

// Each kind has one row holding a colour for every palette, so the kind is settled first and the
// palette second. Memory, for example, gives the system purple in standard, grey 0.7 in graphite,
// and red 0.8, green 0.47, blue 0.65 in distinct.
QColor kindColor(Kind kind, MetricPalette palette) {
  struct Row {
    SystemColor standard;
    double graphite;
    std::array<float, 3> distinct;
  };
  const auto row = [kind]() -> Row {
    switch (kind) {
      case Kind::processor:
        return {SystemColor::blue, 0.62, {0.34f, 0.71f, 0.91f}};
      case Kind::memory:
        return {SystemColor::purple, 0.7, {0.8f, 0.47f, 0.65f}};
      case Kind::graphics:
        return {SystemColor::pink, 0.5, {0.84f, 0.37f, 0}};
      case Kind::storage:
        return {SystemColor::orange, 0.56, {0.9f, 0.62f, 0}};
      case Kind::battery:
        break;
    }
    return {SystemColor::green, 0.6, {0.94f, 0.89f, 0.26f}};
  }();
  switch (palette) {
    case MetricPalette::graphite:
      return grey(row.graphite);
    case MetricPalette::distinct:
      return QColor::fromRgbF(row.distinct[0], row.distinct[1], row.distinct[2]);
    case MetricPalette::standard:
      break;
  }
  // The page is always light.
  return Tokens::Colors::system(row.standard, ColorScheme::light);
}

std::string kindTitle(Kind kind) {
  switch (kind) {
    case Kind::processor:
      // Translator: Next Mac card
      return uiText("Processor");
    case Kind::memory:
      return uiText("Memory");
    case Kind::graphics:
      // Translator: Next Mac card: the GPU
      return uiText("Graphics");
    case Kind::storage:
      return uiText("Storage");
    case Kind::battery:
      break;
  }
  return uiText("Battery");
}

std::string_view kindSymbol(Kind kind) {
  switch (kind) {
    case Kind::processor:
      return "cpu";
    case Kind::memory:
      return "memorychip";
    case Kind::graphics:
      return "cube.transparent";
    case Kind::storage:
      return "internaldrive";
    case Kind::battery:
      break;
  }
  return "battery.75percent";
}

std::string fitLabel(Fit fit) {
  switch (fit) {
    case Fit::plenty:
      return uiText("Plenty of room");
    case Fit::comfortable:
      return uiText("Comfortable");
    case Fit::tight:
      return uiText("Tight");
    case Fit::shortfall:
      break;
  }
  return uiText("Too small");
}

// No palette is taken here, so the fit colours stay the same whichever metric palette kindColor is
// given.
QColor fitColor(Fit fit) {
  switch (fit) {
    case Fit::plenty:
      return QColor::fromRgbF(0.13f, 0.6f, 0.3f);
    case Fit::comfortable:
      return QColor::fromRgbF(0.05f, 0.5f, 0.62f);
    case Fit::tight:
      return QColor::fromRgbF(0.8f, 0.45f, 0);
    case Fit::shortfall:
      break;
  }
  return QColor::fromRgbF(0.8f, 0.16f, 0.14f);
}

}  // namespace NextMacLook

}  // namespace ombrelith::ui
