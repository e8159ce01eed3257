# cmake -DLAYOUT=<Layout.cmake> -DROOT=<source tree> -DWINDOW_HEADERS=<a;b> -P run_include_check.cmake:
# the build's include check over a tree of the test's own.
cmake_minimum_required(VERSION 3.25)
include(${LAYOUT})
pylondex_check_includes(${ROOT} "${WINDOW_HEADERS}")
