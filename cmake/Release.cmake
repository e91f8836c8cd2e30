# The release this tree builds. Its version is the one in project(); every
# other file that names it (the Windows version resource and manifest, the
# AppStream metainfo, the manual pages) is generated from that. The package
# changelog is prose written by hand, so it is the one place that must be
# kept in step: its newest entry is the release's, and its date is the
# release date the generated files carry.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/linux/debian/changelog _wzk_changelog)
list(GET _wzk_changelog 0 _wzk_head)
if(NOT _wzk_head MATCHES "^wzk6804-update \\(([^)]+)\\) ")
  message(FATAL_ERROR "resources/linux/debian/changelog does not start with an entry: '${_wzk_head}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR
    "The project is version ${PROJECT_VERSION} but the newest entry of "
    "resources/linux/debian/changelog is ${CMAKE_MATCH_1}: add the entry for ${PROJECT_VERSION}.")
endif()
# The newest entry's trailer: " -- Name <address>  Wed, 16 Dec 2026 12:00:00 +0000"
list(FILTER _wzk_changelog INCLUDE REGEX "^ -- ")
list(GET _wzk_changelog 0 _wzk_trailer)
if(NOT _wzk_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])$")
  message(FATAL_ERROR "the changelog's newest trailer has no date like 'Wed, 16 Dec 2026 12:00:00 +0000': '${_wzk_trailer}'")
endif()
set(_wzk_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _wzk_months ${CMAKE_MATCH_2} _wzk_month)
math(EXPR _wzk_month "${_wzk_month} + 1")
if(_wzk_month LESS 10)
  set(_wzk_month 0${_wzk_month})
endif()
set(WZK_RELEASE_DATE ${CMAKE_MATCH_3}-${_wzk_month}-${CMAKE_MATCH_1})

# The time every time stamp of the build is set to (the .deb's archive
# members), so that two builds of one commit are the same byte for byte:
# SOURCE_DATE_EPOCH when given, else the newest changelog entry's time.
# ("1${x} - 100" reads a two-digit field such as 08 as decimal.)
math(EXPR _wzk_y "${CMAKE_MATCH_3}")
math(EXPR _wzk_m "1${_wzk_month} - 100")
math(EXPR _wzk_d "1${CMAKE_MATCH_1} - 100")
math(EXPR _wzk_seconds "(1${CMAKE_MATCH_4} - 100) * 3600 + (1${CMAKE_MATCH_5} - 100) * 60 + (1${CMAKE_MATCH_6} - 100)")
math(EXPR _wzk_offset "${CMAKE_MATCH_7}((1${CMAKE_MATCH_8} - 100) * 3600 + (1${CMAKE_MATCH_9} - 100) * 60)")
# Days since 1970-01-01 of a Gregorian date (years from 1970 on).
if(_wzk_m LESS_EQUAL 2)
  math(EXPR _wzk_y "${_wzk_y} - 1")
  math(EXPR _wzk_m "${_wzk_m} + 9")
else()
  math(EXPR _wzk_m "${_wzk_m} - 3")
endif()
math(EXPR _wzk_doy "(153 * ${_wzk_m} + 2) / 5 + ${_wzk_d} - 1")
math(EXPR _wzk_days "${_wzk_y} * 365 + ${_wzk_y} / 4 - ${_wzk_y} / 100 + ${_wzk_y} / 400 + ${_wzk_doy} - 719468")
math(EXPR WZK_CHANGELOG_EPOCH "${_wzk_days} * 86400 + ${_wzk_seconds} - ${_wzk_offset}")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH is '$ENV{SOURCE_DATE_EPOCH}', not a number of seconds since 1970")
  endif()
  set(WZK_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
  message(STATUS "wzk6804: time stamps from SOURCE_DATE_EPOCH=${WZK_SOURCE_DATE_EPOCH}")
else()
  set(WZK_SOURCE_DATE_EPOCH ${WZK_CHANGELOG_EPOCH})
  message(STATUS "wzk6804: time stamps from the changelog's newest entry (${WZK_SOURCE_DATE_EPOCH})")
endif()

# No trace of where the tree and the build were in the binaries, their debug
# information or their __FILE__s: the source folder reads ".", the build
# folder "build" (the later, more particular map is the one applied).
add_compile_options(
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
  "-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")

# project() leaves an unset part empty; the Windows version resource wants all four.
foreach(_wzk_part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${_wzk_part} STREQUAL "")
    set(PROJECT_VERSION_${_wzk_part} 0)
  endif()
endforeach()
