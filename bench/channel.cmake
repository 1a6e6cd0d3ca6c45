# The minimal GTK + WebKitGTK program: the yardstick for the start-up, memory and command
# channel benchmarks.
add_executable(minimal_webview "${CMAKE_CURRENT_LIST_DIR}/minimal_webview.c")
target_link_libraries(minimal_webview PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
set_target_properties(minimal_webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
# Its web-process extension for the bare user-message round trip, in a folder of its own.
pkg_check_modules(WEBKIT_WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(minimal_extension MODULE "${CMAKE_CURRENT_LIST_DIR}/minimal_extension.c")
target_link_libraries(minimal_extension PRIVATE PkgConfig::WEBKIT_WEB_EXTENSION)
set_target_properties(minimal_extension PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/minimal-extension")
target_compile_definitions(minimal_webview PRIVATE
    MINIMAL_EXTENSION_DIR="${CMAKE_BINARY_DIR}/bench/minimal-extension")
add_dependencies(minimal_webview minimal_extension)
