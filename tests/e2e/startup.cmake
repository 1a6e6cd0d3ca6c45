add_e2e_test(startup_e2e_test ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp)
