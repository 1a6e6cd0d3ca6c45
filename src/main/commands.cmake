# The shell's page commands: the dispatcher and the commands it reaches.
#
# talvo_commands_core holds what needs no framework at run time (child processes, speech,
# self-update, base64, installer names); it uses GLib's main loop only to reap children and to
# hand finished work back to the main thread. talvo_panel_host holds the same-host rules on the
# URL parser; talvo_commands the dispatcher and the commands that act on framework windows.
pkg_check_modules(TALVO_GLIB REQUIRED IMPORTED_TARGET glib-2.0)

add_library(talvo_commands_core STATIC
    ${CMAKE_CURRENT_LIST_DIR}/update/base64_chunk.cpp
    ${CMAKE_CURRENT_LIST_DIR}/process/child_process.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/installer_name.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/piece_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/self_update.cpp
    ${CMAKE_CURRENT_LIST_DIR}/platform/cmd_start.cpp
    ${CMAKE_CURRENT_LIST_DIR}/speech/speech.cpp
)
target_link_libraries(talvo_commands_core PUBLIC desk_core desk_posix talvo_build_config Threads::Threads
                      PRIVATE PkgConfig::TALVO_GLIB desk_text)

add_library(talvo_panel_host STATIC ${CMAKE_CURRENT_LIST_DIR}/windows/panel_host.cpp)
target_link_libraries(talvo_panel_host PUBLIC desk_core desk_url talvo_build_config)

add_library(talvo_commands STATIC
    ${CMAKE_CURRENT_LIST_DIR}/dispatcher.cpp
    ${CMAKE_CURRENT_LIST_DIR}/update/installer_exit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/own_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/windows/window_commands.cpp
)
# talvo_page_scripts (page_scripts.cmake) gives the script of further windows.
target_link_libraries(talvo_commands PUBLIC talvo_commands_core talvo_panel_host talvo_page_scripts
                                     PRIVATE PkgConfig::TALVO_GLIB)
if(TARGET desk_app)
    target_link_libraries(talvo_commands PUBLIC desk_app)
endif()
set_property(GLOBAL APPEND PROPERTY TALVO_SHELL_LIBS talvo_commands)

if(TALVO_TESTS)
    # Rules and processes that stand without the framework.
    add_executable(talvo_commands_tests
        ${CMAKE_CURRENT_LIST_DIR}/update/tests/base64_chunk_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/process/tests/child_process_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/tests/dispatcher_names_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/update/tests/installer_name_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/update/tests/self_update_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/speech/tests/speech_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/windows/tests/window_commands_rules_test.cpp
    )
    target_link_libraries(talvo_commands_tests PRIVATE talvo_commands_core PkgConfig::TALVO_GLIB
                                                       test_scratch GTest::gtest_main)
    gtest_discover_tests(talvo_commands_tests DISCOVERY_MODE PRE_TEST)

    # The same-host and own-page rules, on the real URL parser.
    add_executable(talvo_panel_host_tests ${CMAKE_CURRENT_LIST_DIR}/windows/tests/own_page_test.cpp)
    target_link_libraries(talvo_panel_host_tests PRIVATE talvo_panel_host GTest::gtest_main)
    gtest_discover_tests(talvo_panel_host_tests DISCOVERY_MODE PRE_TEST)

    # The dispatcher itself, on the framework's invocations that answer no page.
    if(TARGET desk_app)
        add_executable(talvo_dispatcher_tests ${CMAKE_CURRENT_LIST_DIR}/tests/dispatcher_invoke_test.cpp)
        target_link_libraries(talvo_dispatcher_tests PRIVATE talvo_commands desk_app PkgConfig::WEBKIT
                                                             test_scratch GTest::gtest_main)
        gtest_discover_tests(talvo_dispatcher_tests DISCOVERY_MODE PRE_TEST)
    endif()
endif()
