/*
 * Holds the appearance choices in memory, backed by the preferences store. The constructor reads
 * them once; from then on the setters change the member, write it to the store and emit changed()
 * if the value differs, so listeners can read the new state straight away. A temporary scale
 * override sits above the chosen figure size and is neither stored nor announced.
 */
#include "UI/Foundation/Customization.h"

#include <algorithm>

#include "Core/Foundation/Log.h"
#include "Core/Foundation/Preferences.h"
#include "Foundation/Texts.h"
#include "UI/Foundation/PreferenceKeys.h"

namespace ombrelith::ui {

namespace {

// A missing key and a text that names no enumerator both give the fallback, so an unknown stored
// value does not stop the load.
template <class E>
E readAppearanceChoice(const core::Preferences& store, std::string_view key, E fallback) {
  auto text = store.text(key);
  if (!text) return fallback;
  return core::fromString<E>(*text).value_or(fallback);
}

}  // namespace

std::string appearanceTitle(MetricPalette palette) {
  switch (palette) {
    case MetricPalette::standard:
      return uiText("Ombrelith");
    case MetricPalette::graphite:
      return uiText("Graphite");
    case MetricPalette::distinct:
      return uiText("Color-blind safe");
  }
  // Reached only by a value outside the enumerators; the switch has no default, which lets
  // compilers warn when a new palette lacks a title.
  return {};
}

std::string appearanceTitle(FigureTypeface typeface) {
  switch (typeface) {
    case FigureTypeface::rounded:
      return uiText("Rounded");
    case FigureTypeface::standard:
      return uiText("Standard");
    case FigureTypeface::monospaced:
      return uiText("Monospaced");
    case FigureTypeface::serif:
      return uiText("Serif");
  }
  return {};
}

std::string appearanceTitle(CardDensity density) {
  return density == CardDensity::compact ? uiText("Compact") : uiText("Comfortable");
}

std::string appearanceTitle(FigureSize size) {
  return size == FigureSize::larger ? uiText("Larger") : uiText("Standard");
}

Customization::Customization(core::Preferences& store, QObject* parent) : QObject(parent), store_(store) {
  palette_ = readAppearanceChoice(store_, PreferenceKey::metricPalette, MetricPalette::standard);
  typeface_ = readAppearanceChoice(store_, PreferenceKey::figureTypeface, FigureTypeface::rounded);
  // A weight of another kind (a text "4") does not convert and reads as the
  // default; an out-of-range number is clamped here as every reader does.
  weight_ = static_cast<int>(
      std::clamp<std::int64_t>(store_.integer(PreferenceKey::figureWeight).value_or(defaultWeight), 0, heaviestWeight));
  density_ = readAppearanceChoice(store_, PreferenceKey::cardDensity, CardDensity::comfortable);
  figureSize_ = readAppearanceChoice(store_, PreferenceKey::figureSize, FigureSize::standard);
}

// Built on first use over the standard preferences; later calls return the same object.
Customization& Customization::shared() {
  static Customization customization(core::Preferences::standard());
  return customization;
}

// A failed write is only logged: the choice still holds in memory, and the setters go on to
// announce it.
void Customization::write(std::string_view key, std::string_view text) {
  if (auto written = store_.setText(key, text); !written)
    core::logger("ui", "appearance")->warn("Couldn't store {}: {}", key, written.error().describe());
}

void Customization::setPalette(MetricPalette value) {
  // Compared before the assignment, since afterwards the two would always be equal. The write
  // happens even for an unchanged value; only the signal is held back. The other setters follow
  // the same order.
  const bool changedValue = value != palette_;
  palette_ = value;
  write(PreferenceKey::metricPalette, core::toString(value));
  if (changedValue) emit changed();
}

void Customization::setTypeface(FigureTypeface value) {
  const bool changedValue = value != typeface_;
  typeface_ = value;
  write(PreferenceKey::figureTypeface, core::toString(value));
  if (changedValue) emit changed();
}

void Customization::setWeight(int value) {
  // The value is kept as passed; clampedWeight() is the reader that brings it into range.
  const bool changedValue = value != weight_;
  weight_ = value;
  if (auto written = store_.setInteger(PreferenceKey::figureWeight, value); !written)
    core::logger("ui", "appearance")->warn("Couldn't store the figure weight: {}", written.error().describe());
  if (changedValue) emit changed();
}

void Customization::setDensity(CardDensity value) {
  const bool changedValue = value != density_;
  density_ = value;
  write(PreferenceKey::cardDensity, core::toString(value));
  if (changedValue) emit changed();
}

void Customization::setFigureSize(FigureSize value) {
  const bool changedValue = value != figureSize_;
  figureSize_ = value;
  write(PreferenceKey::figureSize, core::toString(value));
  if (changedValue) emit changed();
}

double Customization::scale() const {
  // The override comes first: with larger figures chosen the scale is 1.25, yet 1.0 inside
  // withStandardScale().
  if (scaleOverride_) return *scaleOverride_;
  return figureSize_ == FigureSize::larger ? 1.25 : 1.0;
}

int Customization::clampedWeight() const { return std::clamp(weight_, 0, heaviestWeight); }

// A choice added to this class has to be added here and in resetToDefaults() too, or the settings
// pane's reset button would not follow it.
bool Customization::isDefault() const {
  return palette_ == MetricPalette::standard && typeface_ == FigureTypeface::rounded && weight_ == defaultWeight &&
         density_ == CardDensity::comfortable && figureSize_ == FigureSize::standard;
}

// Goes through the setters, so the defaults are written to the store as values and changed() is
// emitted once for each choice that differed, up to five times.
void Customization::resetToDefaults() {
  setPalette(MetricPalette::standard);
  setTypeface(FigureTypeface::rounded);
  setWeight(defaultWeight);
  setDensity(CardDensity::comfortable);
  setFigureSize(FigureSize::standard);
}

void Customization::withStandardScale(const std::function<void()>& work) {
  // The earlier override is put back rather than cleared, so nested calls work. The override lasts
  // only while work() runs, so anything work() defers sees the normal scale again.
  const auto previous = scaleOverride_;
  scaleOverride_ = 1.0;
  work();
  scaleOverride_ = previous;
}

}  // namespace ombrelith::ui
