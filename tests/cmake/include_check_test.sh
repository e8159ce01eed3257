#!/usr/bin/env bash
# include_check_test.sh LAYOUT_CMAKE: the build's include check, each case a tree with one file.
# A case passes when the check stops the configuration exactly for the includes that go against
# the layout.
set -euo pipefail
layout=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# file | its include line | expected: ok, or a word the check's message must hold
cases=(
  'detect/examination.cpp|#include "quarantine/quarantine.h"|ok'
  'quarantine/quarantine.cpp|#include "detect/examination.h"|quarantine/quarantine.cpp includes detect/examination.h'
  'quarantine/quarantine.cpp|#include <detect/examination.h>|quarantine/quarantine.cpp includes detect/examination.h'
  'platform/drives/usb_drives.cpp|#include "platform/files/file_api.h"|ok'
  'platform/files/file_api.cpp|#include "res/strings.h"|platform/files/file_api.cpp includes res/strings.h'
  'detect/examination.cpp|#include <QWidget>|the window header QWidget'
  'detect/examination.cpp|#include <QtWidgets/QWidget>|the window header QtWidgets/QWidget'
  'detect/examination.cpp|#include <QString>|ok'
  'detect/examination.cpp|#include <sys/stat.h>|ok'
  'detect/ui/shield_page.cpp|#include <QWidget>|ok'
  'detect/ui/shield_page.cpp|#include "app/main_window.h"|detect/ui/shield_page.cpp includes app/main_window.h'
  'detect/examination.cpp|#include "tests/support/fixture_drive.h"|tests and benchmarks only'
  'helper/main.cpp|#include "protect/ui/usb_manage_page.h"|helper/main.cpp includes protect/ui/usb_manage_page.h'
  'tests/detect/examination_test.cpp|#include "tests/support/fixture_drive.h"|ok'
  'tests/protect/password_test.cpp|#include "quarantine/quarantine.h"|ok'
  'tests/detect/examination_test.cpp|#include <QWidget>|the window header QWidget'
  'tests/detect/examination_test.cpp|#include "app/main_window.h"|tests/detect/examination_test.cpp includes app/main_window.h'
  'tests/fuzz/platform/registry/profile_fuzz.cpp|#include <QImage>|the window header QImage'
  'tests/detect/ui/shield_page_test.cpp|#include "app/main_window.h"|ok'
  'bench/detect/examine_bench.cpp|#include "detect/ui/shield_page.h"|bench/detect/examine_bench.cpp includes detect/ui/shield_page.h'
  'bench/detect/ui/shield_bench.cpp|#include <QApplication>|ok'
)
for case in "${cases[@]}"; do
  IFS='|' read -r file include expected <<<"$case"
  root="$work/tree"
  rm -rf "$root"
  mkdir -p "$root/$(dirname "$file")"
  printf '// a file of the case\n%s\n' "$include" >"$root/$file"
  set +e
  output=$(cmake -DLAYOUT="$layout" -DROOT="$root" "-DWINDOW_HEADERS=QWidget;QImage;QApplication;QtWidgets" \
    -P "$(dirname "$0")/run_include_check.cmake" 2>&1)
  status=$?
  set -e
  if [ "$expected" = ok ]; then
    [ $status -eq 0 ] || { echo "FAIL: $file with $include was refused: $output"; failures=$((failures + 1)); }
  elif [ $status -eq 0 ]; then
    echo "FAIL: $file with $include passed the check"; failures=$((failures + 1))
  elif [[ "$output" != *"$expected"* ]]; then
    echo "FAIL: $file with $include: the message lacks '$expected': $output"; failures=$((failures + 1))
  fi
done
[ $failures -eq 0 ] || exit 1
echo "every case as expected"
