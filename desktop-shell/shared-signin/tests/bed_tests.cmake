# Tests with real parts; each program re-executes itself inside the test bed. Included at the end
# of the configure step (see CMakeLists.txt beside this file), so paths are spelled out in full.
if(NOT TARGET bed_support)
    return()
endif()

set(signin_tests_dir "${CMAKE_CURRENT_LIST_DIR}")
set(signin_tests_bin "${CMAKE_BINARY_DIR}/desktop-shell/shared-signin/tests")

add_executable(shared_signin_lock_worker "${signin_tests_dir}/lock_worker.cpp")
target_link_libraries(shared_signin_lock_worker PRIVATE shared_signin)

add_executable(shared_signin_store_probe "${signin_tests_dir}/store_probe.cpp")
target_link_libraries(shared_signin_store_probe PRIVATE shared_signin)

add_executable(shared_signin_lock_test
    "${signin_tests_dir}/lock_process_test.cpp" "${signin_tests_dir}/bed_test_main.cpp")
target_link_libraries(shared_signin_lock_test PRIVATE
    shared_signin bed_support test_scratch GTest::gtest)
target_compile_definitions(shared_signin_lock_test PRIVATE
    SHARED_SIGNIN_LOCK_WORKER="$<TARGET_FILE:shared_signin_lock_worker>"
    SHARED_SIGNIN_BED_PARTS=::bed::Parts::none)
add_dependencies(shared_signin_lock_test shared_signin_lock_worker)

add_executable(shared_signin_store_test
    "${signin_tests_dir}/store_test.cpp" "${signin_tests_dir}/bed_test_main.cpp")
target_link_libraries(shared_signin_store_test PRIVATE
    shared_signin bed_support test_scratch GTest::gtest PkgConfig::SECRET)
target_compile_definitions(shared_signin_store_test PRIVATE
    SHARED_SIGNIN_STORE_PROBE="$<TARGET_FILE:shared_signin_store_probe>"
    SHARED_SIGNIN_BED_PARTS=::bed::Parts::keyring)
add_dependencies(shared_signin_store_test shared_signin_store_probe)

add_executable(shared_signin_net_test
    "${signin_tests_dir}/net_test.cpp" "${signin_tests_dir}/bed_test_main.cpp")
target_link_libraries(shared_signin_net_test PRIVATE
    shared_signin bed_support test_scratch GTest::gtest)
target_compile_definitions(shared_signin_net_test PRIVATE
    "SHARED_SIGNIN_BED_PARTS=::bed::Parts::keyring|::bed::Parts::portal")

foreach(target shared_signin_lock_worker shared_signin_store_probe shared_signin_lock_test
               shared_signin_store_test shared_signin_net_test)
    target_include_directories(${target} PRIVATE "${signin_tests_dir}")
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${signin_tests_bin}")
endforeach()

# Under the sanitizers, full allocation stacks let the bed's suppression list recognise the
# small leak inside libsecret's search, which the store test uses to count items.
# (Only there: full stacks slow every allocation, too much for the TLS time-outs of the others.)
foreach(test shared_signin_lock_test shared_signin_store_test shared_signin_net_test)
    set(signin_bed_environment)
    if(TALVO_SANITIZE AND test STREQUAL "shared_signin_store_test")
        set(signin_bed_environment ENVIRONMENT "ASAN_OPTIONS=fast_unwind_on_malloc=0")
    endif()
    # Listing runs outside the bed; every discovered case then starts its own bed.
    gtest_discover_tests(${test} TEST_PREFIX "${test}." DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT 180 LABELS bed ${signin_bed_environment})
endforeach()
