# The files an installation under PREFIX holds, one per line, sorted: sourced by the tests of the
# installation and of the package.
icon_sizes=(16 22 24 32 48 64 128 256)
expected_files() {
  local prefix=$1 size
  {
    printf '%s\n' "$prefix/lib/pylondex/Pylondex" "$prefix/lib/pylondex/PylondexUpdate.exe" \
      "$prefix/lib/pylondex/Pylondex.html" "$prefix/bin/pylondex" "$prefix/share/applications/pylondex.desktop" \
      /etc/xdg/autostart/pylondex.desktop "$prefix/share/icons/hicolor/scalable/apps/pylondex.svg" \
      "$prefix/libexec/pylondex/pylondex-helper" "$prefix/share/dbus-1/system.d/com.morvelhavenlab.Pylondex.Helper.conf" \
      "$prefix/share/dbus-1/system-services/com.morvelhavenlab.Pylondex.Helper.service" \
      "$prefix/share/polkit-1/actions/com.morvelhavenlab.pylondex.policy" /lib/systemd/system/pylondex-helper.service \
      "$prefix/libexec/pylondex/pylondex-station" /lib/systemd/system/pylondex-station.service \
      /etc/pylondex/station.conf \
      "$prefix/share/man/man1/pylondex.1.gz" \
      "$prefix/bin/pylondex-scan" "$prefix/share/man/man1/pylondex-scan.1.gz" "$prefix/share/doc/pylondex/copyright" \
      "$prefix/share/doc/pylondex/changelog.gz"
    for size in "${icon_sizes[@]}"; do echo "$prefix/share/icons/hicolor/${size}x${size}/apps/pylondex.png"; done
  } | sort
}
