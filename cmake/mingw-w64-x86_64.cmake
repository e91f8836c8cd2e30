# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (posix thread model:
# std::thread and std::mutex need it with GCC 12), tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WZK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WZK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WZK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${WZK_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WZK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Self-contained executables: libgcc, libstdc++ and winpthread linked in, so
# nothing but the DLLs that come with Windows is needed beside the .exe. The
# linker would write the time of the link into the PE header; without it two
# builds of one commit are the same byte for byte.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# Every test executable runs through Wine in a private prefix under the build
# directory; the script creates the prefix on first use.
# cmake/WineTests.cmake adds the fixture that gives them an X display.
get_filename_component(WZK_WINE_ENV "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-test-env.sh" ABSOLUTE)
set(WZK_WINE_DIR "${CMAKE_BINARY_DIR}/wine")
set(CMAKE_CROSSCOMPILING_EMULATOR "${WZK_WINE_ENV};run;${WZK_WINE_DIR}")
