# Sourced: which Windows build this machine can run under Wine.
#   wine_arch_pick     sets WINE_BUILD to x86 or x64, and WINE_BUILD_WHY to
#                      a few plain words that say why
# Some machines boot with the kernel's 32-bit emulation off: there the
# 32-bit Wine loader cannot start ("Exec format error"), and only 64-bit Wine
# runs. ACTUALIZADOR_BUILD=x64 picks the 64-bit build on any machine (to try
# that path where 32-bit programs do run).

runs_32bit_programs() {
    /lib/ld-linux.so.2 --version >/dev/null 2>&1
}

wine_arch_pick() {
    if [ "${ACTUALIZADOR_BUILD:-}" = x64 ]; then
        WINE_BUILD=x64
        WINE_BUILD_WHY="ACTUALIZADOR_BUILD=x64 asks for the 64-bit build"
    elif runs_32bit_programs; then
        WINE_BUILD=x86
        WINE_BUILD_WHY="this machine runs 32-bit programs"
    else
        WINE_BUILD=x64
        WINE_BUILD_WHY="this machine runs no 32-bit programs"
    fi
    export WINE_BUILD WINE_BUILD_WHY
}

# The CMake presets (the Wine tests', the shipping exe's), the exe and the bits of a build.
wine_build_preset() { [ "$1" = x64 ] && echo win64 || echo win32; }
wine_build_shipping_preset() { [ "$1" = x64 ] && echo shipping-x64 || echo shipping; }
wine_build_exe() { [ "$1" = x64 ] && echo actualizador-x64.exe || echo actualizador.exe; }
wine_build_bits() { [ "$1" = x64 ] && echo 64 || echo 32; }
