# URL Pattern matching on the access check's hot path.
if(TARGET desk_urlpattern)
    add_executable(urlpattern_bench ${CMAKE_CURRENT_LIST_DIR}/urlpattern_bench.cpp)
    target_link_libraries(urlpattern_bench PRIVATE desk_urlpattern benchmark::benchmark)
endif()
