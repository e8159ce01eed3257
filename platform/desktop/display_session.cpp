#include "platform/desktop/display_session.h"

#include <QtGlobal>

namespace pylondex::platform {

DisplaySession DisplaySession::Current() {
  return {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("XDG_SESSION_TYPE")};
}

namespace {
bool ChosenByHand(const DisplaySession& session) { return !session.qpaPlatform.isEmpty(); }
}  // namespace

bool HasDisplay(const DisplaySession& session) {
  const QByteArray& platform = session.qpaPlatform;
  if (ChosenByHand(session) && !platform.startsWith("xcb") && !platform.startsWith("wayland")) return true;
  return !session.display.isEmpty() || !session.waylandDisplay.isEmpty();
}

QByteArray ToolkitPlatform(const DisplaySession& session) {
  if (ChosenByHand(session) || session.waylandDisplay.isEmpty()) return {};
  // A session that says it is X11 stays on X11, even with a Wayland display at hand (a nested
  // compositor). The toolkit itself would stay on X11 under GNOME's Wayland.
  const QByteArray type = session.sessionType.toLower();
  if (!type.isEmpty() && type != "wayland") return {};
  return QByteArrayLiteral("wayland;xcb");
}

}  // namespace pylondex::platform
