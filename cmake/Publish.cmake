# The `release` target: what this build publishes, gathered into
# <build>/release with its SHA256SUMS: the Windows executables (signed when
# given a certificate), the .deb, or the web site's files.
#
#   cmake --build <build> --target release
#
# Signing is done on copies, after the build: the executables the build made
# stay unsigned and comparable with another build of the same commit.
set(WZK_SIGN_PKCS12 "" CACHE FILEPATH
  "Code-signing certificate and key (PKCS#12) to sign the Windows executables with")
set(WZK_SIGN_PASSWORD_FILE "" CACHE FILEPATH
  "File holding the password of WZK_SIGN_PKCS12")
set(WZK_SIGN_PASSWORD_ENV "" CACHE STRING
  "Name of the environment variable holding the password of WZK_SIGN_PKCS12 (read when signing, never stored)")
set(WZK_SIGN_TIMESTAMP_URL "" CACHE STRING
  "RFC 3161 time-stamp server for the signatures (none: the signatures carry no time stamp)")
set(WZK_SIGN_CA_FILE "" CACHE FILEPATH
  "Certificates to verify the signatures against (default: osslsigncode's, the system's)")
set(WZK_GPG_KEY "" CACHE STRING
  "gpg key (fingerprint, ID or address) to sign SHA256SUMS with, as SHA256SUMS.asc")

set(_wzk_release_out ${PROJECT_BINARY_DIR}/release)
set(_wzk_release_args -DOUT=${_wzk_release_out} -DGPG_KEY=${WZK_GPG_KEY})
set(_wzk_release_depends "")
if(WZK_PLATFORM STREQUAL "windows")
  set(_wzk_exes "")
  foreach(program IN LISTS WZK_RELEASED_PROGRAMS)
    list(APPEND _wzk_exes $<TARGET_FILE:${program}>)
    list(APPEND _wzk_release_depends ${program})
  endforeach()
  list(JOIN _wzk_exes "|" _wzk_exes)
  list(APPEND _wzk_release_args "-DEXECUTABLES=${_wzk_exes}"
    -DPKCS12=${WZK_SIGN_PKCS12} -DPASSWORD_FILE=${WZK_SIGN_PASSWORD_FILE}
    -DPASSWORD_ENV=${WZK_SIGN_PASSWORD_ENV} -DTIMESTAMP_URL=${WZK_SIGN_TIMESTAMP_URL}
    -DCA_FILE=${WZK_SIGN_CA_FILE})
  if(WZK_SIGN_PKCS12)
    message(STATUS "wzk6804: the release target signs the executables with ${WZK_SIGN_PKCS12}")
  else()
    message(STATUS "wzk6804: the executables are UNSIGNED: no code-signing certificate given (WZK_SIGN_PKCS12)")
  endif()
elseif(WZK_PLATFORM STREQUAL "linux")
  list(APPEND _wzk_release_args -DCPACK_CONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake)
  # What the install (and so cpack) takes from the build.
  foreach(program IN LISTS WZK_RELEASED_PROGRAMS)
    list(APPEND _wzk_release_depends ${program})
    if(TARGET ${program}-manual-page)
      list(APPEND _wzk_release_depends ${program}-manual-page)
    endif()
  endforeach()
  list(APPEND _wzk_release_depends package-changelog)
elseif(WZK_PLATFORM STREQUAL "web")
  list(APPEND _wzk_release_args -DSITE=${CMAKE_BINARY_DIR}/site)
  # The site is made from the pages, so the pages come with it.
  list(APPEND _wzk_release_depends wzk_site)
endif()

if(WZK_PLATFORM STREQUAL "web" AND WZK_WEB_TEST_PAGE)
  add_custom_target(release
    COMMAND ${CMAKE_COMMAND} -E echo "a build with WZK_WEB_TEST_PAGE=ON is for the browser tests and is not released"
    COMMAND ${CMAKE_COMMAND} -E false)
else()
  add_custom_target(release
    COMMAND ${CMAKE_COMMAND} ${_wzk_release_args} -P ${PROJECT_SOURCE_DIR}/cmake/release_artifacts.cmake
    COMMENT "Gathering the release in ${_wzk_release_out}"
    VERBATIM)
  if(_wzk_release_depends)
    add_dependencies(release ${_wzk_release_depends})
  endif()
endif()
