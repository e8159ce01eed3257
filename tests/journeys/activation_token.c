// activation_token: asks the Wayland compositor (WAYLAND_DISPLAY) for an xdg-activation token, as a
// launcher does for the program it starts, and prints it. Fails when the compositor grants none.
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "xdg-activation-v1.h"

// Set by global only when the registry announces xdg-activation; stays null otherwise.
static struct xdg_activation_v1* activation;
// snprintf cuts a longer token to 255 characters plus the terminator.
static char token[256];
static int done;

// Binds version 1 of xdg-activation, whatever version the compositor advertises.
static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  (void)data;
  (void)version;
  if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
    activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}
// Does nothing, but the registry listener needs both handlers filled in.
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
  (void)data;
  (void)registry;
  (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void token_done(void* data, struct xdg_activation_token_v1* object, const char* value) {
  (void)data;
  (void)object;
  snprintf(token, sizeof token, "%s", value);
  done = 1;
}
static const struct xdg_activation_token_v1_listener token_listener = {token_done};

int main(void) {
  struct wl_display* display = wl_display_connect(NULL);
  if (!display) {
    fprintf(stderr, "No Wayland display.\n");
    return 1;
  }
  struct wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registry_listener, NULL);
  // The roundtrip waits until the compositor has announced its globals, so activation is set by
  // then if offered.
  wl_display_roundtrip(display);
  if (!activation) {
    fprintf(stderr, "The compositor offers no xdg-activation.\n");
    return 1;
  }
  struct xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
  xdg_activation_token_v1_add_listener(request, &token_listener, NULL);
  xdg_activation_token_v1_set_app_id(request, "pylondex");
  // The app id is set before commit; commit sends the token request.
  xdg_activation_token_v1_commit(request);
  // Dispatches until token_done fires or the connection fails; a failure leaves done at 0, and the
  // program returns 1 without printing.
  while (!done && wl_display_dispatch(display) != -1) {
  }
  if (!done) return 1;
  printf("%s\n", token);
  wl_display_disconnect(display);
  return 0;
}
