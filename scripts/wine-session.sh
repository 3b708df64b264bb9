# Sourced: a private Xvfb and a fresh Wine prefix for one run.
#   wine_session_start [DPI [BUILD]]   starts them and exports DISPLAY, WINEPREFIX, ...;
#                                      BUILD x86 (default): 32-bit Wine, a win32 prefix;
#                                      x64: 64-bit Wine, a win64 prefix
#   wine_session_stop                  stops everything it started
# wine_session_start returns non-zero, having said what failed and what to
# do, when the display or Wine cannot start.
# The session keeps a helper program open, so Wine's desktop does not exit
# between two programs.

source "$(dirname "${BASH_SOURCE[0]}")/wine-arch.sh"

wine_session_fail() {
    echo "error: $1" >&2
    echo "  what to do: $2" >&2
    return 1
}

# A registry value the session needs; says so and fails when Wine refuses it.
wine_session_reg() {
    wine reg add "$@" /f >/dev/null 2>&1 ||
        wine_session_fail "Wine would not set $1 $3 in $WINEPREFIX" \
            "run 'wine reg add $1 /v $3 ...' in that prefix by hand to see why" || return 1
}

wine_session_start() {
    local dpi=${1:-96} build=${2:-x86}
    WINE_SESSION_DIR=$(mktemp -d /tmp/actualizador-wine.XXXXXX)
    export WINEDEBUG=-all WINEPREFIX=$WINE_SESSION_DIR/prefix
    export WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
    # Whether this machine runs 32-bit programs at all: the Win32 checks of
    # which programs Windows runs compare with it.
    if runs_32bit_programs; then export WINE_RUNS_32BIT=1; else export WINE_RUNS_32BIT=0; fi
    if [ "$build" = x64 ]; then
        # Debian's "wine" always picks the 32-bit loader when wine32 is
        # installed: a "wine" of the session's own, first on PATH, runs the
        # 64-bit loader (ctest and the scripts call "wine" by name).
        [ -x /usr/lib/wine/wine64 ] ||
            wine_session_fail "64-bit Wine is missing (/usr/lib/wine/wine64)" "run scripts/install-deps.sh as root" || return 1
        export WINEARCH=win64 WINELOADER=/usr/lib/wine/wine64
        mkdir -p "$WINE_SESSION_DIR/bin"
        printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "$@"\n' >"$WINE_SESSION_DIR/bin/wine"
        chmod +x "$WINE_SESSION_DIR/bin/wine"
        export PATH=$WINE_SESSION_DIR/bin:$PATH
    else
        export WINEARCH=win32
        unset WINELOADER
        runs_32bit_programs ||
            wine_session_fail "this machine runs no 32-bit programs, so 32-bit Wine cannot start" \
                "use the 64-bit build (the scripts pick it by themselves on such a machine)" || return 1
    fi
    command -v Xvfb >/dev/null ||
        wine_session_fail "Xvfb is missing" "run scripts/install-deps.sh as root" || return 1
    local n
    for n in $(seq 91 140); do
        [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
        break
    done
    export DISPLAY=:$n
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    WINE_SESSION_XVFB=$!
    local up=0
    for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && { up=1; break; }; sleep 0.1; done
    [ $up = 1 ] || wine_session_fail "no display: Xvfb did not start on $DISPLAY" \
        "check that Xvfb runs (Xvfb $DISPLAY) and that /tmp/.X11-unix is writable" || return 1
    if ! wine wineboot -i >/dev/null 2>&1 </dev/null || [ ! -e "$WINEPREFIX/drive_c/windows/explorer.exe" ]; then
        wine_session_fail "Wine did not start: no prefix was made in $WINEPREFIX" \
            "run 'WINEPREFIX=/tmp/p wine wineboot -i' by hand to see why; scripts/install-deps.sh installs Wine" || return 1
    fi
    wine_session_reg 'HKCU\Software\Wine\Explorer' /v Desktop /d Default || return 1
    wine_session_reg 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 || return 1
    wine_session_reg 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v 'Microsoft Sans Serif' /d 'MS Sans Serif' || return 1
    wine_session_set_dpi "$dpi"
}

# Sets the screen's DPI for the programs started after it.
wine_session_set_dpi() {
    local hex
    hex=$(printf '0x%x' "$1")
    wine_session_reg 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$hex" || return 1
    wine_session_reg 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$hex" || return 1
    # Registry changes take effect in the next Wine session.
    # The server is persistent: stop it (it saves the registry), then wait.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w
    wineserver -p >/dev/null 2>&1
    if [ -n "${WINE_SESSION_KEEPER:-}" ]; then
        wine_session_keep_desktop "$WINE_SESSION_KEEPER"
    fi
}

wine_session_keep_desktop() {
    WINE_SESSION_KEEPER=$1
    wine "$WINE_SESSION_KEEPER" >/dev/null 2>&1 &
    sleep 1
}

wine_session_stop() {
    [ -n "${WINE_SESSION_DIR:-}" ] || return 0
    wineserver -k >/dev/null 2>&1 || true
    if [ -n "${WINE_SESSION_XVFB:-}" ]; then
        kill "$WINE_SESSION_XVFB" 2>/dev/null || true
        wait "$WINE_SESSION_XVFB" 2>/dev/null || true
    fi
    PATH=${PATH#"$WINE_SESSION_DIR/bin:"}
    rm -rf "$WINE_SESSION_DIR"
    unset WINE_SESSION_XVFB WINE_SESSION_DIR WINE_SESSION_KEEPER
}
