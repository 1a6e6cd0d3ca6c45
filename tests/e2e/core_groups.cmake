add_e2e_test(core_groups_e2e_test ${CMAKE_CURRENT_LIST_DIR}/core_groups_test.cpp)
