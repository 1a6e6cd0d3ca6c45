# The URL parser: arbitrary bytes, with and without a base, plus state-override runs; every parse
# must re-parse from its href to the same href.
add_fuzzer(url_fuzz CORPUS url SOURCES "${CMAKE_CURRENT_LIST_DIR}/url_fuzz.cpp")
target_link_libraries(url_fuzz PRIVATE desk_url)
fuzz_instrument(desk_url)
