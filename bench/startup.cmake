# Start-up time and memory against the minimal web view program, side by side in the test bed:
#   cmake --build build --target run_startup_bench
add_custom_target(run_startup_bench
    COMMAND "${CMAKE_SOURCE_DIR}/tests/bed/bed" python3 "${CMAKE_SOURCE_DIR}/bench/startup_bench.py"
            --shell "$<TARGET_FILE:talvo-skyfold>" --minimal "$<TARGET_FILE:minimal_webview>"
            --runs 7
    DEPENDS talvo-skyfold minimal_webview
    USES_TERMINAL
    VERBATIM)
