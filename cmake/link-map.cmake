# Included by the scripts that read a link's map (GNU ld -Map).
#
# read_link_map(MAP FUNCTIONS ENTRIES GIVEN): the functions the link kept
# from sections of their own (.text$<function>), the unwind entries of
# functions it kept (.eh_frame$<function>), and every such entry it was
# given, kept or discarded. The map lists what it discarded above the
# heading of its memory map, and what it kept below.
function(read_link_map map functions_var entries_var given_var)
    file(STRINGS "${map}" lines REGEX "^(Linker script and memory map| \\.(text|eh_frame)\\$[^ ]+)")
    set(kept OFF)
    set(functions "")
    set(entries "")
    set(given "")
    foreach(line IN LISTS lines)
        if(line STREQUAL "Linker script and memory map")
            set(kept ON)
        elseif(line MATCHES "^ \\.text\\$([^ ]+)")
            if(kept)
                list(APPEND functions "${CMAKE_MATCH_1}")
            endif()
        elseif(line MATCHES "^ \\.eh_frame\\$([^ ]+)")
            list(APPEND given "${CMAKE_MATCH_1}")
            if(kept)
                list(APPEND entries "${CMAKE_MATCH_1}")
            endif()
        endif()
    endforeach()
    if(NOT kept OR NOT functions)
        message(FATAL_ERROR "no kept functions found in the map ${map}")
    endif()
    list(REMOVE_DUPLICATES functions)
    list(SORT functions)
    set(${functions_var} "${functions}" PARENT_SCOPE)
    set(${entries_var} "${entries}" PARENT_SCOPE)
    set(${given_var} "${given}" PARENT_SCOPE)
endfunction()
