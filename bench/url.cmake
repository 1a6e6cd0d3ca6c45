# URL parser throughput: parse + serialise over the conformance inputs and portal-style addresses.
add_executable(url_bench "${CMAKE_CURRENT_LIST_DIR}/url_bench.cpp")
target_link_libraries(url_bench PRIVATE desk_url benchmark::benchmark nlohmann_json::nlohmann_json)
target_compile_definitions(url_bench PRIVATE
    URL_BENCH_DEFAULT_DATA="${WPT_DATA_DIR}/urltestdata.json")
