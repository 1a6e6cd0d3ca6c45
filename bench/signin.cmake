# The start-up sign-in decision with no stored record, against the bed's real (empty) keyring:
# the budget is under 5 ms added to start-up. The program runs itself inside the test bed.
if(TARGET bed_support)
    add_executable(signin_startup_bench ${CMAKE_CURRENT_LIST_DIR}/signin_startup_bench.cpp)
    target_link_libraries(signin_startup_bench PRIVATE talvo_signin bed_support
                                                       benchmark::benchmark)
endif()
