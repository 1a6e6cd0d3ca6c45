# The shell's readers of outside input: base64 pieces and file names from pages, "reg" output,
# values written into page scripts, the start address and query values of the hand-off address,
# and the "signed-out-at" marker. Each target checks its parser against a small reference.

fuzz_instrument(talvo_commands_core talvo_page_scripts shared_signin)

if(TARGET talvo_commands_core)
    add_fuzzer(base64_chunk_fuzz CORPUS base64_chunk
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/base64_chunk_fuzz.cpp)
    target_link_libraries(base64_chunk_fuzz PRIVATE talvo_commands_core)

    add_fuzzer(installer_name_fuzz CORPUS installer_name
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/installer_name_fuzz.cpp)
    target_link_libraries(installer_name_fuzz PRIVATE talvo_commands_core)
endif()

# The reader lives in talvo_startup, which pulls in the whole shell (GTK, WebKit); its one source
# (and the "reg" runner it calls) is compiled straight into the target instead; the runner starts
# "reg" through the shell's child-process module.
if(TARGET talvo_build_config)
    pkg_check_modules(TALVO_FUZZ_GLIB REQUIRED IMPORTED_TARGET glib-2.0)
    add_fuzzer(installer_language_fuzz CORPUS installer_language
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/installer_language_fuzz.cpp
                       "${CMAKE_SOURCE_DIR}/src/main/boot_language.cpp"
                       "${CMAKE_SOURCE_DIR}/src/main/platform/reg_query.cpp")
    target_link_libraries(installer_language_fuzz
        PRIVATE talvo_build_config desk_core talvo_commands_core PkgConfig::ICU
                PkgConfig::TALVO_FUZZ_GLIB)
endif()

if(TARGET talvo_page_scripts)
    add_fuzzer(script_value_fuzz CORPUS script_value
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/script_value_fuzz.cpp)
    target_link_libraries(script_value_fuzz PRIVATE talvo_page_scripts desk_text)
endif()

if(TARGET shared_signin)
    add_fuzzer(handoff_url_fuzz CORPUS handoff_url
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/handoff_url_fuzz.cpp)
    target_link_libraries(handoff_url_fuzz PRIVATE shared_signin)

    add_fuzzer(signed_out_at_fuzz CORPUS signed_out_at
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/signed_out_at_fuzz.cpp)
    target_link_libraries(signed_out_at_fuzz PRIVATE shared_signin)
endif()
