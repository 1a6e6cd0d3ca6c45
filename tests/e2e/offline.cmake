add_e2e_test(offline_e2e_test ${CMAKE_CURRENT_LIST_DIR}/offline_test.cpp)
