# The shared sign-in through the real binary: command-line modes, start-up decision, page
# commands and the signed-out-elsewhere watch. The tests seed and read the keyring, the lock and
# the marker with the shared sign-in library, as another program of the family would.
foreach(group cli startup commands watch)
    add_e2e_test(signin_${group}_e2e_test ${CMAKE_CURRENT_LIST_DIR}/signin_${group}_test.cpp)
    target_link_libraries(signin_${group}_e2e_test PRIVATE shared_signin)
endforeach()
