# Device lock and sign-out marker on tmpfs: uncontended acquire+release and one marker read.
add_executable(shared_signin_bench ${CMAKE_CURRENT_LIST_DIR}/shared_signin_bench.cpp)
target_link_libraries(shared_signin_bench PRIVATE shared_signin benchmark::benchmark)
