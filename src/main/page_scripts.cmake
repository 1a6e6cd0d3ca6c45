# Page scripts (boot variables, desktop bridge, launcher guard) and the offline page.

# Plain C++ with ICU: the script-value writer and the injected script texts.
add_library(talvo_page_scripts STATIC ${CMAKE_CURRENT_LIST_DIR}/page_scripts/page_scripts.cpp)
target_link_libraries(talvo_page_scripts
    PUBLIC desk_core desk_text talvo_build_config
    PRIVATE PkgConfig::ICU talvo_page_scripts_embedded)

# The offline page: rendering is plain C++; the web-view hook-up and the load-error mapping link
# WebKitGTK (but need no display until a web view is made).
add_library(talvo_offline_page STATIC ${CMAKE_CURRENT_LIST_DIR}/offline/offline_page.cpp ${CMAKE_CURRENT_LIST_DIR}/platform/webview_errors.cpp)
target_link_libraries(talvo_offline_page
    PUBLIC talvo_page_scripts desk_core talvo_build_config PkgConfig::WEBKIT PkgConfig::GTK
    PRIVATE talvo_page_scripts_embedded)

set_property(GLOBAL APPEND PROPERTY TALVO_SHELL_LIBS talvo_page_scripts talvo_offline_page)

if(TALVO_TESTS)
    add_executable(talvo_page_scripts_unit_tests
        ${CMAKE_CURRENT_LIST_DIR}/page_scripts/tests/write_value_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/offline/tests/offline_page_render_test.cpp
        ${CMAKE_CURRENT_LIST_DIR}/platform/tests/webview_errors_test.cpp)
    target_link_libraries(talvo_page_scripts_unit_tests
        PRIVATE talvo_page_scripts talvo_offline_page PkgConfig::ICU GTest::gtest_main)
    gtest_discover_tests(talvo_page_scripts_unit_tests)
endif()
