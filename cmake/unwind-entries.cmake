# Run as a script (cmake -P): writes the linker script of the 32-bit
# shipping exe's second link.
#
# GCC gives the unwind entry of each inline or template function (which
# the linker keeps once, from a section of its own) a section of its own,
# .eh_frame$<function>; every other function's entry lies in its object's
# one .eh_frame, which every link keeps whole. The linker's own script keeps
# every .eh_frame$ section, and through each the function it describes: the
# collection of unused sections then removes none of those functions (11 KiB
# of the 32-bit exe). So the exe is linked twice: a first link, whose script
# keeps no .eh_frame$ section, tells which functions the program reaches
# (its map); the second keeps exactly those functions' entries, and
# cmake/check-unwind-entries.cmake fails the build if a function it kept
# lost its entry.
#   -D DEFAULT_SCRIPT=<the linker's own script>  -D MAP=<first link's map>
#   -D OUT=<script to write>     (no MAP: writes the first link's script)
file(READ "${DEFAULT_SCRIPT}" script)
string(FIND "${script}" "KEEP(*(.eh_frame*))" at)
if(at EQUAL -1)
    message(FATAL_ERROR "the linker's script has no KEEP(*(.eh_frame*)): ${DEFAULT_SCRIPT}")
endif()
set(keep "KEEP(*(.eh_frame))")
if(DEFINED MAP)
    # The functions the first link kept.
    include(${CMAKE_CURRENT_LIST_DIR}/link-map.cmake)
    read_link_map("${MAP}" functions entries given)
    foreach(function IN LISTS functions)
        string(APPEND keep "\n    KEEP(*(.eh_frame$${function}))")
    endforeach()
endif()
string(REPLACE "KEEP(*(.eh_frame*))" "${keep}" script "${script}")
file(WRITE "${OUT}.new" "${script}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
