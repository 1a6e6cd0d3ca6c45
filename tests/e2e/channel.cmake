# The command channel through the real binary: invoke key, access check by window label and
# page origin, and the dispatcher's own-page commands.
add_e2e_test(channel_e2e_test ${CMAKE_CURRENT_LIST_DIR}/channel_test.cpp)
