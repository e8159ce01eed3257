#pragma once
// Bringing a window forward with the keyboard focus. On X11 the program asks and the window manager
// obliges. On Wayland a client can't take the focus by itself: the compositor grants it against a
// startup id (an xdg-activation token) that the desktop gave the start the user made.
#include <QString>

class QWidget;

namespace pylondex::platform {

// Raises the shown `window` and asks for the focus, with `activationToken` (may be empty) where the
// platform takes one. The token is used once and never handed on to programs started later.
void ActivateWindow(QWidget& window, const QString& activationToken);

// The startup id the desktop gave this start, taken out of the environment so that no program
// started later inherits it; empty when there is none. Call once, before any thread starts.
QString TakeStartupActivationToken();

}  // namespace pylondex::platform
