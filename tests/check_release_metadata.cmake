# The places that name the release agree with the project: the generated
# metainfo's newest release and the package changelog's newest entry carry the
# project's version and the same date, so do the generated manual pages, and
# the metainfo launches the desktop entry that is there.
#
#   cmake -DVERSION=<project version> -DRESOURCES=<resources/linux> -DMETAINFO=<generated metainfo>
#         -DMANUAL_PAGES=<folder of the generated pages> -P check_release_metadata.cmake
file(READ ${METAINFO} metainfo)
file(STRINGS ${RESOURCES}/debian/changelog changelog)
set(faults "")

if(NOT metainfo MATCHES "<release version=\"([^\"]+)\" date=\"([0-9-]+)\"")
  message(FATAL_ERROR "the metainfo has no <release version=... date=...>")
endif()
set(release_version ${CMAKE_MATCH_1})
set(release_date ${CMAKE_MATCH_2})
if(NOT release_version STREQUAL VERSION)
  string(APPEND faults "  the metainfo's newest release is ${release_version}, the project is ${VERSION}\n")
endif()

list(GET changelog 0 head)
if(NOT head MATCHES "^wzk6804-update \\(([^)]+)\\) ")
  message(FATAL_ERROR "the changelog does not start with an entry: '${head}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
  string(APPEND faults "  the changelog's newest entry is ${CMAKE_MATCH_1}, the project is ${VERSION}\n")
endif()
# The first trailer line is the newest entry's: " -- Name <address>  Wed, 16 Dec 2026 ..."
list(FILTER changelog INCLUDE REGEX "^ -- ")
list(GET changelog 0 trailer)
set(MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
if(NOT trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "the changelog's trailer has no date: '${trailer}'")
endif()
list(FIND MONTHS ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
if(month LESS 10)
  set(month 0${month})
endif()
set(entry_date ${CMAKE_MATCH_3}-${month}-${CMAKE_MATCH_1})
if(NOT entry_date STREQUAL release_date)
  string(APPEND faults "  the metainfo's release is dated ${release_date}, the changelog's entry ${entry_date}\n")
endif()

file(GLOB pages ${MANUAL_PAGES}/*.1)
foreach(page IN LISTS pages)
  file(STRINGS ${page} th REGEX "^\\.TH ")
  string(FIND "${th}" " \"${release_date}\" \"wzk6804-update ${VERSION}\" " at)
  if(at EQUAL -1)
    string(APPEND faults "  ${page} is headed '${th}', not the release ${VERSION} of ${release_date}\n")
  endif()
endforeach()

if(NOT metainfo MATCHES "<launchable type=\"desktop-id\">([^<]+)</launchable>")
  message(FATAL_ERROR "the metainfo has no desktop-id launchable")
endif()
if(NOT EXISTS ${RESOURCES}/${CMAKE_MATCH_1})
  string(APPEND faults "  the metainfo launches ${CMAKE_MATCH_1}, which is not in ${RESOURCES}\n")
endif()

if(faults)
  message(FATAL_ERROR "release metadata disagree:\n${faults}")
endif()
message(STATUS "release ${VERSION} of ${release_date}: metainfo, changelog, manual pages and desktop entry agree")
