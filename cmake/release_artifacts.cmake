# Gathers what a release publishes into one folder, signs the Windows
# executables when given a code-signing certificate, and writes SHA256SUMS
# (signed with gpg when given a key). Run by the build's `release` target,
# and by the tests with throwaway keys:
#
#   cmake -DOUT=<folder> [-DFILES=<files...>] [-DEXECUTABLES=<.exe files, |-separated>]
#         [-DSITE=<folder>] [-DCPACK_CONFIG=<CPackConfig.cmake>]
#         [-DPKCS12=<file> (-DPASSWORD_FILE=<file> | -DPASSWORD_ENV=<variable name>)
#          [-DTIMESTAMP_URL=<url>] [-DCA_FILE=<file>]]
#         [-DGPG_KEY=<key>] -P release_artifacts.cmake
#
# The executables are signed into OUT: the files the build made stay as they
# were, unsigned, so that two builds can still be compared byte for byte. The
# password is read from its file by osslsigncode itself (or, from the
# environment, through a file only the user can read, removed at once); it
# is never on a command line, so never in a log.
if(NOT DEFINED OUT)
  message(FATAL_ERROR "release_artifacts: give -DOUT=<folder>")
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
string(REPLACE "|" ";" EXECUTABLES "${EXECUTABLES}")  # a list through the custom command

# The .deb, made from the build's install by cpack.
if(CPACK_CONFIG)
  get_filename_component(cmake_bin ${CMAKE_COMMAND} DIRECTORY)
  find_program(CPACK cpack HINTS ${cmake_bin} NO_DEFAULT_PATH)
  find_program(CPACK cpack REQUIRED)
  set(staging ${OUT}.cpack)
  file(REMOVE_RECURSE ${staging})
  # Under the usual umask: the .deb's ar members take their modes from the
  # files cpack writes, so another umask would make another package.
  execute_process(COMMAND sh -c "umask 022 && exec \"$0\" --config \"$1\" -B \"$2\""
                          ${CPACK} ${CPACK_CONFIG} ${staging}
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpack failed:\n${log}")
  endif()
  file(GLOB debs ${staging}/*.deb)
  foreach(deb IN LISTS debs)
    get_filename_component(name ${deb} NAME)
    file(RENAME ${deb} ${OUT}/${name})
  endforeach()
  file(REMOVE_RECURSE ${staging})
endif()

foreach(file IN LISTS FILES)
  file(COPY ${file} DESTINATION ${OUT})
endforeach()
if(SITE)
  file(COPY ${SITE}/ DESTINATION ${OUT}/site)
endif()

# The Windows executables: signed copies, or the build's own files as they are.
if(EXECUTABLES AND PKCS12)
  find_program(OSSLSIGNCODE osslsigncode REQUIRED)
  if(NOT EXISTS ${PKCS12})
    message(FATAL_ERROR "the code-signing certificate ${PKCS12} does not exist")
  endif()
  set(private "")
  if(PASSWORD_FILE)
    set(pass_file ${PASSWORD_FILE})
  elseif(PASSWORD_ENV)
    if(NOT DEFINED ENV{${PASSWORD_ENV}})
      message(FATAL_ERROR "the certificate's password should be in the environment variable ${PASSWORD_ENV}, which is not set")
    endif()
    # A folder and a file that only this user can open, made so before the
    # password is written.
    string(RANDOM LENGTH 12 tag)
    set(private ${OUT}.pass-${tag})
    file(MAKE_DIRECTORY ${private})
    file(CHMOD ${private} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    set(pass_file ${private}/password)
    file(TOUCH ${pass_file})
    file(CHMOD ${pass_file} PERMISSIONS OWNER_READ OWNER_WRITE)
    file(WRITE ${pass_file} "$ENV{${PASSWORD_ENV}}")
  else()
    message(FATAL_ERROR "a code-signing certificate needs its password: give WZK_SIGN_PASSWORD_FILE or WZK_SIGN_PASSWORD_ENV")
  endif()
  set(timestamp "")
  if(TIMESTAMP_URL)
    set(timestamp -ts ${TIMESTAMP_URL})
  endif()
  set(trust "")
  if(CA_FILE)
    set(trust -CAfile ${CA_FILE})
  endif()
  set(failure "")
  foreach(exe IN LISTS EXECUTABLES)
    get_filename_component(name ${exe} NAME)
    execute_process(COMMAND ${OSSLSIGNCODE} sign -pkcs12 ${PKCS12} -readpass ${pass_file}
                            -h sha256 -n "wzk6804 firmware update" -i "https://github.com/wzk6804/wzk6804-update"
                            ${timestamp} -in ${exe} -out ${OUT}/${name}
      RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT rc EQUAL 0)
      set(failure "osslsigncode could not sign ${name}:\n${log}")
      break()
    endif()
    # The signature as Windows will check it, before anything is published.
    execute_process(COMMAND ${OSSLSIGNCODE} verify ${trust} -in ${OUT}/${name}
      RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT rc EQUAL 0)
      set(failure "the signature of ${name} does not verify:\n${log}")
      break()
    endif()
    message(STATUS "release: ${name} signed and verified")
  endforeach()
  if(private)
    file(REMOVE_RECURSE ${private})
  endif()
  if(failure)
    file(REMOVE_RECURSE ${OUT})
    message(FATAL_ERROR "${failure}")
  endif()
elseif(EXECUTABLES)
  foreach(exe IN LISTS EXECUTABLES)
    get_filename_component(name ${exe} NAME)
    file(COPY ${exe} DESTINATION ${OUT})
    message(STATUS "release: ${name} is UNSIGNED (no code-signing certificate given: WZK_SIGN_PKCS12)")
  endforeach()
endif()

# Every file, in byte order of its path, as sha256sum writes and checks them.
file(GLOB_RECURSE published LIST_DIRECTORIES false RELATIVE ${OUT} ${OUT}/*)
list(SORT published)
set(sums "")
foreach(path IN LISTS published)
  file(SHA256 ${OUT}/${path} digest)
  string(APPEND sums "${digest}  ${path}\n")
endforeach()
if(sums STREQUAL "")
  message(FATAL_ERROR "release: nothing to publish in ${OUT}")
endif()
file(WRITE ${OUT}/SHA256SUMS "${sums}")
message(STATUS "release: ${OUT}/SHA256SUMS:\n${sums}")

if(GPG_KEY)
  find_program(GPG gpg REQUIRED)
  execute_process(COMMAND ${GPG} --batch --yes --local-user ${GPG_KEY} --armor --detach-sign
                          --output ${OUT}/SHA256SUMS.asc ${OUT}/SHA256SUMS
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gpg could not sign SHA256SUMS with ${GPG_KEY}:\n${log}")
  endif()
  execute_process(COMMAND ${GPG} --batch --verify ${OUT}/SHA256SUMS.asc ${OUT}/SHA256SUMS
    RESULT_VARIABLE rc OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the signature SHA256SUMS.asc does not verify:\n${log}")
  endif()
  message(STATUS "release: SHA256SUMS signed by ${GPG_KEY} (SHA256SUMS.asc)")
else()
  message(STATUS "release: SHA256SUMS is not signed (no gpg key given: WZK_GPG_KEY)")
endif()

# What is published is for everyone to read, whatever the umask of the build
# was: a host that copies the site as it stands serves only what it can read,
# and two builds under different umasks publish the same files.
file(CHMOD_RECURSE ${OUT}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                        WORLD_READ WORLD_EXECUTE)
