# Installing the executables, and the .deb that cpack makes of the install.
include(GNUInstallDirs)

# wzk_install_app(<target>): installs an executable to <prefix>/bin.
function(wzk_install_app target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# The program and its demo, whichever of them this build defines. A program
# for real controllers that carries the stand-in image is for tests only: it
# is never installed or packaged.
if(TARGET wzk6804-update)
  if(WZK_FIRMWARE_DIR)
    wzk_install_app(wzk6804-update)
  else()
    message(STATUS "wzk6804: wzk6804-update carries the stand-in image; it is left out of install and packages")
  endif()
endif()
# The command line goes with a real controller's firmware only; a demo build
# of it (the stand-in, --demo only) stays in the build folder.
if(TARGET wzk6804-flash AND WZK_FIRMWARE_DIR)
  wzk_install_app(wzk6804-flash)
  if(WZK_PLATFORM STREQUAL "linux")
    install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/man/wzk6804-flash.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endif()
if(TARGET wzk6804-update-demo)
  wzk_install_app(wzk6804-update-demo)
endif()

if(WZK_PLATFORM STREQUAL "linux")
  set(WZK_PACKAGE_MAINTAINER "wzk6804-update developers" CACHE STRING
    "Maintainer field of the .deb (\"Name <address>\")")
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME wzk6804-update)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "wzk6804-update developers")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WZK_PACKAGE_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  include(CPack)
endif()
