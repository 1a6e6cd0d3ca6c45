# Command round trip through the shell against the bare script-message round trip of the
# minimal program, inside a test bed: `cmake --build <build> --target roundtrip_bench`.
# Not part of the default build: it starts both programs and takes some seconds.
if(TARGET talvo-skyfold AND TARGET minimal_webview)
    find_package(Python3 COMPONENTS Interpreter)
    if(Python3_Interpreter_FOUND)
        add_custom_target(roundtrip_bench
            COMMAND "${CMAKE_SOURCE_DIR}/tests/bed/bed" "${Python3_EXECUTABLE}"
                    "${CMAKE_CURRENT_LIST_DIR}/roundtrip_bench.py"
                    --shell "$<TARGET_FILE:talvo-skyfold>"
                    --minimal "$<TARGET_FILE:minimal_webview>"
            DEPENDS talvo-skyfold minimal_webview
            WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
            USES_TERMINAL
            VERBATIM)
    endif()
endif()
