# URL Pattern fuzzer: compiles a pattern from the input and matches a URL against it.
if(TARGET desk_urlpattern)
    add_fuzzer(urlpattern_fuzz ${CMAKE_CURRENT_LIST_DIR}/urlpattern_fuzz.cpp)
    target_link_libraries(urlpattern_fuzz PRIVATE desk_urlpattern)
    # Coverage and sanitizers inside the module under test, not only in the driver.
    foreach(target desk_urlpattern desk_urlpattern_syntax)
        target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
    endforeach()
endif()
