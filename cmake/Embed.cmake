# embed_files(<target> NAMESPACE <ns> HEADER <name.hpp> FILES <file>...)
# Generates a header and a source that hold each file's bytes as a constant named after the
# file (non-alphanumerics become '_'), so shipped texts live in real files, not C++ literals.
function(embed_files target)
    cmake_parse_arguments(EMB "" "NAMESPACE;HEADER" "FILES" ${ARGN})
    set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
    set(header "${out_dir}/${EMB_HEADER}")
    get_filename_component(stem "${EMB_HEADER}" NAME_WE)
    set(source "${out_dir}/${stem}.cpp")
    set(inputs)
    foreach(f ${EMB_FILES})
        get_filename_component(abs "${f}" ABSOLUTE)
        list(APPEND inputs "${abs}")
    endforeach()
    add_custom_command(
        OUTPUT "${header}" "${source}"
        COMMAND ${CMAKE_COMMAND} -DHEADER=${header} -DSOURCE=${source} -DNS=${EMB_NAMESPACE}
                "-DINPUTS=${inputs}" -P "${CMAKE_SOURCE_DIR}/cmake/EmbedGen.cmake"
        DEPENDS ${inputs} "${CMAKE_SOURCE_DIR}/cmake/EmbedGen.cmake"
        VERBATIM
        COMMENT "Embedding ${EMB_HEADER}")
    add_library(${target} STATIC "${source}" "${header}")
    target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
