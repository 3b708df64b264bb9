# Sourced: a private Xvfb and a fresh 32-bit Wine prefix for one run.
#   wine_session_start [DPI]   starts them and exports DISPLAY, WINEPREFIX, ...
#   wine_session_stop          stops everything it started
# The session keeps a helper program open, so Wine's desktop does not exit
# between two programs.

wine_session_start() {
    local dpi=${1:-96}
    WINE_SESSION_DIR=$(mktemp -d /tmp/actualizador-wine.XXXXXX)
    export WINEDEBUG=-all WINEARCH=win32 WINEPREFIX=$WINE_SESSION_DIR/prefix
    export WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=C.UTF-8
    local n
    for n in $(seq 91 140); do
        [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
        break
    done
    export DISPLAY=:$n
    Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    WINE_SESSION_XVFB=$!
    for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
    wineboot -i >/dev/null 2>&1 </dev/null
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1280x1024 /f >/dev/null 2>&1
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v 'Microsoft Sans Serif' /d 'MS Sans Serif' /f >/dev/null 2>&1
    wine_session_set_dpi "$dpi"
}

# Sets the screen's DPI for the programs started after it.
wine_session_set_dpi() {
    local hex
    hex=$(printf '0x%x' "$1")
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$hex" /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
        /v LogPixels /t REG_DWORD /d "$hex" /f >/dev/null 2>&1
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
    WINE_SESSION_KEEPER_PID=$!
    sleep 1
}

wine_session_stop() {
    wineserver -k >/dev/null 2>&1 || true
    [ -n "${WINE_SESSION_XVFB:-}" ] && kill "$WINE_SESSION_XVFB" 2>/dev/null || true
    wait "$WINE_SESSION_XVFB" 2>/dev/null || true
    [ -n "${WINE_SESSION_DIR:-}" ] && rm -rf "$WINE_SESSION_DIR"
    unset WINE_SESSION_XVFB WINE_SESSION_DIR WINE_SESSION_KEEPER WINE_SESSION_KEEPER_PID
}
