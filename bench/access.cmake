# The access check on the application's real command tables.
if(TARGET talvo_manifest AND TARGET desk_app)
    add_executable(access_bench ${CMAKE_CURRENT_LIST_DIR}/access_bench.cpp)
    target_link_libraries(access_bench PRIVATE talvo_manifest desk_access benchmark::benchmark)
    target_compile_definitions(access_bench PRIVATE
        "TALVO_PORTAL_HOST=\"${TALVO_PORTAL_HOST}\"")
endif()
