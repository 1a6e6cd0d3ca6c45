# Handing an installer down from the page: the shell's update commands against the bare
# WebKitGTK script-message channel, both fed the same 1 MiB base64 pieces inside the test bed.
add_executable(minimal_transfer "${CMAKE_CURRENT_LIST_DIR}/minimal_transfer.c")
target_link_libraries(minimal_transfer PRIVATE PkgConfig::GTK PkgConfig::WEBKIT)
set_target_properties(minimal_transfer PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")

find_package(Python3 COMPONENTS Interpreter)
if(TARGET talvo-skyfold AND Python3_Interpreter_FOUND)
    # `cmake --build <dir> --target update_transfer_bench` builds both programs and runs it.
    add_custom_target(update_transfer_bench
        COMMAND "${CMAKE_SOURCE_DIR}/tests/bed/bed" "${Python3_EXECUTABLE}"
                "${CMAKE_CURRENT_LIST_DIR}/update_transfer_bench.py"
                --shell "$<TARGET_FILE:talvo-skyfold>" --minimal "$<TARGET_FILE:minimal_transfer>"
        DEPENDS talvo-skyfold minimal_transfer
        USES_TERMINAL VERBATIM)
endif()
