// The session the program starts in: whether it has a display, and the toolkit's platform for it.
#include <gtest/gtest.h>

#include "platform/desktop/display_session.h"

namespace pylondex::platform {
namespace {

// One row: the session's four environment values, the expected display answer and the expected
// platform string.
struct SessionCase {
  const char* what;
  DisplaySession session;  // QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY, XDG_SESSION_TYPE
  bool hasDisplay;
  const char* platform;  // "" leaves the toolkit's own choice
};

// In these rows a display exists when DISPLAY or WAYLAND_DISPLAY is set; "wayland;xcb" is chosen
// when WAYLAND_DISPLAY is set and the session type is not x11, matched without letter case; a
// hand-set QT_QPA_PLATFORM leaves the platform empty, and only "offscreen" counts as a display on
// its own.
const SessionCase kCases[] = {
    {"nothing", {"", "", "", ""}, false, ""},
    {"X11 session", {"", ":0", "", "x11"}, true, ""},
    {"X11 display without a session type", {"", ":0", "", ""}, true, ""},
    {"Wayland session with XWayland", {"", ":0", "wayland-0", "wayland"}, true, "wayland;xcb"},
    {"Wayland session without XWayland", {"", "", "wayland-0", "wayland"}, true, "wayland;xcb"},
    {"session type in capitals", {"", "", "wayland-0", "Wayland"}, true, "wayland;xcb"},
    {"Wayland display without a session type", {"", "", "wayland-1", ""}, true, "wayland;xcb"},
    {"X11 session with a nested compositor", {"", ":0", "wayland-1", "x11"}, true, ""},
    {"Wayland session type but no display", {"", "", "", "wayland"}, false, ""},
    {"offscreen chosen by hand", {"offscreen", "", "", ""}, true, ""},
    {"xcb chosen by hand on Wayland", {"xcb", ":0", "wayland-0", "wayland"}, true, ""},
    {"xcb chosen by hand without a display", {"xcb", "", "", ""}, false, ""},
    {"wayland chosen by hand without a display", {"wayland", "", "", ""}, false, ""},
};

// Both functions are checked on every row, and SCOPED_TRACE names the row in any failure.
TEST(DisplaySession, DisplayAndToolkitPlatform) {
  for (const SessionCase& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(HasDisplay(c.session), c.hasDisplay);
    EXPECT_EQ(ToolkitPlatform(c.session), QByteArray(c.platform));
  }
}

}  // namespace
}  // namespace pylondex::platform
