# Cross build for Windows with MinGW-w64.
# MINGW_ARCH picks the processor: i686 (default) for the 32-bit exe that
# ships to users, x86_64 for the 64-bit exe of the same source.
# MINGW_THREADS picks the compiler's thread model:
#   win32 (default): the shipping exe; it uses no threads and needs no winpthread;
#   posix: the tests that run under Wine; its libstdc++ has std::mutex and
#          std::thread, which GoogleTest needs.
if(NOT MINGW_ARCH)
    set(MINGW_ARCH i686)
endif()
if(NOT MINGW_THREADS)
    set(MINGW_THREADS win32)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MINGW_ARCH MINGW_THREADS)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_ARCH})
set(CMAKE_C_COMPILER ${MINGW_ARCH}-w64-mingw32-gcc-${MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${MINGW_ARCH}-w64-mingw32-g++-${MINGW_THREADS})
set(CMAKE_RC_COMPILER ${MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_ARCH}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# "wine" is whatever loader the test session put first on PATH: the 32-bit
# one, or a wrapper that runs 64-bit Wine (scripts/wine-session.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
