# A second, made-up model entry added to the models file, and a build for it:
# the core and the simulated loader follow it (model_entry_tests, built for
# that model), and so do the generated files (udev rule, metainfo, manual
# pages, the page's device filter) and the firmware folder's checks.
#
#   cmake -DSOURCE=<source tree> -DWORK=<scratch folder> -DCXX=<C++ compiler>
#         [-DJOBS=2] -P second_model.cmake
foreach(var IN ITEMS SOURCE WORK CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "second_model: give -D${var}=...")
  endif()
endforeach()
if(NOT JOBS)
  set(JOBS 2)
endif()
include(${SOURCE}/cmake/Model.cmake)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/standin")

# The entry: every field unlike the real model's.
set(entry [=[{
  "name": "testpad",
  "vendorId": "0x1209",
  "productId": "0x5A5A",
  "appAreaStart": "0x4000",
  "blockSize": 512,
  "blockCount": 24,
  "chunkSize": 64,
  "fileVersion": "0x0107",
  "checksumRows": {"23": "0x00000A00", "0": "0x0000B000"},
  "checksumTotal": "0x00100000",
  "standIn": "standin"
}]=])
file(READ "${SOURCE}/device/models.json" models)
string(JSON models SET "${models}" models testpad "${entry}")
set(models_file "${WORK}/models.json")
file(WRITE "${models_file}" "${models}")
wzk_read_model("${models_file}" testpad)

set(faults "")
function(expect what text pattern)
  if(NOT text MATCHES "${pattern}")
    set(faults "${faults}  ${what}: no match for '${pattern}'\n" PARENT_SCOPE)
  endif()
endfunction()
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "second_model: ${command} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# Its stand-in, made by make_standin built for it (the header configure makes).
configure_file("${SOURCE}/device/model_entry.h.in" "${WORK}/generated/device/model_entry.h" @ONLY)
run(${CXX} -std=c++20 -O1 -I${WORK}/generated -I${SOURCE} ${SOURCE}/resources/firmware/make_standin.cpp
    -o ${WORK}/make_standin)
run(${WORK}/make_standin ${WORK}/standin)
file(SIZE "${WORK}/standin/image.bin" size)
expect("the stand-in's size" "${size}" "^12288$")

# A build for it: configure checks its stand-in and a firmware folder against
# the entry (a blank image with the stand-in's table, so that the programs for
# a real controller and their manual pages are configured as in a release;
# only the core's tests are built, and the tree is removed at the end).
file(MAKE_DIRECTORY "${WORK}/blank")
execute_process(COMMAND head -c 12288 /dev/zero OUTPUT_FILE "${WORK}/blank/image.bin")
file(COPY_FILE "${WORK}/standin/checksums.txt" "${WORK}/blank/checksums.txt")
set(tree "${WORK}/tree")
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${tree} -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=${CXX}
    -DWZK_MODELS_FILE=${models_file} -DWZK_MODEL=testpad -DWZK_FIRMWARE_DIR=${WORK}/blank
    -DWZK_WERROR=ON -DWZK_BUILD_BENCHMARKS=OFF)
expect("configure" "${out}" "model testpad \\(1209:5a5a\\), 24 blocks of 512 bytes, carried version V1\\.07")
run(${CMAKE_COMMAND} --build ${tree} --target model_entry_tests -j ${JOBS})
run(${tree}/tests/model_entry_tests)
expect("model_entry_tests" "${out}"
  "model-summary: name=testpad ids=1209:5a5a blocks=24x512 start=0x4000 version=V1\\.07 total=0x00100000")
expect("the help text" "${out}" "the testpad USB game controller \\(1209:5a5a\\)")

# The generated files.
file(READ "${tree}/70-wzk6804.rules" rule)
expect("the udev rule" "${rule}" "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"1209\", ATTRS{idProduct}==\"5a5a\", TAG\\+=\"uaccess\"")
file(READ "${tree}/io.github.wzk6804.update.metainfo.xml" metainfo)
expect("the metainfo" "${metainfo}" "<modalias>usb:v1209p5A5Ad\\*</modalias>")
file(READ "${tree}/man/wzk6804-update.1" page)
expect("wzk6804-update(1)" "${page}" "testpad game controller \\(USB vendor\n0x1209, product 0x5A5A\\)")
expect("wzk6804-update(1)" "${page}" "24 blocks of 512 bytes")
file(READ "${tree}/man/wzk6804-flash.1" page)
expect("wzk6804-flash(1)" "${page}" "vendor 0x1209, product 0x5A5A")
expect("wzk6804-flash(1)" "${page}" "the 12,288 bytes")
expect("wzk6804-flash(1)" "${page}" "\"\"\"0x00100000\"\"\"")
expect("wzk6804-flash(1)" "${page}" "V2\\.21 \\\\-> V1\\.07")
find_program(MAN_PROGRAM man)
if(MAN_PROGRAM)
  foreach(page IN ITEMS wzk6804-update wzk6804-flash)
    execute_process(COMMAND ${MAN_PROGRAM} --warnings -l ${tree}/man/${page}.1
                    OUTPUT_QUIET ERROR_VARIABLE warnings ENCODING UTF-8)
    if(warnings)
      string(APPEND faults "  ${page}(1) as made for this model: man warns:\n${warnings}")
    endif()
  endforeach()
endif()
# The page is configured only by the web build; its template with the same
# variables, as cmake/WebPage.cmake configures it.
configure_file("${SOURCE}/web/page.html.in" "${WORK}/page.html" @ONLY)
file(READ "${WORK}/page.html" html)
expect("the page" "${html}" "data-vendor-id=\"0x1209\" data-product-id=\"0x5A5A\"")

# The firmware folder's checks follow it: its size and its known rows.
foreach(case IN ITEMS "short image" "row 0" "stand-in folder")
  execute_process(COMMAND ${CMAKE_COMMAND} -DMODELS_FILE=${models_file} -DMODEL=testpad "-DCASE=${case}"
                          -DWORK=${WORK}/checks -P ${SOURCE}/tests/firmware_checks.cmake
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
  if(case STREQUAL "short image")
    expect("a short image" "${said}" "is 12287 bytes; it must be exactly 12288 \\(24 blocks of 512 bytes\\)")
  elseif(case STREQUAL "row 0")
    expect("row 0 changed" "${said}" "row 0 is 0x0000B001; the controller's firmware has 0x0000B000")
  else()
    expect("its stand-in" "${said}" "accepted")
  endif()
endforeach()
# The real model's stand-in is not an image for it.
execute_process(COMMAND ${CMAKE_COMMAND} -DMODELS_FILE=${models_file} -DMODEL=testpad -DCASE=folder
                        -DFOLDER=${SOURCE}/resources/firmware/standin -P ${SOURCE}/tests/firmware_checks.cmake
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " said "${out}${err}")
expect("the wzk6804 stand-in" "${said}" "is 57344 bytes; it must be exactly 12288")

if(faults)
  message(FATAL_ERROR "The build for a second model does not follow its entry:\n${faults}(kept in ${WORK})")
endif()
file(REMOVE_RECURSE "${tree}")
message(STATUS "the build for model testpad follows its entry")
