# decode_base64_chunk throughput.
if(TARGET talvo_commands_core)
    add_executable(base64_bench ${CMAKE_CURRENT_LIST_DIR}/base64_bench.cpp)
    target_link_libraries(base64_bench PRIVATE talvo_commands_core benchmark::benchmark)
endif()
