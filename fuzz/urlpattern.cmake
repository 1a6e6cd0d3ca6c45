# URL Pattern fuzzer: compiles a pattern from the input and matches a URL against it.
if(TARGET desk_urlpattern)
    add_fuzzer(urlpattern_fuzz CORPUS urlpattern
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/urlpattern_fuzz.cpp)
    target_link_libraries(urlpattern_fuzz PRIVATE desk_urlpattern)
    fuzz_instrument(desk_urlpattern desk_urlpattern_syntax)
endif()
