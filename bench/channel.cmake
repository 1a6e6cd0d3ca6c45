# The minimal GTK + WebKitGTK program: the yardstick for the start-up, memory and command
# channel benchmarks.
add_executable(minimal_webview "${CMAKE_CURRENT_LIST_DIR}/minimal_webview.c")
target_link_libraries(minimal_webview PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
set_target_properties(minimal_webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
