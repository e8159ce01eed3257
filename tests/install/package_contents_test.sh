#!/usr/bin/env bash
# package_contents_test.sh BUILD: makes the Debian package of the build with CPack and checks it
# with dpkg-deb: exactly the installation's files, bin/pylondex a relative link, the dependencies
# computed from the libraries plus those the program needs beside them, the description within
# lintian's lengths, the copyright, changelog and manual page, the autostart entry and the cleaning
# station's settings configuration files, the station left for the administrator to enable, and the
# maintainer scripts that make the machine hive's folder, clear the requests left in the program
# folder's config.ini, end the running programs, stop the station and take the data-protection rules
# away on removal.
set -euo pipefail
source "$(dirname "$0")/layout.sh"
build=$(realpath "$1")
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: cpack made ${#debs[@]} packages"; exit 1; }
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = pylondex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "no Maintainer or Description"

# Each dependency a package name; those of the libraries the program links (found by
# dpkg-shlibdeps) and those it needs beside them.
depends=$(field Depends)
names=$(echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//; s/:.*//' | sort -u)
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libqt6dbus6 \
              libsqlite3-0 qt6-qpa-plugins qt6-wayland xdg-utils fonts-noto-core; do
  echo "$names" | grep -qx "$needed" || fail "Depends lacks $needed: $depends"
done
recommends=$(field Recommends | tr ',' '\n' | sed 's/^ *//; s/ .*//' | sort -u)
for wanted in udev udisks2 qt6-translations-l10n; do
  echo "$recommends" | grep -qx "$wanted" || fail "Recommends lacks $wanted: $(field Recommends)"
done
# lintian: a summary of at most 80 characters, further lines of at most 80.
description=$(field Description)
[ "$(echo "$description" | head -1 | wc -m)" -le 81 ] || fail "the summary is longer than 80 characters"
long=$(echo "$description" | tail -n +2 | awk 'length > 80')
[ -z "$long" ] || fail "description lines longer than 80 characters: $long"
[ "$(echo "$description" | wc -l)" -ge 2 ] || fail "no description beyond the summary"
# Versions come from the libraries' symbols files, not from a list of ours.
echo "$depends" | grep -qE 'libqt6core6 \(>= 6\.[0-9.]+' || fail "Depends has no version for libqt6core6: $depends"

listing=$(dpkg-deb -c "$deb")
files=$(echo "$listing" | awk '$1 !~ /^d/ { print $6 }' | sed 's/^\.//' | sort)
if [ "$files" != "$(expected_files "$prefix")" ]; then
  fail "the package's files differ from the installation:"
  diff <(expected_files "$prefix") <(echo "$files") || true
fi
echo "$listing" | grep -qE "^l.* \./${prefix#/}/bin/pylondex -> \.\./lib/pylondex/Pylondex$" ||
  fail "bin/pylondex is not a relative link to the program in the package"
echo "$listing" | grep -qE "^-rwxr-xr-x .* \./${prefix#/}/lib/pylondex/Pylondex$" || fail "the program is not executable"

contents="$out/contents"
dpkg-deb -x "$deb" "$contents"
doc="$contents$prefix/share/doc/pylondex"
head -1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
grep -q '^Copyright: .*Morvelhaven Lab$' "$doc/copyright" || fail "the copyright file does not name Morvelhaven Lab"
changelog_top=$(zcat "$doc/changelog.gz" | head -1)
[ "$changelog_top" = "pylondex ($version) stable; urgency=medium" ] || fail "the changelog begins '$changelog_top'"
for command in pylondex pylondex-scan; do
  manual="$contents$prefix/share/man/man1/$command.1.gz"
  zcat "$manual" | grep -q "^\\.TH ${command^^} 1 " || fail "no manual page for $command in section 1"
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$manual" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "the manual page of $command draws warnings: $warnings"
done
echo "$listing" | grep -qE "^-rwxr-xr-x .* \./${prefix#/}/bin/pylondex-scan$" || fail "pylondex-scan is not an executable"

control="$out/control"
dpkg-deb -e "$deb" "$control"
[ "$(sort "$control/conffiles" 2>/dev/null)" = "$(printf '%s\n' /etc/pylondex/station.conf /etc/xdg/autostart/pylondex.desktop)" ] ||
  fail "the configuration files are not the autostart entry and the station's settings: $(cat "$control/conffiles" 2>/dev/null)"
# The cleaning station is the administrator's to enable: nothing of the package enables or starts it.
if grep -qE 'systemctl (enable|start)|deb-systemd-helper enable|deb-systemd-invoke start' "$control"/postinst; then
  fail "postinst enables or starts the cleaning station"
fi
grep -q 'deb-systemd-invoke stop pylondex-station.service' "$control/prerm" || fail "prerm does not stop the cleaning station"
for script in prerm postinst postrm; do
  [ -x "$control/$script" ] || { fail "no executable $script"; continue; }
  sh -n "$control/$script" || fail "$script is no valid shell script"
done
grep -q 'install -d -m 0755 "$hive"' "$control/postinst" && grep -q '^hive=/var/lib/pylondex$' "$control/postinst" ||
  fail "postinst does not make /var/lib/pylondex"
grep -q '^rules=/etc/udev/rules.d/99-pylondex-usb-storage.rules$' "$control/postrm" ||
  fail "postrm does not name the data-protection rules file"
for script in prerm postinst postrm; do
  grep -q "^program_folder=$prefix/lib/pylondex$" "$control/$script" || fail "$script does not name the program folder"
done
grep -q "quit=true" "$control/prerm" || fail "prerm does not ask the running programs to end"

# Configuring clears every request the program would read from the program folder's config.ini, in
# each form its reader accepts; a folder of that name stays. The postinst runs on folders of ours.
fake="$out/fake"
mkdir -p "$fake/program"
sed -e "s|^program_folder=.*|program_folder=$fake/program|" -e "s|^hive=.*|hive=$fake/hive|" \
  -e "s|^rules=.*|rules=$fake/rules/99-pylondex-usb-storage.rules|" "$control/postinst" >"$fake/postinst"
cleared_forms=(
  '[morvelhaven]\nquit=true\n'
  '[MORVELHAVEN]\nQUIT = TRUE\n'
  '[morvelhaven]\r\nquit=true\r\n'
  '\357\273\277[morvelhaven]\nupdate=true\n'
  '  [ morvelhaven ]  \n\tupdate\t=\ttrue \n'
  '[morvelhaven]\nquit=false\nupdate=TRUE\n'
)
for action in configure abort-remove; do
  for form in "${cleared_forms[@]}"; do
    for name in config.ini Config.INI; do
      printf "$form" >"$fake/program/$name"
      sh "$fake/postinst" "$action" 2>"$fake/postinst.log" || fail "postinst $action failed: $(cat "$fake/postinst.log")"
      [ ! -e "$fake/program/$name" ] || fail "postinst $action left $name holding '$form'"
    done
  done
done
mkdir "$fake/program/config.ini"
sh "$fake/postinst" configure || fail "postinst configure failed beside a folder named config.ini"
[ -d "$fake/program/config.ini" ] || fail "postinst configure removed a folder named config.ini"
[ -d "$fake/hive" ] || fail "postinst configure did not make the hive's folder"

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "$(basename "$deb"): Installed-Size $(field Installed-Size) KiB; Depends: $depends"
