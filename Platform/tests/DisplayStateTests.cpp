/*
 * Checks how the display's state is read: the active window's class and fullscreen state, and
 * whether the main output is mirrored. The parsing and mirroring rules are tested on plain values,
 * without a server. The X11 tests then play the window manager on a private server: they create a
 * window, set its properties, name it on the root and call readDisplayState with the server's
 * name. Each change must have reached the server before the read, which activate() sees to.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/DisplayState.h"
#include "PrivateXServer.h"

#if OMBRELITH_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace ombrelith::platform {
namespace display_state_tests {

using namespace std::string_view_literals;
using private_x_server::PrivateXServer;

TEST(DisplayState, WindowClassIsTwoTextsEndedByZeroBytes) {
  // The sv suffix keeps the zero bytes inside the literals; a plain C string would end at the
  // first one. Missing texts come out empty, and whatever follows the second text is ignored.
  const std::pair<std::string_view, WindowClass> cases[] = {
      {"soffice\0libreoffice-impress\0"sv, {"soffice", "libreoffice-impress"}},
      {"xterm\0XTerm"sv, {"xterm", "XTerm"}},  // the last zero byte left out
      {"only\0"sv, {"only", ""}},
      {"only"sv, {"only", ""}},
      {""sv, {"", ""}},
      {"a\0b\0more\0"sv, {"a", "b"}},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(parseWindowClass(bytes), expected) << bytes;
}

TEST(DisplayState, TheMainOutputIsMirroredWhenAnotherShowsTheSameArea) {
  // The fields are x, y, width and height; a fifth, true, marks the primary output.
  const OutputArea laptop{0, 0, 1920, 1080};
  const OutputArea beside{1920, 0, 2560, 1440};
  struct Case {
    const char* name;
    std::vector<OutputArea> outputs;
    bool mirrored;
  };
  // One area has to lie within the other, whichever is the larger. In the partial case the second
  // output spans x from 1000 to 2920, past the laptop's right edge at 1920, and the laptop starts
  // left of it, so neither holds the other. An output of size zero does not count, although it
  // lies at the same origin.
  const Case cases[] = {
      {"no outputs", {}, false},
      {"one output", {laptop}, false},
      {"side by side", {laptop, beside}, false},
      {"the same area", {laptop, laptop}, true},
      {"a clone at a smaller mode", {laptop, {0, 0, 1280, 720}}, true},
      {"a clone at a larger mode", {{0, 0, 1280, 720}, laptop}, true},
      {"overlapping only in part", {laptop, {1000, 0, 1920, 1080}}, false},
      {"an output without an area", {laptop, {0, 0, 0, 0}}, false},
      // The primary output is the main one, wherever it is.
      {"the primary mirrored away from the origin", {laptop, {1920, 0, 2560, 1440, true}, beside}, true},
      {"two others mirrored, the primary not", {{0, 0, 1920, 1080, true}, beside, beside}, false},
      // Without a primary, the output at the origin is the main one.
      {"no primary: two others mirrored", {beside, laptop, beside}, false},
      {"no primary and none at the origin", {beside, beside}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(mainOutputMirrored(c.outputs), c.mirrored) << c.name;
}

// Failing to connect gives no state at all, unlike a server that merely has no active window.
TEST(DisplayState, NoServerNoState) { EXPECT_FALSE(readDisplayState(":65000").has_value()); }

#if OMBRELITH_HAVE_XCB

// The reader on a private server, whose windows and root properties the
// test sets as a window manager would.
class DisplayStateX11 : public private_x_server::PrivateXTest<DisplayStateX11> {
 protected:
  // Sets the class and the states before any window manager property names the window, so a test
  // calls activate() afterwards to make the reader look at it.
  xcb_window_t makeWindow(std::string_view windowClass, const std::vector<xcb_atom_t>& states) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 320, 240, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // At format 8 the length counts bytes, and taking it from the view keeps the zero bytes
    // between and after the two texts.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(windowClass.size()), windowClass.data());
    setStates(window, states);
    return window;
  }
  void setStates(xcb_window_t window, const std::vector<xcb_atom_t>& states) {
    // At format 32 the length counts atoms, not bytes. The list replaces the earlier one, so
    // states left out are cleared.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
  }
  // Only names the window on the root; it gets no input focus. Call it after the other changes,
  // even if the active window stays the same, because its round trip also carries those through to
  // the server.
  void activate(xcb_window_t window) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                        &window);
    // A round trip: the reader's own connection sees every change made here.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

};

TEST_F(DisplayStateX11, ReadsTheActiveWindowAndItsFullscreenState) {
  auto state = readDisplayState(server->name());
  ASSERT_TRUE(state);
  EXPECT_FALSE(state->activeWindow) << "no window manager has named one yet";

  const xcb_atom_t above = atom("_NET_WM_STATE_ABOVE"), fullscreen = atom("_NET_WM_STATE_FULLSCREEN");
  const xcb_window_t window = makeWindow("soffice\0libreoffice-impress\0"sv, {above, fullscreen});
  activate(window);
  state = readDisplayState(server->name());
  ASSERT_TRUE(state);
  // Fullscreen is the second atom in the list, so the reader has to look past the first.
  EXPECT_EQ(state->activeWindow, (ActiveWindow{{"soffice", "libreoffice-impress"}, true}));

  setStates(window, {above});
  activate(window);
  state = readDisplayState(server->name());
  ASSERT_TRUE(state && state->activeWindow);
  EXPECT_FALSE(state->activeWindow->fullscreen);

  // The root may still name a window that is gone: nothing about it is
  // known, and the outputs are still read.
  xcb_destroy_window(connection_, window);
  activate(window);
  state = readDisplayState(server->name());
  ASSERT_TRUE(state);
  // An active window with empty texts and no fullscreen state, which differs from the missing
  // activeWindow at the start of the test.
  EXPECT_EQ(state->activeWindow, ActiveWindow{});
}

TEST_F(DisplayStateX11, ReadsTheOutputsThroughRandR) {
#if OMBRELITH_HAVE_XCB_RANDR
  const auto state = readDisplayState(server->name());
  ASSERT_TRUE(state);
  // The private server has one output showing its whole 320 × 240 screen.
  ASSERT_EQ(state->outputs.size(), 1u);
  EXPECT_EQ(state->outputs[0].x, 0);
  EXPECT_EQ(state->outputs[0].y, 0);
  EXPECT_EQ(state->outputs[0].width, 320u);
  EXPECT_EQ(state->outputs[0].height, 240u);
  // A single output has no other to share its area with.
  EXPECT_FALSE(mainOutputMirrored(state->outputs));
#else
  // Shows the test as skipped, so that a build without RandR does not pass it unseen.
  GTEST_SKIP() << "built without xcb-randr";
#endif
}

#endif

}  // namespace display_state_tests
}  // namespace ombrelith::platform
