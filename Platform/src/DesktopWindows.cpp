/*
 * Makes an X11 window show on every desktop through the window manager's EWMH hints.
 * showOnEveryDesktop writes the properties on the window itself, and for a mapped window also
 * sends the matching requests to the root window, since a running window manager acts on those.
 * Atoms and window details are fetched first, so a failure there returns before anything is
 * changed. Without XCB the function just returns false.
 */
#include "Platform/DesktopWindows.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#if OMBRELITH_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace ombrelith::platform {

#if OMBRELITH_HAVE_XCB

namespace {

// XCB allocates replies with malloc, so they must be released with free, not delete.
struct DesktopWindowsFree {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using DesktopWindowsReply = std::unique_ptr<T, DesktopWindowsFree>;

// In _NET_WM_DESKTOP, all bits set means every desktop rather than a desktop number.
constexpr std::uint32_t everyDesktop = 0xFFFFFFFF;
// EWMH client messages: the request comes from an ordinary application.
constexpr std::uint32_t fromApplication = 1;
constexpr std::uint32_t stateAdd = 1;

// Waits for the server's reply. The atom is created if it does not exist yet, so NONE means that
// the request failed.
xcb_atom_t desktopWindowsAtom(xcb_connection_t* connection, std::string_view name) {
  DesktopWindowsReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void askWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                      std::vector<std::uint32_t> data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  // A 32-bit client message carries five values; unused ones must be zero.
  data.resize(5, 0);
  for (std::size_t i = 0; i < 5; ++i) message.data.data32[i] = data[i];
  // The two substructure masks on the root are how EWMH requests reach the window manager.
  xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
}

}  // namespace

bool showOnEveryDesktop(xcb_connection_t* connection, std::uint32_t window) {
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return false;
  DesktopWindowsReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
  DesktopWindowsReply<xcb_query_tree_reply_t> tree(
      xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
  // A missing reply means the window is gone or the connection failed. The tree is needed for the
  // window's root.
  if (!attributes || !tree) return false;

  const xcb_atom_t desktop = desktopWindowsAtom(connection, "_NET_WM_DESKTOP");
  const xcb_atom_t state = desktopWindowsAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t sticky = desktopWindowsAtom(connection, "_NET_WM_STATE_STICKY");
  if (desktop == XCB_ATOM_NONE || state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE) return false;

  std::vector<xcb_atom_t> states;
  DesktopWindowsReply<xcb_get_property_reply_t> present(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 1024), nullptr));
  if (present && present->type == XCB_ATOM_ATOM && present->format == 32) {
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(present.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(present.get())) / sizeof(xcb_atom_t);
    states.assign(atoms, atoms + count);
  }
  // The property is replaced as a whole below, so the states already there are kept, and sticky is
  // added once: {above} becomes {above, sticky}.
  if (std::ranges::find(states, sticky) == states.end()) states.push_back(sticky);

  const auto desktopSet = xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, desktop,
                                                      XCB_ATOM_CARDINAL, 32, 1, &everyDesktop);
  const auto stateSet = xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32,
                                                    static_cast<std::uint32_t>(states.size()), states.data());
  // A window manager reads the properties when a window is mapped; after that, changes have to be
  // requested by message.
  if (attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
    askWindowManager(connection, tree->root, window, desktop, {everyDesktop, fromApplication});
    askWindowManager(connection, tree->root, window, state, {stateAdd, sticky, XCB_ATOM_NONE, fromApplication});
  }
  bool done = true;
  for (const auto cookie : {desktopSet, stateSet}) {
    // Waits for the server's answer to the checked request. A returned error belongs to the caller
    // and must be freed, so both cookies are checked even after one fails.
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
      done = false;
      std::free(error);
    }
  }
  xcb_flush(connection);
  return done;
}

#else

bool showOnEveryDesktop(xcb_connection_t*, std::uint32_t) { return false; }

#endif

}  // namespace ombrelith::platform
