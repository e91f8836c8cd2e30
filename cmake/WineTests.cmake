# Tests of the Windows build run under Wine (the toolchain's emulator). One
# fixture starts an Xvfb display for the windowed tests before the first test
# and stops it, and the Wine server, after the last one.
# Sets WZK_TEST_PROPERTIES, the properties every test of wzk_add_test gets.
# WZK_WINE_ENV and WZK_WINE_DIR come from the toolchain file.
add_test(NAME wine_env_start COMMAND ${WZK_WINE_ENV} start ${WZK_WINE_DIR})
add_test(NAME wine_env_stop COMMAND ${WZK_WINE_ENV} stop ${WZK_WINE_DIR})
set_tests_properties(wine_env_start PROPERTIES FIXTURES_SETUP wine_env TIMEOUT 120)
set_tests_properties(wine_env_stop PROPERTIES FIXTURES_CLEANUP wine_env TIMEOUT 60)

set(WZK_TEST_PROPERTIES FIXTURES_REQUIRED wine_env)
