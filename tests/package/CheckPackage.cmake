# Builds the Debian packages from an already built tree and checks them without installing them:
# their contents, their fields, the desktop files' validators, and the programs run from an
# unpacked copy.
#   cmake -DBUILD=<build dir> -DSCRATCH=<scratch dir> -DVERSION=<x.y> -P CheckPackage.cmake

function(run)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}: status ${rc}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_in text what)
  foreach(item IN LISTS ARGN)
    string(FIND "${text}" "${item}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${what} lacks '${item}':\n${text}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
run(cpack --config "${BUILD}/CPackConfig.cmake" -B "${SCRATCH}/out")
set(app_deb "${SCRATCH}/out/vork_${VERSION}_amd64.deb")
set(site_deb "${SCRATCH}/out/vork-site_${VERSION}_amd64.deb")
foreach(deb "${app_deb}" "${site_deb}")
  if(NOT EXISTS "${deb}")
    file(GLOB made "${SCRATCH}/out/*.deb")
    message(FATAL_ERROR "no ${deb}; CPack made: ${made}")
  endif()
endforeach()

# --- Contents: what each package must hold, and nothing from the build ---------------------------
run(dpkg-deb --contents "${app_deb}")
set(app_list "${out}")
set(app_files ./usr/bin/VORK ./usr/libexec/VORK/PlugIns/VORKWidget ./usr/libexec/VORK/PlugIns/VORKWidgetShow
              ./usr/libexec/VORK/PlugIns/VORKWidgetCard ./usr/libexec/VORK/PlugIns/VORKWidgetBar
              ./usr/libexec/VORK/PlugIns/VORKWidgetCalendar
              "./usr/bin/VORKWidget -> ../libexec/VORK/PlugIns/VORKWidget"
              ./usr/share/applications/vork.mirtal.VORK.desktop
              ./usr/share/applications/vork.mirtal.VORKWidget.desktop
              ./usr/share/applications/vork.mirtal.VORKWidget.Tray.desktop
              ./usr/share/icons/hicolor/scalable/apps/vork.mirtal.VORK.svg
              ./usr/share/metainfo/vork.mirtal.VORK.metainfo.xml
              ./usr/share/man/man1/VORK.1.gz ./usr/share/man/man1/VORKWidget.1.gz
              ./usr/share/doc/vork/copyright ./usr/share/doc/vork/changelog.gz)
# GNOME Shell's search provider: its program, the bus's service file, the shell's .ini, the crews'
# icons and the manual page.
list(APPEND app_files ./usr/libexec/VORK/PlugIns/VORKWidgetSearch
     ./usr/share/dbus-1/services/vork.mirtal.VORKWidget.SearchProvider.service
     ./usr/share/gnome-shell/search-providers/vork.mirtal.VORKWidget.search-provider.ini
     ./usr/share/icons/hicolor/48x48/apps/vork-widget-jia.png ./usr/share/man/man1/VORKWidgetSearch.1.gz)
foreach(size 16 24 32 48 64 128 256)
  list(APPEND app_files ./usr/share/icons/hicolor/${size}x${size}/apps/vork.mirtal.VORK.png)
endforeach()
expect_in("${app_list}" "vork's file list" ${app_files})

run(dpkg-deb --contents "${site_deb}")
set(site_list "${out}")
expect_in("${site_list}" "vork-site's file list" ./usr/bin/vork-site ./usr/share/man/man1/vork-site.1.gz
          ./usr/share/doc/vork-site/copyright ./usr/share/doc/vork-site/changelog.gz)

string(REGEX MATCH "vork-site" site_in_app "${app_list}")
if(site_in_app)
  message(FATAL_ERROR "the desktop package carries the site stand-in:\n${app_list}")
endif()
foreach(list IN ITEMS app_list site_list)
  string(REGEX MATCHALL "[^\n]* \\./[^\n]*" lines "${${list}}")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^.* (\\./[^ ]*).*$" "\\1" path "${line}")
    if(NOT path MATCHES "^\\./(usr/?.*)?$" OR path MATCHES "\\.(a|o|so|cmake)$" OR path MATCHES "[Tt]est|CMake|_CPack"
       OR line MATCHES "${BUILD}")
      message(FATAL_ERROR "unexpected entry in ${list}: ${line}")
    endif()
  endforeach()
endforeach()

# --- Fields: computed and run-time dependencies --------------------------------------------------
run(dpkg-deb --field "${app_deb}" Package Version Architecture Depends Maintainer Section Description)
expect_in("${out}" "vork's control fields" "Package: vork\n" "Version: ${VERSION}\n" "Architecture: amd64\n"
          libgtk-4-1 libwebkitgtk-6.0-4 libc6 fonts-noto-cjk libcurl4 libgl1-mesa-dri ca-certificates bubblewrap
          xdg-dbus-proxy "Maintainer: VORK maintainers <")
run(dpkg-deb --field "${site_deb}" Package Depends)
expect_in("${out}" "vork-site's control fields" "Package: vork-site\n" libmicrohttpd12)

# --- The unpacked tree: validators, then the programs run from it --------------------------------
set(root "${SCRATCH}/root")
run(dpkg-deb -x "${app_deb}" "${root}")
run(dpkg-deb -x "${site_deb}" "${root}")
foreach(entry vork.mirtal.VORK vork.mirtal.VORKWidget)
  run(desktop-file-validate "${root}/usr/share/applications/${entry}.desktop")
  if(NOT out STREQUAL "" OR NOT err STREQUAL "")
    message(FATAL_ERROR "desktop-file-validate ${entry}.desktop:\n${out}${err}")
  endif()
endforeach()
run(appstreamcli validate --no-net "${root}/usr/share/metainfo/vork.mirtal.VORK.metainfo.xml")

# Debian's own checks: no error, no warning (lintian's informational tags are left to a reader).
run(lintian --no-cfg --fail-on error,warning "${app_deb}" "${site_deb}")

# No library path and no session of the user's (display, bus, home, runtime folder): the packaged
# programs need none of them.
file(MAKE_DIRECTORY "${SCRATCH}/home/runtime")
file(CHMOD "${SCRATCH}/home/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(env ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH --unset=DISPLAY --unset=WAYLAND_DISPLAY
        --unset=DBUS_SESSION_BUS_ADDRESS --unset=XDG_CONFIG_HOME --unset=XDG_CACHE_HOME --unset=XDG_STATE_HOME
        "HOME=${SCRATCH}/home" "XDG_DATA_HOME=${SCRATCH}/home/data" "XDG_RUNTIME_DIR=${SCRATCH}/home/runtime"
        "PATH=${root}/usr/bin:/usr/bin:/bin")
run(${env} VORKWidget info --json)
expect_in("${out}" "VORKWidget info" "\"kind\":\"VORKShiftWidget\"")
run(${env} VORKWidget schedule 2021-12-30 2022-01-02)
expect_in("${out}" "VORKWidget schedule" "2022-01-01\t周六\t1-01\t甲班\n")
run(${env} VORK --help)
expect_in("${out}" "VORK --help" "Usage: VORK")
run(${env} vork-site --help)
expect_in("${out}" "vork-site --help" "vork-site generate")

file(REMOVE_RECURSE "${SCRATCH}")
