# Run as a script (cmake -P): writes the linker script of the 32-bit
# shipping exe's second link.
#
# GCC gives each function's unwind entry a section of its own
# (.eh_frame$<function>), and the linker's own script keeps every one of
# them, and through them every function they describe: the collection of
# unused sections then removes nothing that has an unwind entry (about 18
# KiB of the 32-bit exe). So the exe is linked twice: a first link, whose
# script keeps no function's entry, tells which functions the program
# reaches (its map); the second keeps exactly those functions' entries.
#   -D DEFAULT_SCRIPT=<the linker's own script>  -D MAP=<first link's map>
#   -D OUT=<script to write>     (no MAP: writes the first link's script)
file(READ "${DEFAULT_SCRIPT}" script)
string(FIND "${script}" "KEEP(*(.eh_frame*))" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the linker's script has no KEEP(*(.eh_frame*)): ${DEFAULT_SCRIPT}")
endif()
set(keep "KEEP(*(.eh_frame))")
if(DEFINED MAP)
    # The functions the first link kept: its map lists them below the
    # heading of its memory map (what it discarded comes above).
    file(STRINGS "${MAP}" lines REGEX "^(Linker script and memory map| \\.text\\$[^ ]+)")
    set(kept OFF)
    set(functions "")
    foreach(line IN LISTS lines)
        if(line STREQUAL "Linker script and memory map")
            set(kept ON)
        elseif(kept)
            string(REGEX MATCH "^ \\.text\\$([^ ]+)" _ "${line}")
            list(APPEND functions "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    if(NOT kept OR NOT functions)
        message(FATAL_ERROR "no kept functions found in the map ${MAP}")
    endif()
    list(REMOVE_DUPLICATES functions)
    list(SORT functions)
    foreach(function IN LISTS functions)
        string(APPEND keep "\n    KEEP(*(.eh_frame$${function}))")
    endforeach()
endif()
string(REPLACE "KEEP(*(.eh_frame*))" "${keep}" script "${script}")
file(WRITE "${OUT}.new" "${script}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
