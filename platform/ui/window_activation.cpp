#include "platform/ui/window_activation.h"

#include <QGuiApplication>
#include <QWidget>

namespace pylondex::platform {

namespace {
constexpr char kTokenVariable[] = "XDG_ACTIVATION_TOKEN";
}  // namespace

void ActivateWindow(QWidget& window, const QString& activationToken) {
  window.raise();
  if (activationToken.isEmpty() || !QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    window.activateWindow();
    return;
  }
  // Qt 6.4's Wayland platform reads the token from the environment when a window asks for the
  // focus, and takes it away once it has passed it on; a compositor without xdg-activation leaves it
  // there, so it is taken away here as well. Every thread of the program reads the environment
  // through Qt, which guards it.
  qputenv(kTokenVariable, activationToken.toUtf8());
  window.activateWindow();
  qunsetenv(kTokenVariable);
}

QString TakeStartupActivationToken() {
  const QString token = qEnvironmentVariable(kTokenVariable);
  qunsetenv(kTokenVariable);
  return token;
}

}  // namespace pylondex::platform
