#pragma once
// The graphical session the program starts in, from the variables the desktop sets: whether there
// is a display at all, and which of the toolkit's platforms fits it. On a Wayland session the
// program is a native Wayland client; on X11 it keeps the toolkit's X11 platform.
#include <QByteArray>

namespace pylondex::platform {

struct DisplaySession {
  QByteArray qpaPlatform;     // QT_QPA_PLATFORM: a platform chosen by hand
  QByteArray display;         // DISPLAY
  QByteArray waylandDisplay;  // WAYLAND_DISPLAY
  QByteArray sessionType;     // XDG_SESSION_TYPE: "wayland", "x11", ...

  static DisplaySession Current();
};

// Whether a display can be opened: a platform chosen by hand that needs none (offscreen, for
// tests), or a Wayland or X11 display.
bool HasDisplay(const DisplaySession& session);

// The platforms for the toolkit to try in order (its QT_QPA_PLATFORM), or empty to leave its own
// choice: Wayland first on a Wayland session, X11 (XWayland) should that fail. A platform chosen by
// hand is kept.
QByteArray ToolkitPlatform(const DisplaySession& session);

}  // namespace pylondex::platform
