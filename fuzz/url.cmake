# The URL parser: arbitrary bytes, with and without a base, plus state-override runs; every parse
# must re-parse from its href to the same href.
add_fuzzer(url_fuzz "${CMAKE_CURRENT_LIST_DIR}/url_fuzz.cpp")
target_link_libraries(url_fuzz PRIVATE desk_url)
# The parser itself needs the coverage instrumentation, or the fuzzer only sees its own file.
target_compile_options(desk_url PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
