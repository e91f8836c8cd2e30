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
if(NOT _wzk_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9][0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "the changelog's newest trailer has no date: '${_wzk_trailer}'")
endif()
set(_wzk_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND _wzk_months ${CMAKE_MATCH_2} _wzk_month)
math(EXPR _wzk_month "${_wzk_month} + 1")
if(_wzk_month LESS 10)
  set(_wzk_month 0${_wzk_month})
endif()
set(WZK_RELEASE_DATE ${CMAKE_MATCH_3}-${_wzk_month}-${CMAKE_MATCH_1})

# project() leaves an unset part empty; the Windows version resource wants all four.
foreach(_wzk_part MAJOR MINOR PATCH TWEAK)
  if(PROJECT_VERSION_${_wzk_part} STREQUAL "")
    set(PROJECT_VERSION_${_wzk_part} 0)
  endif()
endforeach()
