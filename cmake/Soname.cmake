# The name that the dynamic loader opens a library by (its SONAME), for a library that the
# program opens on first use instead of linking it: pkg_soname(OUT PREFIX REGEX) looks through
# the full paths that pkg_check_modules(PREFIX ...) found for the one whose file name matches
# REGEX.
function(pkg_soname out_var prefix name_regex)
    foreach(path IN LISTS ${prefix}_LINK_LIBRARIES)
        get_filename_component(file "${path}" NAME)
        if(file MATCHES "${name_regex}")
            execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${path}"
                            OUTPUT_VARIABLE dump RESULT_VARIABLE failed ERROR_QUIET)
            if(NOT failed AND dump MATCHES "SONAME +([^\n ]+)")
                set(${out_var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
    message(FATAL_ERROR "no SONAME for ${name_regex} among: ${${prefix}_LINK_LIBRARIES}")
endfunction()
