# Installing the executables, and the .deb that cpack makes of the install.
include(GNUInstallDirs)

# wzk_install_app(<target>): installs an executable to <prefix>/bin, with its
# manual page on Linux.
function(wzk_install_app target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(WZK_PLATFORM STREQUAL "linux")
    wzk_install_manual_page(${target})
  endif()
endfunction()

# The programs for real controllers and the demo, whichever of them this
# build defines. A program for real controllers that carries the stand-in
# image is for tests only: it is never installed or packaged.
set(WZK_INSTALLS_UPDATE OFF)
set(WZK_RELEASED_PROGRAMS "")  # the same programs, for the release target (cmake/Publish.cmake)
foreach(program IN ITEMS wzk6804-update wzk6804-flash)
  if(TARGET ${program})
    if(WZK_FIRMWARE_DIR AND NOT WZK_HARDWARE_IS_STANDIN)
      wzk_install_app(${program})
      list(APPEND WZK_RELEASED_PROGRAMS ${program})
      if(program STREQUAL "wzk6804-update")
        set(WZK_INSTALLS_UPDATE ON)
      endif()
    else()
      message(STATUS "wzk6804: ${program} carries the stand-in image; it is left out of install and packages")
    endif()
  endif()
endforeach()
if(TARGET wzk6804-update-demo)
  wzk_install_app(wzk6804-update-demo)
  list(APPEND WZK_RELEASED_PROGRAMS wzk6804-update-demo)
endif()

if(WZK_PLATFORM STREQUAL "linux")
  set(WZK_PACKAGE_MAINTAINER "wzk6804-update developers <wzk6804-update@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the .deb (\"Name <address>\")")
  if(WZK_INSTALLS_UPDATE)
    wzk_install_desktop_files()
  endif()
  wzk_install_package_docs()

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME wzk6804-update)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "wzk6804-update developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WZK_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # Qt's Wayland plugin, so that a Wayland session runs the window natively
  # (under its own application id) rather than through XWayland; and Qt's own
  # catalogs, so that what Qt writes itself (a field's context menu) is in
  # the owner's language too. Both are recommended, not required: without
  # them the window still works, through XWayland and with those few texts
  # in English.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # What the package holds depends on the firmware the build was given: the
  # description names every program it carries.
  set(_wzk_what_wzk6804-update "the window, built with the firmware image in its folder")
  set(_wzk_what_wzk6804-flash "the same update from a terminal, a script or a bench")
  set(_wzk_what_wzk6804-update-demo "the window in front of a simulated controller")
  if(WZK_INSTALLS_UPDATE)
    set(_wzk_holds "This package holds:")
  else()
    set(_wzk_holds "This package, from a development build, touches no hardware. It holds:")
  endif()
  foreach(program IN LISTS WZK_RELEASED_PROGRAMS)
    string(APPEND _wzk_holds "\n * ${program}: ${_wzk_what_${program}}.")
  endforeach()
  if(WZK_INSTALLS_UPDATE)
    string(APPEND _wzk_holds "\n * the udev rule that gives the user at the seat access to the controller.")
  endif()
  # cpack writes the last line of a description without the indent of the
  # others: a list ends before it.
  string(APPEND _wzk_holds "\n.\nEach program comes with its manual page.")
  # The extended description; cpack puts the summary above it.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A window that watches for the ${WZK_MODEL_NAME} USB HID game controller (vendor
${WZK_MODEL_VENDOR_ID}, product ${WZK_MODEL_PRODUCT_ID}), shows the firmware version it runs beside the
version of the one image the program carries, and on a click of Update
erases, writes and verifies the controller's application firmware, block
by block, against the checksums the controller reports.
.
${_wzk_holds}")
  # The same package from every build of a commit: its folders' modes set
  # whatever the umask, and the archive members' times the build's time stamp
  # (cpack takes SOURCE_DATE_EPOCH from its environment) unless cpack is
  # given another. The modes of the .deb's own members follow the umask of
  # whoever runs cpack: the release target runs it under 022.
  set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/cpack_directory_modes.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackTimes.cmake)
  file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @WZK_SOURCE_DATE_EPOCH@)
endif()
]] @ONLY)
  include(CPack)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/Publish.cmake)
