/*
 * Checks both ways in which showOnEveryDesktop reaches its goal: properties written on a window
 * not yet mapped, and messages that a window manager hears once the window is mapped. The X11
 * tests use the connection, root window and atoms that their base fixture provides on a private
 * server, and read the results back from that server or from a second connection playing the
 * manager. Where two connections are involved, round trips fix the order in which the server sees
 * their requests. Without xcb only the null connection test is built.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/DesktopWindows.h"
#include "PrivateXServer.h"

#if OMBRELITH_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace ombrelith::platform {
namespace desktop_windows_tests {

using private_x_server::PrivateXServer;

TEST(DesktopWindows, WithoutAConnectionNothingIsSet) { EXPECT_FALSE(showOnEveryDesktop(nullptr, 0x400001)); }

#if OMBRELITH_HAVE_XCB

// A connection to the private server, and the windows a test makes on it.
class DesktopWindowsX11 : public private_x_server::PrivateXTest<DesktopWindowsX11> {
 protected:
  // The id is made on the client side and the create request is unchecked, so a window comes back
  // without waiting for the server. The flush sends the request out instead of leaving it in the
  // buffer.
  xcb_window_t makeWindow() {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 40, 30, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(connection_);
    return window;
  }

  // The property's 32-bit values, read back from the server.
  std::vector<std::uint32_t> values(xcb_window_t window, const std::string& name, xcb_atom_t type) {
    // The 64 counts 32-bit units, so at most 64 values are read.
    private_x_server::XOwned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, atom(name), type, 0, 64), nullptr));
    // A missing property, or one of another type, gives an empty list, which then fails the
    // comparison in the test.
    if (!reply || reply->type != type || reply->format != 32) return {};
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: two atoms are 8 bytes, and 8 / 4 gives 2 values.
    return {data, data + xcb_get_property_value_length(reply.get()) / 4};
  }

};

TEST_F(DesktopWindowsX11, AWindowNotYetMappedIsOnEveryDesktopAndStickyWithItsOtherStatesKept) {
  const xcb_window_t window = makeWindow();
  const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE"), sticky = atom("_NET_WM_STATE_STICKY");
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &above);

  ASSERT_TRUE(showOnEveryDesktop(connection_, window));
  ASSERT_TRUE(showOnEveryDesktop(connection_, window));  // shown again: no second sticky state
  EXPECT_EQ(values(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), (std::vector<std::uint32_t>{0xFFFFFFFF}));
  // The state set beforehand stays first and the sticky one is added behind it, once, despite the
  // two calls.
  EXPECT_EQ(values(window, "_NET_WM_STATE", XCB_ATOM_ATOM), (std::vector<std::uint32_t>{above, sticky}));
}

TEST_F(DesktopWindowsX11, AMappedWindowAlsoAsksTheWindowManager) {
  // A stand-in window manager: it maps what is asked and hears the requests.
  xcb_connection_t* manager = connect();
  ASSERT_NE(manager, nullptr);
  // With the redirect mask on the root, another client's map request comes to this connection as
  // an event and the window stays unmapped until the manager maps it.
  const std::uint32_t redirect = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(manager, root_, XCB_CW_EVENT_MASK, &redirect);
  // Waits until the server has handled the mask. Otherwise the window below could be mapped
  // directly, no map request would come and the loop would run to its deadline.
  std::free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));

  const xcb_window_t window = makeWindow();
  xcb_map_window(connection_, window);
  xcb_flush(connection_);
  std::vector<std::pair<xcb_atom_t, std::uint32_t>> asked;  // message type, first value
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  bool shown = false;
  while (asked.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    // Polling does not block, so the deadline is looked at again even when no event comes.
    private_x_server::XOwned<xcb_generic_event_t> event(xcb_poll_for_event(manager));
    if (!event) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // The top bit marks events sent by a client: a client message arrives as 161, and 161 & 0x7F
    // is 33, XCB_CLIENT_MESSAGE.
    const auto kind = event->response_type & 0x7F;
    if (kind == XCB_MAP_REQUEST) {
      xcb_map_window(manager, reinterpret_cast<xcb_map_request_event_t*>(event.get())->window);
      // The server must have mapped the window before the call below, which comes over the other
      // connection and has to find it mapped.
      std::free(xcb_get_input_focus_reply(manager, xcb_get_input_focus(manager), nullptr));
      EXPECT_TRUE(showOnEveryDesktop(connection_, window));
      shown = true;
    } else if (kind == XCB_CLIENT_MESSAGE) {
      const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
      EXPECT_EQ(message->window, window);
      asked.emplace_back(message->type, message->data.data32[0]);
    }
  }
  xcb_disconnect(manager);
  EXPECT_TRUE(shown);
  // 0xFFFFFFFF stands for all desktops, and the 1 asks the manager to add a state, not to remove
  // or toggle it.
  EXPECT_EQ(asked, (std::vector<std::pair<xcb_atom_t, std::uint32_t>>{{atom("_NET_WM_DESKTOP"), 0xFFFFFFFF},
                                                                      {atom("_NET_WM_STATE"), 1}}));
}

TEST_F(DesktopWindowsX11, AWindowThatIsNotThereIsRefused) {
  const xcb_window_t window = makeWindow();
  // Requests on one connection are handled in order, so the window is gone before the call below
  // asks about it.
  xcb_destroy_window(connection_, window);
  EXPECT_FALSE(showOnEveryDesktop(connection_, window));
  // A protocol error about a bad window must not break the connection for later requests.
  EXPECT_EQ(xcb_connection_has_error(connection_), 0);
}

#endif

}  // namespace desktop_windows_tests
}  // namespace ombrelith::platform
