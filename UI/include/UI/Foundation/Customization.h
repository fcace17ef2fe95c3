#pragma once

// The user's appearance choices (metric palette, figure typeface and weight,
// card density, figure size), read through the design tokens by every view.
// Each choice is written to the preferences as soon as it is set.

#include <QObject>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Foundation/EnumText.h"

namespace ombrelith::core {
class Preferences;
}

namespace ombrelith::ui {

enum class MetricPalette { standard, graphite, distinct };
enum class FigureTypeface { rounded, standard, monospaced, serif };
enum class CardDensity { comfortable, compact };
enum class FigureSize { standard, larger };

// The localized titles of the choices.
std::string appearanceTitle(MetricPalette palette);
std::string appearanceTitle(FigureTypeface typeface);
std::string appearanceTitle(CardDensity density);
std::string appearanceTitle(FigureSize size);

class Customization : public QObject {
  Q_OBJECT

 public:
  static constexpr int defaultWeight = 3;  // semibold
  static constexpr int heaviestWeight = 5;

  explicit Customization(core::Preferences& store, QObject* parent = nullptr);
  static Customization& shared();

  MetricPalette palette() const { return palette_; }
  FigureTypeface typeface() const { return typeface_; }
  int weight() const { return weight_; }  // as stored; readers clamp
  CardDensity density() const { return density_; }
  FigureSize figureSize() const { return figureSize_; }

  void setPalette(MetricPalette value);
  void setTypeface(FigureTypeface value);
  void setWeight(int value);
  void setDensity(CardDensity value);
  void setFigureSize(FigureSize value);

  std::optional<double> scaleOverride() const { return scaleOverride_; }
  void setScaleOverride(std::optional<double> value) { scaleOverride_ = value; }
  // The override when set, else 1.25 for larger figures and 1 for standard.
  double scale() const;
  // The weight index clamped to the scale 0 (light) ... 5 (heavy).
  int clampedWeight() const;
  bool isDefault() const;
  void resetToDefaults();
  // Runs the work at scale 1 (share images and reports keep their designed
  // size) and puts the previous override back.
  void withStandardScale(const std::function<void()>& work);

 signals:
  void changed();

 private:
  void write(std::string_view key, std::string_view text);

  core::Preferences& store_;
  MetricPalette palette_ = MetricPalette::standard;
  FigureTypeface typeface_ = FigureTypeface::rounded;
  int weight_ = defaultWeight;
  CardDensity density_ = CardDensity::comfortable;
  FigureSize figureSize_ = FigureSize::standard;
  std::optional<double> scaleOverride_;
};

}  // namespace ombrelith::ui

template <>
struct ombrelith::core::EnumCases<ombrelith::ui::MetricPalette> {
  using T = ombrelith::ui::MetricPalette;
  static constexpr std::array<std::pair<T, std::string_view>, 3> values{
      {{T::standard, "standard"}, {T::graphite, "graphite"}, {T::distinct, "distinct"}}};
};
template <>
struct ombrelith::core::EnumCases<ombrelith::ui::FigureTypeface> {
  using T = ombrelith::ui::FigureTypeface;
  static constexpr std::array<std::pair<T, std::string_view>, 4> values{
      {{T::rounded, "rounded"}, {T::standard, "standard"}, {T::monospaced, "monospaced"}, {T::serif, "serif"}}};
};
template <>
struct ombrelith::core::EnumCases<ombrelith::ui::CardDensity> {
  using T = ombrelith::ui::CardDensity;
  static constexpr std::array<std::pair<T, std::string_view>, 2> values{
      {{T::comfortable, "comfortable"}, {T::compact, "compact"}}};
};
template <>
struct ombrelith::core::EnumCases<ombrelith::ui::FigureSize> {
  using T = ombrelith::ui::FigureSize;
  static constexpr std::array<std::pair<T, std::string_view>, 2> values{
      {{T::standard, "standard"}, {T::larger, "larger"}}};
};
