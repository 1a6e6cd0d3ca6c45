# The command channel's request reader against nlohmann's parser: every input must give the same
# value, or be refused by both.
if(TARGET desk_json)
    add_fuzzer(json_reader_fuzz CORPUS json_reader
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/json_reader_fuzz.cpp)
    target_link_libraries(json_reader_fuzz PRIVATE desk_json)
    fuzz_instrument(desk_json)
endif()
