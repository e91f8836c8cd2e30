# Two programs whose cases were registered without a prefix of their own: the
# second's Notice hides the first's.
add_test(carried.Image.Known "true")
add_test(carried.Image.Notice "true")
set_tests_properties(carried.Image.Notice PROPERTIES FIXTURES_REQUIRED wine_env)
add_test(carried.Image.Notice "true")
