# The Windows builds, 32-bit (i686) or 64-bit (x86_64) by MINGW_ARCH, with
# two thread models of MinGW-w64 (cmake/toolchain-mingw32.cmake):
#  - the shipping exe, win32 threads (no winpthread: a smaller exe), SHIPPING_ONLY;
#  - the tests that run under Wine, posix threads, whose libstdc++ builds
#    GoogleTest. That build makes the shipping exe first, as a sub-build with
#    the win32 model, and tests that very exe.
enable_language(C RC)

# The two exes carry different names, so that nobody mistakes one for the other.
if(MINGW_ARCH STREQUAL "x86_64")
    set(UPDATER_NAME actualizador-x64)
else()
    set(UPDATER_NAME actualizador)
endif()

# The updater runs on one thread: its function-local statics need no guard.
# Paths the compiler would write into the code (__FILE__) are written from
# the source folder, so that where the source lies changes no byte.
set(SIZE_FLAGS -Os -fno-rtti -fno-ipa-sra -fno-ipa-cp-clone -ffunction-sections -fdata-sections -fno-threadsafe-statics
               -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.)
# 32-bit: arguments pushed rather than stored, and the stack kept at the
# 4-byte alignment that is all Windows promises a 32-bit program (no code of
# ours uses SSE). Pushed arguments rule out the compiler's stack probes, so no
# function of ours may take a page of stack or more: the guard page below the
# stack is then always the next one touched, and the build fails otherwise.
if(MINGW_ARCH STREQUAL "i686")
    list(APPEND SIZE_FLAGS -mno-accumulate-outgoing-args -mpreferred-stack-boundary=2
                           -mno-stack-arg-probe -Wstack-usage=3072 -Wvla)
endif()
target_compile_options(form1 PRIVATE ${SIZE_FLAGS})

add_library(win32_platform STATIC
    src/platform/win32/utf16.cpp
    src/platform/win32/window_win32.cpp
    src/platform/win32/controls_win32.cpp
    src/platform/win32/shell_win32.cpp
    src/platform/win32/system_win32.cpp
    src/platform/win32/dialogs_win32.cpp
    src/platform/win32/files_win32.cpp
    src/platform/win32/system_library.cpp
    src/platform/win32/signatures_win32.cpp
    src/platform/win32/guard_win32.cpp
    src/platform/win32/elevation_win32.cpp
    src/platform/win32/logon_win32.cpp
    src/platform/win32/presence_win32.cpp
    src/platform/win32/processes_win32.cpp
)
target_compile_options(win32_platform PRIVATE ${SIZE_FLAGS})
target_link_libraries(win32_platform PUBLIC form1 user32 gdi32 advapi32)
target_include_directories(win32_platform PRIVATE resources)

if(SHIPPING_ONLY)
    set_source_files_properties(resources/actualizador.rc PROPERTIES OBJECT_DEPENDS
        "${CMAKE_SOURCE_DIR}/resources/app.ico;${CMAKE_SOURCE_DIR}/resources/tick.ico;${CMAKE_SOURCE_DIR}/resources/cross.ico;${CMAKE_SOURCE_DIR}/resources/actualizador.manifest")
    add_library(updater_objects OBJECT src/platform/win32/main.cpp
                src/platform/win32/small_runtime.cpp resources/actualizador.rc)
    target_include_directories(updater_objects PRIVATE src resources)
    target_compile_options(updater_objects PRIVATE ${SIZE_FLAGS})
    set(UPDATER_LINK -static -Wl,--gc-sections)
    if(MINGW_ARCH STREQUAL "i686")
        # The 32-bit exe is linked twice, so that unwind entries keep only
        # the functions the program reaches (cmake/unwind-entries.cmake).
        set(DEFAULT_SCRIPT ${CMAKE_BINARY_DIR}/default.ld)
        execute_process(COMMAND ${CMAKE_LINKER} --verbose OUTPUT_VARIABLE verbose COMMAND_ERROR_IS_FATAL ANY)
        string(REGEX REPLACE ".*\n=+\n(.*)\n=+\n.*" "\\1" verbose "${verbose}")
        file(WRITE ${DEFAULT_SCRIPT} "${verbose}")
        set(FIRST_SCRIPT ${CMAKE_BINARY_DIR}/reach.ld)
        set(SECOND_SCRIPT ${CMAKE_BINARY_DIR}/unwind.ld)
        set(REACH_MAP ${CMAKE_BINARY_DIR}/reach.map)
        execute_process(COMMAND ${CMAKE_COMMAND} -DDEFAULT_SCRIPT=${DEFAULT_SCRIPT} -DOUT=${FIRST_SCRIPT}
                        -P ${CMAKE_SOURCE_DIR}/cmake/unwind-entries.cmake COMMAND_ERROR_IS_FATAL ANY)
        add_executable(updater_reach WIN32 $<TARGET_OBJECTS:updater_objects>)
        target_link_libraries(updater_reach PRIVATE win32_platform)
        target_link_options(updater_reach PRIVATE ${UPDATER_LINK} -Wl,-T,${FIRST_SCRIPT} -Wl,-Map=${REACH_MAP})
        add_custom_command(OUTPUT ${SECOND_SCRIPT}
            COMMAND ${CMAKE_COMMAND} -DDEFAULT_SCRIPT=${DEFAULT_SCRIPT} -DMAP=${REACH_MAP} -DOUT=${SECOND_SCRIPT}
                    -P ${CMAKE_SOURCE_DIR}/cmake/unwind-entries.cmake
            DEPENDS updater_reach ${CMAKE_SOURCE_DIR}/cmake/unwind-entries.cmake ${CMAKE_SOURCE_DIR}/cmake/link-map.cmake
            COMMENT "Keeping the unwind entries of the functions the updater reaches")
        add_custom_target(updater_unwind DEPENDS ${SECOND_SCRIPT})
        list(APPEND UPDATER_LINK -Wl,-T,${SECOND_SCRIPT})
    endif()
    add_executable(actualizador WIN32 $<TARGET_OBJECTS:updater_objects>)
    target_link_libraries(actualizador PRIVATE win32_platform)
    # No time stamp in the PE header: two builds of one commit, in any two
    # folders, are the same bytes (scripts/check-reproducible.sh).
    target_link_options(actualizador PRIVATE ${UPDATER_LINK} -s -Wl,--no-insert-timestamp)
    if(TARGET updater_unwind)
        add_dependencies(actualizador updater_unwind)
        set_property(TARGET actualizador APPEND PROPERTY LINK_DEPENDS ${SECOND_SCRIPT})
        # The build fails if the second link dropped an entry it needed.
        set(FINAL_MAP ${CMAKE_BINARY_DIR}/final.map)
        target_link_options(actualizador PRIVATE -Wl,-Map=${FINAL_MAP})
        add_custom_command(TARGET actualizador POST_BUILD
            COMMAND ${CMAKE_COMMAND} -DMAP=${FINAL_MAP} -P ${CMAKE_SOURCE_DIR}/cmake/check-unwind-entries.cmake
            COMMENT "Checking that every function the exe keeps kept its unwind entry")
    endif()
    set_target_properties(actualizador PROPERTIES OUTPUT_NAME ${UPDATER_NAME})
    return()
endif()

# The Win32 tests build the real program with its own toolchain and run it.
include(ExternalProject)
set(SHIPPING_EXE ${CMAKE_BINARY_DIR}/shipping/${UPDATER_NAME}.exe)
ExternalProject_Add(shipping
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/shipping
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/toolchain-mingw32.cmake
               -DMINGW_ARCH=${MINGW_ARCH}
               -DCMAKE_BUILD_TYPE=MinSizeRel -DSHIPPING_ONLY=ON
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${SHIPPING_EXE})

# ---- tests under Wine ----
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# Small programs the tests start: each writes the command line it got to a
# file named by the environment, and version 1 and 2 tell themselves apart.
foreach(version 1 2)
    add_executable(app_v${version} WIN32 tests/e2e/fixture_app.cpp)
    target_compile_definitions(app_v${version} PRIVATE FIXTURE_VERSION=${version})
    target_include_directories(app_v${version} PRIVATE src)
    target_link_options(app_v${version} PRIVATE -static -municode)
endforeach()

file(GLOB CONTRACT_TESTS CONFIGURE_DEPENDS tests/contract/*_test.cpp)
add_executable(contract_win32 ${CONTRACT_TESTS} tests/contract/harness_win32.cpp
               resources/actualizador.rc)
target_include_directories(contract_win32 PRIVATE tests resources)
target_link_libraries(contract_win32 PRIVATE win32_platform gtest_main)
target_link_options(contract_win32 PRIVATE -static)
# Another process that takes a lock, for the lock contract.
add_executable(lock_holder tests/contract/lock_holder.cpp)
target_include_directories(lock_holder PRIVATE src)
target_link_libraries(lock_holder PRIVATE win32_platform)
target_link_options(lock_holder PRIVATE -static -municode)
add_dependencies(contract_win32 app_v1 lock_holder)
add_test(NAME contract_win32 COMMAND contract_win32 --gtest_output=xml:Z:${CMAKE_BINARY_DIR}/results/contract_win32.xml)
set_tests_properties(contract_win32 PROPERTIES ENVIRONMENT
                     "FIXTURE_APP=$<TARGET_FILE:app_v1>;LOCK_HOLDER=$<TARGET_FILE:lock_holder>")

# The fixture programs signed for the publisher rule, with a test CA made
# afresh (tests/e2e/make_signed_fixtures.sh).
find_program(OPENSSL openssl REQUIRED)
find_program(OSSLSIGNCODE osslsigncode REQUIRED)
set(SIGNED_FIXTURES ${CMAKE_BINARY_DIR}/signed)
add_custom_command(OUTPUT ${SIGNED_FIXTURES}/v2_uno.exe
    COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/make_signed_fixtures.sh ${SIGNED_FIXTURES}
            $<TARGET_FILE:app_v1> $<TARGET_FILE:app_v2>
    DEPENDS app_v1 app_v2 ${CMAKE_SOURCE_DIR}/tests/e2e/make_signed_fixtures.sh
    COMMENT "Signing the fixture programs with a test CA")
add_custom_target(signed_fixtures DEPENDS ${SIGNED_FIXTURES}/v2_uno.exe)

file(GLOB E2E_TESTS CONFIGURE_DEPENDS tests/e2e/*_test.cpp)
add_executable(e2e_driver ${E2E_TESTS} tests/e2e/driver.cpp tests/e2e/rows.cpp
               tests/e2e/tree.cpp tests/e2e/exfat_disk.cpp)
target_include_directories(e2e_driver PRIVATE src tests)
target_link_libraries(e2e_driver PRIVATE gtest_main shell32 user32 gdi32 crypt32)
target_link_options(e2e_driver PRIVATE -static)
add_dependencies(e2e_driver shipping app_v1 app_v2 signed_fixtures)
# (The two halves of the next-logon row run in e2e_logon, a new logon between them.)
add_test(NAME e2e COMMAND e2e_driver --gtest_filter=-LogonRow.* --gtest_output=xml:Z:${CMAKE_BINARY_DIR}/results/e2e.xml)
set_tests_properties(e2e PROPERTIES ENVIRONMENT
    "UPDATER_EXE=${SHIPPING_EXE};APP_V1=$<TARGET_FILE:app_v1>;APP_V2=$<TARGET_FILE:app_v2>;SIGNED_FIXTURES=${SIGNED_FIXTURES}")

# The next logon, with nobody acting: a kill, then a new logon as Wine plays
# it, in a Wine session of the script's own (it ends every process of its prefix).
if(MINGW_ARCH STREQUAL "x86_64")
    set(LOGON_ROW_BUILD x64)
else()
    set(LOGON_ROW_BUILD x86)
endif()
add_test(NAME e2e_logon COMMAND ${CMAKE_SOURCE_DIR}/tests/e2e/logon_row.sh ${LOGON_ROW_BUILD})
# Starts the updater on a window station nobody sees, from a Linux shell
# that keeps its event-log entries (unattended_test.cpp).
add_executable(unseen_starter tests/e2e/unseen_starter.cpp)
target_include_directories(unseen_starter PRIVATE src)
target_link_options(unseen_starter PRIVATE -static -municode)
add_dependencies(e2e_driver unseen_starter)

add_executable(desktop_keeper WIN32 tests/e2e/desktop_keeper.cpp)
target_link_options(desktop_keeper PRIVATE -static)

# ---- benchmarks ----
add_executable(minimal_window WIN32 bench/minimal_window.cpp)
target_link_options(minimal_window PRIVATE -static)
add_executable(bench_driver bench/bench_driver.cpp tests/e2e/driver.cpp)
target_include_directories(bench_driver PRIVATE src tests)
target_link_libraries(bench_driver PRIVATE psapi user32 gdi32 crypt32)
target_link_options(bench_driver PRIVATE -static -municode)

# The shipping exe's small runtime, checked on its own (see the test's comment).
add_executable(small_runtime_win32 tests/win32/small_runtime_test.cpp
               src/platform/win32/small_runtime.cpp)
target_include_directories(small_runtime_win32 PRIVATE src)
target_link_options(small_runtime_win32 PRIVATE -static)
add_test(NAME small_runtime_win32 COMMAND small_runtime_win32)

# Win32-only checks of the platform (the program's error path).
add_executable(platform_win32 tests/win32/window_lifetime_test.cpp tests/win32/files_win32_test.cpp
               tests/win32/system_win32_test.cpp)
target_include_directories(platform_win32 PRIVATE src tests)
target_link_libraries(platform_win32 PRIVATE win32_platform gtest_main)
target_link_options(platform_win32 PRIVATE -static)
add_test(NAME platform_win32 COMMAND platform_win32 --gtest_output=xml:Z:${CMAKE_BINARY_DIR}/results/platform_win32.xml)

# The program's first step, which limits where libraries are looked for, in
# a process of its own (the step holds for the whole process), against a
# library planted in the current folder and beside the test.
add_library(planted SHARED tests/win32/planted.c)
target_link_options(planted PRIVATE -static)
add_executable(dll_search_win32 tests/win32/dll_search_test.cpp)
target_include_directories(dll_search_win32 PRIVATE src tests)
target_link_libraries(dll_search_win32 PRIVATE gtest_main)
target_link_options(dll_search_win32 PRIVATE -static)
add_dependencies(dll_search_win32 planted)
add_test(NAME dll_search_win32 COMMAND dll_search_win32 --gtest_output=xml:Z:${CMAKE_BINARY_DIR}/results/dll_search_win32.xml)
set_tests_properties(dll_search_win32 PROPERTIES ENVIRONMENT "PLANTED_DLL=$<TARGET_FILE:planted>")
