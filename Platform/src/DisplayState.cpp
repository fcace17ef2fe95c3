/*
 * Takes a one-time snapshot of an X11 desktop: the active window with its class and fullscreen
 * state, and the rectangles of the lit outputs. readDisplayState opens a connection, finds the
 * root window, hands both to activeWindow and outputAreas, and closes the connection on return.
 * parseWindowClass and mainOutputMirrored work on plain data and need no server. A property or
 * extension that is absent leaves its part of the snapshot empty, while a lost connection discards
 * the whole snapshot. Without XCB the snapshot is always absent.
 */
#include "Platform/DisplayState.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#if OMBRELITH_HAVE_XCB
#include <xcb/xcb.h>
#if OMBRELITH_HAVE_XCB_RANDR
#include <xcb/randr.h>
#endif
#endif

namespace ombrelith::platform {

// The property holds two null-terminated strings in a row: "xterm\0XTerm\0" gives instance "xterm"
// and name "XTerm". Without any null the whole text becomes the instance and the name stays empty;
// a missing final null is tolerated as well.
WindowClass parseWindowClass(std::string_view property) {
  WindowClass out;
  const auto firstEnd = property.find('\0');
  out.instance = std::string(property.substr(0, firstEnd));
  if (firstEnd == std::string_view::npos) return out;
  const auto rest = property.substr(firstEnd + 1);
  out.name = std::string(rest.substr(0, rest.find('\0')));
  return out;
}

namespace {

// Empty rectangles have to go before any comparison: a 0x0 output at the origin would count as
// lying inside a main output there and report a mirror.
bool outputHasArea(const OutputArea& o) { return o.width > 0 && o.height > 0; }

// Shared edges count as inside, so two equal rectangles contain each other.
bool outputContains(const OutputArea& outer, const OutputArea& inner) {
  // 64 bits: a position near the 32-bit limit plus a width does not wrap.
  const std::int64_t outerRight = std::int64_t{outer.x} + outer.width;
  const std::int64_t outerBottom = std::int64_t{outer.y} + outer.height;
  const std::int64_t innerRight = std::int64_t{inner.x} + inner.width;
  const std::int64_t innerBottom = std::int64_t{inner.y} + inner.height;
  return outer.x <= inner.x && outer.y <= inner.y && outerRight >= innerRight && outerBottom >= innerBottom;
}

}  // namespace

// Mirroring means that the main output covers another one or is covered by it. With 1920x1080 and
// 1280x720 both at 0,0 the answer is true; with the second moved to x = 1920 its right edge is
// 3200, beyond 1920, and the answer is false. A partial overlap does not count, nor does a mirror
// between two outputs that are both not the main one.
bool mainOutputMirrored(std::span<const OutputArea> outputs) {
  std::vector<OutputArea> shown;
  std::copy_if(outputs.begin(), outputs.end(), std::back_inserter(shown), outputHasArea);
  if (shown.size() < 2) return false;
  // The main output is the one flagged primary, else the one at the origin, else the first in the
  // list, so a server that names no primary still gets an answer.
  auto main = std::find_if(shown.begin(), shown.end(), [](const OutputArea& o) { return o.primary; });
  if (main == shown.end())
    main = std::find_if(shown.begin(), shown.end(), [](const OutputArea& o) { return o.x == 0 && o.y == 0; });
  if (main == shown.end()) main = shown.begin();
  // The iterators are compared, not the rectangles, so a second output with the very same area
  // still counts as a mirror.
  for (auto other = shown.begin(); other != shown.end(); ++other)
    if (other != main && (outputContains(*main, *other) || outputContains(*other, *main))) return true;
  return false;
}

#if OMBRELITH_HAVE_XCB

namespace {

// Replies from xcb are allocated with malloc and belong to the caller, so they go back through
// free rather than delete.
struct DisplayStateFree {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using DisplayStateReply = std::unique_ptr<T, DisplayStateFree>;

struct DisplayStateDisconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Either variable is enough, and an empty WAYLAND_DISPLAY counts as unset.
bool displayStateIsWayland() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (type != nullptr && std::string_view(type) == "wayland") return true;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return wayland != nullptr && *wayland != '\0';
}

// An atom that does not exist yet is set on no window: nothing is created.
xcb_atom_t existingAtom(xcb_connection_t* connection, std::string_view name) {
  DisplayStateReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// A property's value as bytes; empty when the window or property is gone
// (a window may vanish between two requests) or has another type or format.
std::string propertyBytes(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                          std::uint8_t format) {
  // An error is a heap block owned by the caller. The pointer stays null on success, and free
  // accepts null, so one call serves both outcomes.
  xcb_generic_error_t* error = nullptr;
  DisplayStateReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), &error));
  std::free(error);
  // On a type mismatch the server still replies, with the actual type and no value, so a reply
  // alone does not prove that the data is what was asked for.
  if (!reply || reply->type != type || reply->format != format) return {};
  const auto length = xcb_get_property_value_length(reply.get());
  if (length <= 0) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
}

// A format 32 value arrives as packed four-byte words. They are copied into a vector of integers
// because the string's buffer promises no alignment for them.
std::vector<std::uint32_t> propertyWords(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                         xcb_atom_t type) {
  const auto bytes = propertyBytes(connection, window, property, type, 32);
  std::vector<std::uint32_t> words(bytes.size() / sizeof(std::uint32_t));
  std::copy_n(bytes.data(), words.size() * sizeof(std::uint32_t), reinterpret_cast<char*>(words.data()));
  return words;
}

// The window manager publishes the active window's id in a property of the root window. A missing
// atom, a missing property or the id None all mean that no window is active.
std::optional<ActiveWindow> activeWindow(xcb_connection_t* connection, xcb_window_t root) {
  const xcb_atom_t active = existingAtom(connection, "_NET_ACTIVE_WINDOW");
  if (active == XCB_ATOM_NONE) return std::nullopt;
  const auto named = propertyWords(connection, root, active, XCB_ATOM_WINDOW);
  if (named.empty() || named.front() == XCB_WINDOW_NONE) return std::nullopt;
  const xcb_window_t window = named.front();

  ActiveWindow out;
  // If the window vanishes after its id was read, both strings come out empty and fullscreen stays
  // unset, but a result is still returned.
  out.windowClass = parseWindowClass(propertyBytes(connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8));
  const xcb_atom_t state = existingAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t fullscreen = existingAtom(connection, "_NET_WM_STATE_FULLSCREEN");
  if (state != XCB_ATOM_NONE && fullscreen != XCB_ATOM_NONE) {
    const auto states = propertyWords(connection, window, state, XCB_ATOM_ATOM);
    // The state property is a list of atoms in no fixed order, so the whole list is searched.
    out.fullscreen = std::ranges::find(states, fullscreen) != states.end();
  }
  return out;
}

std::vector<OutputArea> outputAreas([[maybe_unused]] xcb_connection_t* connection, [[maybe_unused]] xcb_window_t root) {
  std::vector<OutputArea> out;
#if OMBRELITH_HAVE_XCB_RANDR
  // This check has to come before any RandR request: sending one to a server without the extension
  // puts the connection into an error state, and readDisplayState would then throw away the active
  // window too.
  const auto* extension = xcb_get_extension_data(connection, &xcb_randr_id);
  if (extension == nullptr || extension->present == 0) return out;
  // The current resources (no probing of the hardware) and the primary
  // output need RandR 1.3.
  DisplayStateReply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 3), nullptr));
  if (!version || (version->major_version == 1 && version->minor_version < 3)) return out;
  DisplayStateReply<xcb_randr_get_screen_resources_current_reply_t> resources(
      xcb_randr_get_screen_resources_current_reply(connection, xcb_randr_get_screen_resources_current(connection, root),
                                                   nullptr));
  if (!resources) return out;
  DisplayStateReply<xcb_randr_get_output_primary_reply_t> primary(
      xcb_randr_get_output_primary_reply(connection, xcb_randr_get_output_primary(connection, root), nullptr));
  // With no primary known, no output gets the flag, and mainOutputMirrored falls back to
  // positions.
  const xcb_randr_output_t primaryOutput = primary ? primary->output : XCB_NONE;
  const auto timestamp = resources->config_timestamp;
  const auto* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  for (int i = 0; i < count; ++i) {
    DisplayStateReply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        connection, xcb_randr_get_output_info(connection, outputs[i], timestamp), nullptr));
    // A connected output without a CRTC is switched off and shows no part of the desktop.
    if (!info || info->connection != XCB_RANDR_CONNECTION_CONNECTED || info->crtc == XCB_NONE) continue;
    DisplayStateReply<xcb_randr_get_crtc_info_reply_t> crtc(
        xcb_randr_get_crtc_info_reply(connection, xcb_randr_get_crtc_info(connection, info->crtc, timestamp), nullptr));
    if (!crtc || crtc->mode == XCB_NONE) continue;
    out.push_back({crtc->x, crtc->y, crtc->width, crtc->height, outputs[i] == primaryOutput});
  }
#endif
  return out;
}

}  // namespace

// An explicit display name skips the Wayland test; it applies just when the default display would
// be used.
std::optional<DisplayState> readDisplayState(std::string_view display) {
  if (display.empty() && displayStateIsWayland()) return std::nullopt;
  const std::string name(display);
  int screenNumber = 0;
  // The server address and screen come from the name: ":0.1" sets screenNumber to 1.
  std::unique_ptr<xcb_connection_t, DisplayStateDisconnect> connection(
      xcb_connect(name.empty() ? nullptr : name.c_str(), &screenNumber));
  // A failed xcb_connect still returns an object that carries the error, and it needs
  // xcb_disconnect like any other; the unique_ptr sees to that on this early return.
  if (!connection || xcb_connection_has_error(connection.get()) != 0) return std::nullopt;
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem <= 0) return std::nullopt;
  const xcb_window_t root = screens.data->root;

  DisplayState state;
  state.activeWindow = activeWindow(connection.get(), root);
  state.outputs = outputAreas(connection.get(), root);
  // Both readers turn a lost connection into empty results, so this second check is what separates
  // "no active window" from "the server went away".
  if (xcb_connection_has_error(connection.get()) != 0) return std::nullopt;
  return state;
}

#else

std::optional<DisplayState> readDisplayState(std::string_view) { return std::nullopt; }

#endif

}  // namespace ombrelith::platform
