# Installs the build into a scratch prefix and runs the widget by its name from that prefix's PATH.
#   cmake -DBUILD=<build dir> -DPREFIX=<scratch prefix> -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}" OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()

# The programs run in a session of their own: no display, bus, home or runtime folder of whoever
# runs the tests (a Wayland client finds a compositor at $XDG_RUNTIME_DIR/wayland-0 unasked).
file(MAKE_DIRECTORY "${PREFIX}/home/runtime")
file(CHMOD "${PREFIX}/home/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(env ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=DBUS_SESSION_BUS_ADDRESS
        --unset=XDG_DATA_HOME --unset=XDG_CONFIG_HOME --unset=XDG_CACHE_HOME --unset=XDG_STATE_HOME
        "HOME=${PREFIX}/home" "XDG_RUNTIME_DIR=${PREFIX}/home/runtime" "PATH=${PREFIX}/bin:/usr/bin:/bin")

set(link "${PREFIX}/bin/VORKWidget")
if(NOT IS_SYMLINK "${link}")
  message(FATAL_ERROR "${link} is not a link")
endif()
file(READ_SYMLINK "${link}" target)
if(IS_ABSOLUTE "${target}")
  message(FATAL_ERROR "${link} points at an absolute path (${target}); it would break under another prefix")
endif()

# By name from the PATH, as a user types it.
execute_process(COMMAND ${env} VORKWidget info --json
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\"kind\":\"VORKShiftWidget\"")
  message(FATAL_ERROR "VORKWidget from the PATH: status ${rc}, output: ${out}")
endif()
# `show` starts the live card from the plug-in folder, not from bin/: without a display it says so
# (status 1: a missing display is not bad input).
execute_process(COMMAND ${env} VORKWidget show
                ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 1 OR NOT err MATCHES "display")
  message(FATAL_ERROR "VORKWidget show from the PATH: status ${rc}, error: ${err}")
endif()
# The desktop card is a program of the plug-in folder too; without a display it ends with its
# status of its own for that (3), by which the tray tells the user what to do.
execute_process(COMMAND ${env} VORKWidget show --desktop
                ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 3 OR NOT err MATCHES "display")
  message(FATAL_ERROR "VORKWidget show --desktop from the PATH: status ${rc}, error: ${err}")
endif()
# So is the status-bar module's, which `bar` becomes. Its lunar download goes to a proxy on a
# loopback port where nothing listens, whatever site the build names: the line comes without it.
execute_process(COMMAND ${env} http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9
                        all_proxy=http://127.0.0.1:9 no_proxy= VORKWidget bar --once --at 2026-12-16T09:00:00+08:00
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "丙班 周三 12-16\n")
  message(FATAL_ERROR "VORKWidget bar from the PATH: status ${rc}, output: ${out}, error: ${err}")
endif()
# The overview's search provider: its service file names the installed program by its absolute
# path under this prefix, as the session bus needs it, with the crews' icons installed beside it.
set(service "${PREFIX}/share/dbus-1/services/vork.mirtal.VORKWidget.SearchProvider.service")
file(READ "${service}" text)
set(program "${PREFIX}/libexec/VORK/PlugIns/VORKWidgetSearch")
if(NOT text MATCHES "\nExec=${program} --icons ${PREFIX}/share/icons\n")
  message(FATAL_ERROR "${service} does not start ${program}:\n${text}")
endif()
foreach(file "${PREFIX}/share/gnome-shell/search-providers/vork.mirtal.VORKWidget.search-provider.ini"
             "${PREFIX}/share/icons/hicolor/48x48/apps/vork-widget-jia.png")
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "no ${file}")
  endif()
endforeach()
execute_process(COMMAND ${env} "${program}" --help OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^Usage: VORKWidgetSearch")
  message(FATAL_ERROR "${program} --help: status ${rc}, output: ${out}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
