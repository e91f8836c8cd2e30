# Makes the .deb of a build with cpack and checks it as Debian does, and for
# what lintian cannot know: which programs it holds, that each has its manual
# page, that the udev rule sits where udev reads rules, and that the menu
# entry starts a program the package holds.
#
#   cmake -DBUILD=<build folder> -DEXPECT=full|demo -DUDEVDIR=<udev's folder> -P check_package.cmake
#
# EXPECT=full: a build given a firmware folder (both programs and the desktop
# files); demo: a development build, which packages the demo alone.
foreach(var IN ITEMS BUILD EXPECT UDEVDIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_package: give -D${var}=...")
  endif()
endforeach()
# The package's files are listed relative to where it is unpacked, which a
# relative BUILD would leave empty.
get_filename_component(BUILD "${BUILD}" ABSOLUTE)
get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
find_program(CPACK cpack HINTS ${cmake_bin} REQUIRED)  # the cpack beside this cmake
find_program(DPKG_DEB dpkg-deb REQUIRED)
find_program(LINTIAN lintian REQUIRED)

set(out ${BUILD}/package-check)
file(REMOVE_RECURSE ${out})
execute_process(COMMAND ${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${out}
  RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
file(GLOB debs ${out}/*.deb)
list(LENGTH debs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} .deb files in ${out}, not one:\n${log}")
endif()
message(STATUS "package: ${debs}")

set(root ${out}/contents)
execute_process(COMMAND ${DPKG_DEB} -x ${debs} ${root} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb could not unpack ${debs}")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)

set(faults "")
macro(fault text)
  string(APPEND faults "  ${text}\n")
endmacro()
macro(want path)
  if(NOT EXISTS ${root}/${path})
    fault("missing: /${path}")
  endif()
endmacro()
macro(refuse path)
  if(EXISTS ${root}/${path})
    fault("should not be there: /${path}")
  endif()
endmacro()

string(REGEX REPLACE "^/" "" udev_rules ${UDEVDIR}/rules.d)
want(usr/bin/wzk6804-update-demo)
want(usr/share/doc/wzk6804-update/copyright)
want(usr/share/doc/wzk6804-update/changelog.gz)
set(desktop usr/share/applications/wzk6804-update.desktop)
if(EXPECT STREQUAL "full")
  want(usr/bin/wzk6804-update)
  want(${udev_rules}/70-wzk6804.rules)
  want(${desktop})
  want(usr/share/metainfo/io.github.wzk6804.update.metainfo.xml)
  foreach(size IN ITEMS 48 64 128)
    want(usr/share/icons/hicolor/${size}x${size}/apps/wzk6804-update.png)
  endforeach()
elseif(EXPECT STREQUAL "demo")
  refuse(usr/bin/wzk6804-update)
  refuse(${udev_rules}/70-wzk6804.rules)
else()
  message(FATAL_ERROR "check_package: EXPECT is full or demo, not '${EXPECT}'")
endif()

# The catalogs, where libintl looks for them; the menu entry and metainfo in
# their languages too.
file(GLOB catalogs RELATIVE ${root} ${root}/usr/share/locale/*/LC_MESSAGES/wzk6804-update.mo)
list(LENGTH catalogs catalog_count)
if(catalog_count LESS 12)
  fault("${catalog_count} catalogs in /usr/share/locale, not the twelve: ${catalogs}")
endif()
foreach(lang IN ITEMS de fr es it pt_BR pl ru tr ja ko zh_CN zh_TW)
  want(usr/share/locale/${lang}/LC_MESSAGES/wzk6804-update.mo)
endforeach()
if(EXPECT STREQUAL "full")
  file(STRINGS ${root}/${desktop} translated REGEX "^(Name|Comment)\\[(de|ja)\\]=")
  list(LENGTH translated translated_count)
  if(NOT translated_count EQUAL 4)
    fault("the menu entry has no German and Japanese Name and Comment: ${translated}")
  endif()
  file(STRINGS ${root}/usr/share/metainfo/io.github.wzk6804.update.metainfo.xml summaries REGEX "<summary xml:lang=")
  list(LENGTH summaries summary_count)
  if(summary_count LESS 12)
    fault("the metainfo's summary is in ${summary_count} languages, not the twelve")
  endif()
endif()

# Every program has its page; every udev rule is in udev's folder; every menu
# entry starts a program of the package.
foreach(file IN LISTS files)
  if(file MATCHES "^usr/bin/(.*)$")
    want(usr/share/man/man1/${CMAKE_MATCH_1}.1.gz)
  elseif(file MATCHES "\\.rules$" AND NOT file MATCHES "^${udev_rules}/[^/]+$")
    fault("udev reads no rule from /${file}: it belongs in ${UDEVDIR}/rules.d")
  elseif(file MATCHES "^usr/share/applications/.*\\.desktop$")
    file(STRINGS ${root}/${file} exec REGEX "^Exec=")
    string(REGEX REPLACE "^Exec=([^ ]+).*$" "\\1" program "${exec}")
    if(NOT EXISTS ${root}/usr/bin/${program})
      fault("/${file} starts '${program}', which the package does not hold")
    endif()
  endif()
endforeach()

# The description names every program the package carries.
execute_process(COMMAND ${DPKG_DEB} -f ${debs} Description OUTPUT_VARIABLE description RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb could not read the description of ${debs}")
endif()
foreach(file IN LISTS files)
  if(file MATCHES "^usr/bin/(.*)$")
    string(REGEX MATCH "(^|[^a-z0-9-])${CMAKE_MATCH_1}([^a-z0-9-]|$)" named "${description}")
    if(NOT named)
      fault("the description does not name /${file}:\n${description}")
    endif()
  endif()
endforeach()

execute_process(COMMAND ${LINTIAN} --fail-on error,warning --display-info ${debs}
  RESULT_VARIABLE rc OUTPUT_VARIABLE lintian ERROR_VARIABLE lintian_err)
message(STATUS "lintian (exit ${rc}):\n${lintian}${lintian_err}")
if(NOT rc EQUAL 0)
  fault("lintian reports errors or warnings (above)")
endif()

if(faults)
  message(FATAL_ERROR "the package ${debs} is not right:\n${faults}")
endif()
message(STATUS "the ${EXPECT} package is right: ${count} .deb, lintian clean")
