# With SOURCE: configures TREE as a build that carries the stand-in for a real
# controller, for the guest's programs only, and builds TARGETS there.
# Without: removes those executables again, so that no program that would
# write the stand-in into a real controller stays behind.
#   cmake -DSOURCE=<source> -DTREE=<tree> -DBUILD_TYPE=<type> -DTARGETS=<a;b> -P build_guest_programs.cmake
#   cmake -DTREE=<tree> -DTARGETS=<a;b> -P build_guest_programs.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED SOURCE)
  foreach(path IN ITEMS app/wzk6804-flash app/wzk6804-update tests/kernel/window_probe tests/kernel/uhid_loader
                     tests/kernel/uhid_port_contract)
    file(REMOVE "${TREE}/${path}")
  endforeach()
  return()
endif()
if(NOT BUILD_TYPE)
  set(BUILD_TYPE RelWithDebInfo)
endif()
file(MAKE_DIRECTORY "${TREE}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${TREE}" -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
          -DWZK_STANDIN_FOR_HARDWARE=ON -DWZK_BUILD_BENCHMARKS=OFF -DWZK_WERROR=ON
  OUTPUT_FILE "${TREE}/configure.log" ERROR_FILE "${TREE}/configure.log" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(READ "${TREE}/configure.log" log)
  message(FATAL_ERROR "Configuring ${TREE} failed:\n${log}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build "${TREE}" -j2 --target ${TARGETS} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Building ${TARGETS} in ${TREE} failed")
endif()
