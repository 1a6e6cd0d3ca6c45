# Start-up, the set-up hook and the platform layers they use.
add_library(talvo_startup STATIC
    ${CMAKE_CURRENT_LIST_DIR}/startup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/setup.cpp
    ${CMAKE_CURRENT_LIST_DIR}/boot_language.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/ui_language.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/reg_query.cpp)
target_link_libraries(talvo_startup PUBLIC talvo_build_config desk_core talvo_commands_core
                                    PRIVATE desk_posix PkgConfig::GTK PkgConfig::ICU)
set_property(GLOBAL APPEND PROPERTY TALVO_SHELL_LIBS talvo_startup)

if(TALVO_TESTS)
    add_executable(talvo_startup_test ${CMAKE_CURRENT_LIST_DIR}/tests/startup_test.cpp)
    target_link_libraries(talvo_startup_test PRIVATE talvo_startup GTest::gtest_main)
    gtest_discover_tests(talvo_startup_test)
endif()
