# A Wine fixture, and a test added beside it that does not hold it: it could
# still be running when the teardown stops the Wine server.
add_test(wine_env_start "true")
set_tests_properties(wine_env_start PROPERTIES FIXTURES_SETUP wine_env)
add_test(wine_env_stop "true")
set_tests_properties(wine_env_stop PROPERTIES FIXTURES_CLEANUP wine_env)
add_test(carried.Image.Known "true")
set_tests_properties(carried.Image.Known PROPERTIES FIXTURES_REQUIRED "wine_env;other")
add_test(carried.Image.Late "true")
