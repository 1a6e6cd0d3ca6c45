# The command channel through the real binary: invoke key, access check by window label and
# page origin, and the dispatcher's own-page commands.
add_e2e_test(channel_e2e_test ${CMAKE_CURRENT_LIST_DIR}/channel_test.cpp)

# Calls judged by the calling document, events by the listening one, and the program's own
# web-process extension found in the build tree and in the installed layout.
add_e2e_test(channel_document_e2e_test ${CMAKE_CURRENT_LIST_DIR}/channel_document_test.cpp)
target_link_libraries(channel_document_e2e_test PRIVATE shared_signin)
target_include_directories(channel_document_e2e_test PRIVATE "${CMAKE_SOURCE_DIR}/src")
file(RELATIVE_PATH _channel_webext_relative "/${DESK_PROGRAM_INSTALL_DIR}" "/${DESK_WEBEXT_INSTALL_DIR}")
target_compile_definitions(channel_document_e2e_test PRIVATE
    DESK_WEBEXT_RELATIVE_DIR="${_channel_webext_relative}"
    DESK_WEBEXT_BUILD_MODULE="$<TARGET_FILE:desk_webext>")
