# The window, speech and self-update commands through the real binary, driven from pages on the
# bed's portal. The test names carry a "commands_<group>." prefix so that the groups can be
# picked out with `ctest -R commands_`.
function(add_commands_e2e_test group)
    set(source "${CMAKE_CURRENT_LIST_DIR}/commands_${group}_test.cpp")
    set(target commands_${group}_e2e_test)
    add_executable(${target} "${source}")
    target_link_libraries(${target} PRIVATE e2e_support)
    if(TARGET talvo-skyfold)
        add_dependencies(${target} talvo-skyfold)
    endif()
    gtest_discover_tests(${target} TEST_PREFIX "commands_${group}." DISCOVERY_TIMEOUT 30
                         PROPERTIES TIMEOUT 120 LABELS e2e)
endfunction()

add_commands_e2e_test(window)
add_commands_e2e_test(speech)
add_commands_e2e_test(update)
