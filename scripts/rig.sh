#!/usr/bin/env bash
# The test rig: a Wine prefix of the project's own, a virtual display and a null
# sound device, so Windows programs of the build run without the user's display
# or sound card.
#
#   scripts/rig.sh prefix             create (once) and configure the prefix
#   scripts/rig.sh register DLL...    regsvr32 each DLL in the prefix
#   scripts/rig.sh unregister DLL...  regsvr32 /u each DLL
#   scripts/rig.sh run PROGRAM [ARG]  run a Windows program in the prefix; exits with its code
#   scripts/rig.sh display            print the X display in use (starting Xvfb if needed)
#   scripts/rig.sh stop               end the prefix's processes and the rig's Xvfb
#
# Environment: VIRESKA_CACHE (default .cache), VIRESKA_PREFIX (default
# $VIRESKA_CACHE/wineprefix), DISPLAY (used when set and reachable, unless
# VIRESKA_OWN_DISPLAY=1), VIRESKA_ALSA_FILE (a WAV file that receives the sound).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cache="${VIRESKA_CACHE:-$here/.cache}"
prefix="${VIRESKA_PREFIX:-$cache/wineprefix}"
home="$cache/wine-home"
# A run that records its sound gets a home of its own: the ALSA configuration
# lives there, and other runs of the rig keep writing theirs.
[[ -n ${VIRESKA_ALSA_FILE:-} ]] && home="$cache/wine-home-sound"
wine_bin=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
wine() { env LC_ALL=ja_JP.UTF-8 "$wine_bin" "$@"; }

die() { echo "rig: $*" >&2; exit 1; }

[[ -x $wine_bin ]] || die "Wine is not installed ($wine_bin missing); run scripts/setup.sh"

wine_env() {
    export WINEPREFIX="$prefix" WINEARCH=win64 WINEDEBUG="${WINEDEBUG:--all}"
    export HOME="$home" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
    unset XDG_RUNTIME_DIR || true
}

display_alive() { xdpyinfo -display "$1" >/dev/null 2>&1; }

# Starts (or reuses) the rig's own Xvfb; the display number is kept in a file so
# every later call of the rig shares it.
ensure_display() {
    if [[ ${VIRESKA_OWN_DISPLAY:-0} != 1 && -n ${DISPLAY:-} ]] && display_alive "$DISPLAY"; then
        return
    fi
    command -v Xvfb >/dev/null || die "Xvfb is not installed; run scripts/setup.sh"
    command -v xdpyinfo >/dev/null || die "xdpyinfo (x11-utils) is not installed; run scripts/setup.sh"
    mkdir -p "$cache"
    local file="$cache/xvfb.display"
    exec 9>"$cache/xvfb.lock"
    flock 9
    if [[ -f $file ]] && display_alive "$(cat "$file")"; then
        export DISPLAY="$(cat "$file")"; flock -u 9; return
    fi
    local fifo="$cache/xvfb.fd.$$"
    rm -f "$fifo"; mkfifo "$fifo"
    setsid Xvfb -displayfd 8 -screen 0 "${VIRESKA_SCREEN:-1920x1080x24}" -nolisten tcp \
        8>"$fifo" >"$cache/xvfb.log" 2>&1 < /dev/null &
    local num
    if ! read -r -t 20 num < "$fifo"; then
        rm -f "$fifo"; flock -u 9; die "Xvfb did not start (see $cache/xvfb.log)"
    fi
    rm -f "$fifo"
    echo ":$num" > "$file"
    echo $! > "$cache/xvfb.pid"
    export DISPLAY=":$num"
    flock -u 9
    display_alive "$DISPLAY" || die "Xvfb started but $DISPLAY does not answer"
}

reg_add() { wine reg add "$@" /f >/dev/null 2>&1 || die "could not write the registry key $1"; }

ensure_prefix() {
    wine_env
    mkdir -p "$home"
    # Null ALSA device: DirectSound works with no sound card. With
    # VIRESKA_ALSA_FILE set, what is played is also written to that WAV file, so a
    # test can hear it.
    if [[ -n ${VIRESKA_ALSA_FILE:-} ]]; then
        # 16-bit samples (the WAV header names no float format), through a sink
        # that takes them in real time as a card does.
        printf 'pcm.!default { type plug slave { pcm "vireska_tap" format S16_LE } }\npcm.vireska_tap { type file slave.pcm "null" file "|/usr/bin/env python3 %s %s" format "wav" }\nctl.!default { type hw card 0 }\n' \
            "$here/scripts/realtime-sink.py" "$VIRESKA_ALSA_FILE" > "$home/.asoundrc"
    else
        printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$home/.asoundrc"
    fi
    if [[ ! -f $prefix/.vireska-ready ]]; then
        mkdir -p "$(dirname "$prefix")"
        exec 7>"$cache/prefix.lock"
        flock 7
        if [[ ! -f $prefix/.vireska-ready ]]; then
            echo "rig: creating the Wine prefix $prefix" >&2
            ensure_display
            wine wineboot -i >/dev/null 2>&1 || die "wineboot could not create the prefix $prefix"
            "$wineserver" -w
            # Without a window manager: no blocking on hide/destroy, raise on activation.
            reg_add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
            reg_add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0
            reg_add 'HKCU\Software\Wine\Direct3D' /v renderer /t REG_SZ /d gl
            "$wineserver" -w
            touch "$prefix/.vireska-ready"
        fi
        flock -u 7
    fi
}

regsvr() {
    local flag=$1; shift
    for dll in "$@"; do
        [[ -f $dll ]] || die "no such DLL: $dll"
        local win
        win="$(wine winepath -w "$dll" 2>/dev/null)" || die "winepath failed for $dll"
        wine regsvr32 /s $flag "$win" >/dev/null 2>&1 || die "regsvr32 $flag failed for $dll"
    done
}

cmd=${1:-}; shift || true
case $cmd in
    prefix)   ensure_prefix ;;
    display)  ensure_display; echo "$DISPLAY" ;;
    register) ensure_display; ensure_prefix; regsvr "" "$@" ;;
    unregister) ensure_display; ensure_prefix; regsvr /u "$@" ;;
    run)
        [[ $# -ge 1 ]] || die "usage: rig.sh run PROGRAM [ARGS]"
        ensure_display; ensure_prefix
        set +e
        wine "$@"
        exit $?
        ;;
    stop)
        wine_env
        [[ -d $prefix ]] && "$wineserver" -k 2>/dev/null || true
        if [[ -f $cache/xvfb.pid ]]; then kill "$(cat "$cache/xvfb.pid")" 2>/dev/null || true; rm -f "$cache/xvfb.pid" "$cache/xvfb.display"; fi
        ;;
    *) die "usage: rig.sh prefix|display|register DLL...|unregister DLL...|run PROGRAM [ARGS]|stop" ;;
esac
