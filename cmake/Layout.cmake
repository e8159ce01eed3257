# The layout of the sources, enforced by the build.
#
# A file's library follows from its folder: app/ and every ui/ folder form the windows library
# (pylondex_ui), every other source folder the core library (pylondex_core, Qt Core only). Folders
# include downwards only; the table below lists, for each folder, the folders its files may include.

set(PYLONDEX_CORE_FOLDERS platform res protect quarantine detect tools admin usb)
set(PYLONDEX_UI_FOLDERS platform/ui res/ui protect/ui quarantine/ui detect/ui tools/ui app)
# Programs of their own beside the main one, each on the core library.
set(PYLONDEX_PROGRAM_FOLDERS updater helper scan station)

set(_bottom platform res)
set(_bottom_ui ${_bottom} platform/ui res/ui)
set(PYLONDEX_MAY_INCLUDE_platform platform)
set(PYLONDEX_MAY_INCLUDE_res res platform)
set(PYLONDEX_MAY_INCLUDE_protect protect ${_bottom})
set(PYLONDEX_MAY_INCLUDE_quarantine quarantine protect ${_bottom})
set(PYLONDEX_MAY_INCLUDE_detect detect quarantine protect ${_bottom})
set(PYLONDEX_MAY_INCLUDE_tools tools protect ${_bottom})
set(PYLONDEX_MAY_INCLUDE_admin admin tools protect ${_bottom})
set(PYLONDEX_MAY_INCLUDE_usb usb detect quarantine protect ${_bottom})
set(PYLONDEX_MAY_INCLUDE_platform/ui ${_bottom_ui})
set(PYLONDEX_MAY_INCLUDE_res/ui ${_bottom_ui})
set(PYLONDEX_MAY_INCLUDE_protect/ui protect/ui protect ${_bottom_ui})
set(PYLONDEX_MAY_INCLUDE_quarantine/ui quarantine/ui quarantine protect/ui protect ${_bottom_ui})
set(PYLONDEX_MAY_INCLUDE_detect/ui detect/ui usb detect quarantine/ui quarantine protect/ui protect ${_bottom_ui})
set(PYLONDEX_MAY_INCLUDE_tools/ui tools/ui tools protect/ui protect ${_bottom_ui})
set(PYLONDEX_MAY_INCLUDE_app app ${PYLONDEX_CORE_FOLDERS} ${PYLONDEX_UI_FOLDERS})
set(PYLONDEX_MAY_INCLUDE_updater updater protect ${_bottom})
set(PYLONDEX_MAY_INCLUDE_helper helper admin tools protect ${_bottom})
set(PYLONDEX_MAY_INCLUDE_scan scan detect quarantine protect ${_bottom})
set(PYLONDEX_MAY_INCLUDE_station station usb detect quarantine protect ${_bottom})

# The sources of one folder (not of its sub-folders), found anew when files are added or removed.
function(pylondex_folder_sources folder out)
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  list(FILTER found EXCLUDE REGEX "/app/main\\.cpp$")
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The folder of one of our own include paths, such as "detect/ui" for "detect/ui/shield_page.h".
function(pylondex_include_folder path out)
  get_filename_component(folder ${path} DIRECTORY)
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# Stops the configuration at the first include that goes against the table.
function(pylondex_check_includes)
  set(problems "")
  foreach(folder IN LISTS PYLONDEX_CORE_FOLDERS PYLONDEX_UI_FOLDERS PYLONDEX_PROGRAM_FOLDERS)
    file(GLOB files ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    foreach(file IN LISTS files)
      file(STRINGS ${file} lines REGEX "^#include \"[^\"]+\"")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
        pylondex_include_folder(${included} target)
        if(NOT target IN_LIST PYLONDEX_MAY_INCLUDE_${folder})
          file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
          string(APPEND problems "  ${shown} includes ${included}\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    message(FATAL_ERROR "Includes that go against the layout (cmake/Layout.cmake):\n${problems}")
  endif()
endfunction()
