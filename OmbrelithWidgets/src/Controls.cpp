/*
 * Turns a widget's action into a link the app understands, and reads the state that the switch
 * faces show. The state comes from the file the widget setup names, and the link is built with the
 * token kept in it. The three perform functions share one path: read the state, build the link,
 * hand it to the app channel, and stop at the first failure with a text for the user. The file is
 * read again on each call, so a new token or switch position counts at once.
 */
#include "OmbrelithWidgets/Controls.h"

#include "OmbrelithWidgets/WidgetTexts.h"

namespace ombrelith::widgets {

std::string ControlsFile::NotReady::describe() const { return widgetText("Open Ombrelith once, then try again."); }

std::optional<readouts::ControlState> ControlsFile::state(const WidgetSetup& setup) {
  const auto file = setup.controlsFile();
  if (!file) return std::nullopt;
  return readouts::ControlState::read(*file);
}

bool StayAwakeValue::currentValue(const WidgetSetup& setup) {
  const auto state = ControlsFile::state(setup);
  // Without a state the answer is off; StayAwakeProvider::snapshot keeps that case apart as an
  // empty value.
  return state && state->stayAwake;
}

std::expected<std::string, ControlsFile::NotReady> controlURL(const readouts::ControlLink::Action& action,
                                                              const WidgetSetup& setup) {
  const auto state = ControlsFile::state(setup);
  if (!state) return std::unexpected(ControlsFile::NotReady{});
  // An action that yields no link ends in the same error as a missing state, so callers have one
  // case to handle.
  auto url = readouts::ControlLink::url(action, state->token);
  if (!url) return std::unexpected(ControlsFile::NotReady{});
  return std::move(*url);
}

namespace {

std::expected<void, ActionFailure> handOver(const readouts::ControlLink::Action& action, const WidgetSetup& setup,
                                            AppChannel& app) {
  const auto url = controlURL(action, setup);
  if (!url) return std::unexpected(ActionFailure{url.error().describe()});
  // The link holds the token: it goes to the app alone, never to a log.
  if (auto opened = app.open(*url); !opened) return std::unexpected(ActionFailure{opened.error()});
  return {};
}

}  // namespace

std::expected<void, ActionFailure> performStayAwake(bool value, const WidgetSetup& setup, AppChannel& app) {
  return handOver(readouts::ControlLink::StayAwake{value}, setup, app);
}

std::expected<void, ActionFailure> performCleanKeyboard(const WidgetSetup& setup, AppChannel& app) {
  return handOver(readouts::ControlLink::CleanKeyboard{}, setup, app);
}

std::expected<void, ActionFailure> performYourDay(const WidgetSetup& setup, AppChannel& app) {
  return handOver(readouts::ControlLink::YourDay{}, setup, app);
}

StayAwakeEntry StayAwakeProvider::snapshot(core::Date now) const {
  const auto state = ControlsFile::state(setup_);
  return {now, state ? std::optional<bool>(state->stayAwake) : std::nullopt};
}

}  // namespace ombrelith::widgets
