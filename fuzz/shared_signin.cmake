# The stored record text is outside input: whatever another program (or a user) left in the
# credential store reaches the strict reader.
add_fuzzer(record_reader_fuzz CORPUS record SOURCES ${CMAKE_CURRENT_LIST_DIR}/record_reader_fuzz.cpp)
target_link_libraries(record_reader_fuzz PRIVATE shared_signin)
