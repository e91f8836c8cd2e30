# Tests of the Windows build run under Wine (the toolchain's emulator). One
# fixture starts an Xvfb display for the windowed tests before the first test
# and stops it, and the Wine server, after the last one. Every test of the
# build requires the fixture, so that its teardown waits for all of them: a
# test still running when the server stops is killed (SIGQUIT) mid-case.
# Sets WZK_TEST_PROPERTIES, the properties every test of wzk_add_test gets.
# WZK_WINE_ENV and WZK_WINE_DIR come from the toolchain file.
add_test(NAME wine_env_start COMMAND ${WZK_WINE_ENV} start ${WZK_WINE_DIR})
add_test(NAME wine_env_stop COMMAND ${WZK_WINE_ENV} stop ${WZK_WINE_DIR})
set_tests_properties(wine_env_start PROPERTIES FIXTURES_SETUP wine_env TIMEOUT 120)
set_tests_properties(wine_env_stop PROPERTIES FIXTURES_CLEANUP wine_env TIMEOUT 60)

set(WZK_TEST_PROPERTIES FIXTURES_REQUIRED wine_env)

# wzk_wine_fixture_for_every_test(): at the end of the calling directory,
# every test it added with add_test (a script, a tool, the program itself
# under Wine) requires the fixture too. The cases of gtest_discover_tests are
# listed only when CTest runs, and get it from WZK_TEST_PROPERTIES;
# CTest.NamesAreUnique checks that no test of the build is left without it.
function(wzk_wine_fixture_for_every_test)
  cmake_language(DEFER CALL _wzk_wine_fixture_here)
endfunction()
function(_wzk_wine_fixture_here)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests wine_env_start wine_env_stop)
  foreach(test IN LISTS tests)
    get_test_property(${test} FIXTURES_REQUIRED required)
    if(NOT required)
      set(required "")
    endif()
    if(NOT "wine_env" IN_LIST required)
      list(APPEND required wine_env)
      set_tests_properties(${test} PROPERTIES FIXTURES_REQUIRED "${required}")
    endif()
  endforeach()
endfunction()
