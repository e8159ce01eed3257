#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need. Quiet when nothing is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libxkbcommon-dev
  libsqlite3-dev googletest libgtest-dev libbenchmark-dev
  fonts-noto-core fonts-dejavu-core xdg-utils xdg-user-dirs
  xvfb trayer openbox x11-utils xdotool imagemagick qt6-translations-l10n attr
  # Vaccination tells GNOME never to run what media offer, through gsettings and the desktop schemas.
  libglib2.0-bin gsettings-desktop-schemas
  # Screenshots without a tray: a session bus and a notification service.
  dbus dunst
  # Screenshots plant registry values with the SQLite shell.
  sqlite3
  # The installation: its desktop entries checked, the Debian package built with its dependencies
  # computed and checked by lintian, and a fresh Debian made for the package test (which also makes
  # a file system for the cleaning station to leave alone, and gives the station its unit's
  # system-call filter through libseccomp's Python binding).
  desktop-file-utils dpkg-dev lintian debootstrap e2fsprogs python3-seccomp
  # Journeys: the accessibility bus, and Debian's Python with its bindings to read it.
  at-spi2-core python3 python3-pyatspi
  # The program as a native Wayland client, and a headless Wayland compositor for its journey.
  qt6-wayland weston
  # A compositor that grants xdg-activation (sway), and what a launcher's token request is built from.
  sway libwayland-dev wayland-protocols
  # The protected changes' real road in the tests: a system bus of their own with Debian's polkitd,
  # its text agent (pkttyagent), the administrator's password hashed for a private shadow file
  # (openssl); the helper's unit read by systemd-analyze (systemd; no running systemd is needed).
  polkitd openssl systemd
  # The fuzz targets: clang and its libFuzzer runtime.
  clang libclang-rt-14-dev
  # Signature checks: tests and benchmarks start a clamd of their own; the benchmark compares clamdscan.
  clamav-daemon clamdscan
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root or sudo." >&2; exit 1; }
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
