# Run as a script (cmake -P) after the 32-bit shipping exe's second link:
# fails when a function the exe keeps lost its unwind entry, as it would if
# the second link kept a function the first did not reach. An exception
# unwinding through such a function would end the program.
#   -D MAP=<the second link's map>
#
# Only inline and template functions (each in a section that the linker
# keeps once, .text$<function>) have an unwind entry of their own,
# .eh_frame$<function>; every other function's entry lies in its object's
# one .eh_frame section, which is always kept whole. So: every kept
# .text$<function> that has an .eh_frame$<function> somewhere in the input
# (kept or discarded) must have one kept.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/link-map.cmake)
read_link_map("${MAP}" functions entries described)
set(lost "")
foreach(function IN LISTS functions)
    if(function IN_LIST described AND NOT function IN_LIST entries)
        list(APPEND lost "${function}")
    endif()
endforeach()
if(lost)
    list(JOIN lost "\n  " lost)
    message(FATAL_ERROR "kept functions whose unwind entry the link dropped (${MAP}):\n  ${lost}")
endif()
