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
#   scripts/rig.sh slots [N]          make N slots from the prefix (default: VIRESKA_SLOTS, or 2)
#   scripts/rig.sh exec COMMAND...    run a Unix command (a test script) in one slot
#   scripts/rig.sh stop               end the prefix's processes, the slots and the rig's Xvfb
#
# Slots let tests that drive the program run side by side. Slot K lives in
# $VIRESKA_CACHE/slots/K: a copy of the prefix (so its own wineserver, kept
# alive until "stop", its own registry and single-instance mutex), its own Xvfb
# and its own Wine home. A command runs in slot K when VIRESKA_SLOT=K, or when
# CTest handed it the resource "slot" (CTEST_RESOURCE_GROUP_0_SLOT=id:K,...).
# With VIRESKA_TAKE_SLOT=1 and neither, "run" and "exec" hold the first free
# slot for as long as they run (plain ctest without the resource file).
#
# Environment: VIRESKA_CACHE (default .cache), VIRESKA_PREFIX (default
# $VIRESKA_CACHE/wineprefix, or the slot's), DISPLAY (used when set and
# reachable, unless VIRESKA_OWN_DISPLAY=1 or in a slot), VIRESKA_ALSA_FILE (a
# WAV file that receives the sound).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cache="${VIRESKA_CACHE:-$here/.cache}"
master="$cache/wineprefix"
slots_dir="$cache/slots"

die() { echo "rig: $*" >&2; exit 1; }

slot_count() { local n=0; while [[ -d $slots_dir/$n/wineprefix ]]; do n=$((n + 1)); done; echo $n; }

# Holds the first free slot (a lock on fd 6) until this process ends.
take_slot() {
    local n k
    n="$(slot_count)"
    ((n > 0)) || die "no slots to take; run the fixture rig.register first (scripts/rig.sh slots)"
    for _ in $(seq 6000); do
        for ((k = 0; k < n; k++)); do
            exec 6>"$slots_dir/$k/held"
            if flock -n 6; then export VIRESKA_SLOT=$k; return; fi
            exec 6>&-
        done
        sleep 0.1
    done
    die "no slot came free in 10 minutes"
}

resolve_slot() {
    if [[ -z ${VIRESKA_SLOT:-} && ${CTEST_RESOURCE_GROUP_0_SLOT:-} =~ ^id:([0-9]+) ]]; then
        export VIRESKA_SLOT=${BASH_REMATCH[1]}
    fi
    if [[ -z ${VIRESKA_SLOT:-} && ${VIRESKA_TAKE_SLOT:-0} == 1 ]]; then take_slot; fi
    if [[ -n ${VIRESKA_SLOT:-} ]]; then
        rigdir="$slots_dir/$VIRESKA_SLOT"
        [[ -d $rigdir/wineprefix ]] || die "slot $VIRESKA_SLOT does not exist; run scripts/rig.sh slots"
        export VIRESKA_OWN_DISPLAY=1
    else
        rigdir="$cache"
    fi
    prefix="${VIRESKA_PREFIX:-$rigdir/wineprefix}"
    home="$rigdir/wine-home"
    # A run that records its sound gets a home of its own: the ALSA configuration
    # lives there, and other runs of the rig keep writing theirs.
    if [[ -n ${VIRESKA_ALSA_FILE:-} ]]; then home="$rigdir/wine-home-sound"; fi
}
cmd=${1:-}
case $cmd in
    run | exec | display | register | unregister | prefix) resolve_slot ;;
    *) rigdir="$cache"; prefix="${VIRESKA_PREFIX:-$master}"; home="$cache/wine-home" ;;
esac
wine_bin=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
wine() { without_shared_memory env LC_ALL=ja_JP.UTF-8 "$wine_bin" "$@"; }

# Wine 8's X11 driver gives every new window surface (a dialog, a menu, a
# message box) a shared memory image: it takes the GDI display's lock, attaches
# the segment and syncs. libX11 1.8 makes any other thread that meets an X error
# on that display wait for the lock inside its own reply, and the preview's GL
# present reads that display on the streaming thread all the time: a dialog shown
# over a running preview left both threads waiting for each other (about one
# start in 25 of the compressor tests on two cores).
# Without SysV shared memory the driver takes its plain image path, which never
# holds the lock: the rig's Wine processes run in an IPC namespace of their own
# that allows no segment. Windows has nothing of this.
no_segments='echo 0 > /proc/sys/kernel/shmmni'
without_shared_memory() {
    if unshare --ipc sh -c "$no_segments" 2>/dev/null; then
        unshare --ipc sh -c "$no_segments"' && exec "$@"' sh "$@"
    else
        echo "rig: no IPC namespace without shared memory (needs root); a dialog over the preview may hang in Wine" >&2
        "$@"
    fi
}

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
    mkdir -p "$rigdir"
    local file="$rigdir/xvfb.display"
    exec 9>"$rigdir/xvfb.lock"
    flock 9
    if [[ -f $file ]] && display_alive "$(cat "$file")"; then
        export DISPLAY="$(cat "$file")"; flock -u 9; return
    fi
    local fifo="$rigdir/xvfb.fd.$$"
    rm -f "$fifo"; mkfifo "$fifo"
    # Without MIT-SHM: the rig's Wine processes have no shared memory (see
    # without_shared_memory), and without the extension Mesa's software GL also
    # skips the sync it makes after every present on a shared image.
    setsid Xvfb -displayfd 8 -screen 0 "${VIRESKA_SCREEN:-1920x1080x24}" -nolisten tcp -extension MIT-SHM \
        8>"$fifo" >"$rigdir/xvfb.log" 2>&1 < /dev/null &
    local num
    if ! read -r -t 20 num < "$fifo"; then
        rm -f "$fifo"; flock -u 9; die "Xvfb did not start (see $rigdir/xvfb.log)"
    fi
    rm -f "$fifo"
    echo ":$num" > "$file"
    echo $! > "$rigdir/xvfb.pid"
    export DISPLAY=":$num"
    flock -u 9
    display_alive "$DISPLAY" || die "Xvfb started but $DISPLAY does not answer"
}

reg_add() { local out; out="$(wine reg add "$@" /f 2>&1)" || { echo "$out" >&2; die "could not write the registry key $1"; }; }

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
            single_thread_d3d
            "$wineserver" -w
            touch "$prefix/.vireska-ready"
        fi
        flock -u 7
    fi
}

# Wine's Direct3D runs its commands on a thread of its own per device, and a
# surface lock waits for that thread to empty the lock's queue. Under load (two
# cores shared by several tests) Wine 8 left the lock waiting for good while
# every command thread slept: the video renderer's LockRect spun on the preview's
# streaming thread, inside the processing filter's Receive, and the graph's Stop
# on the window thread waited for that Receive. On Windows a surface lock
# returns; without the command thread (csmt=0) Wine's locks run on the caller's
# thread and return too.
single_thread_d3d() {
    reg_add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0
}

# A program still running after VIRESKA_HANG_REPORT seconds (the tests get their
# time limit less a tenth) is about to be ended by CTest, which leaves no trace of
# where it waited: the rig prints the backtraces of the slot's programs first.
# Only diagnosis: the program runs on as before.
watch_for_hang() {
    local t
    for ((t = 0; t < VIRESKA_HANG_REPORT; t++)); do
        sleep 1 >/dev/null 2>&1 </dev/null
        kill -0 "$1" 2>/dev/null || return 0
    done
    report_hang "$2"
}

report_hang() {
    local name pid
    name="$(basename "$1")"
    echo "rig: $name still runs after $VIRESKA_HANG_REPORT s; where the threads of the slot's programs are:" >&2
    pid="$(wine winedbg --command "info proc" 2>/dev/null | tr -d '\r' |
        sed -n "s/^[ =]*\([0-9a-f]\{8\}\) .*'$name'.*/\1/p" | head -n 1)"
    [[ -n $pid ]] || { echo "rig: no process $name in the slot" >&2; return 0; }
    # Wine's own programs (C:\windows\...) are left out.
    wine winedbg --command "bt all" "0x$pid" 2>/dev/null | tr -d '\r' |
        awk '/^Backtracing for thread/ {keep = (index($0, "\\windows\\") == 0)} keep' |
        grep -E '^Backtracing|^=>|^ +[0-9]+ 0x' | grep -Ev 'BaseThreadInitThunk|__wine_pop_frame|RtlUserThreadStart' |
        cut -c1-220 >&2
}

regsvr() {
    local flag=$1; shift
    for dll in "$@"; do
        [[ -f $dll ]] || die "no such DLL: $dll"
        local win
        win="$(wine winepath -w "$dll" 2>/dev/null)" || die "winepath failed for $dll"
        local out status=0
        out="$(wine regsvr32 /s $flag "$win" 2>&1)" || status=$?
        ((status == 0)) || { echo "$out" >&2; die "regsvr32 $flag failed for $dll (exit $status)"; }
    done
}

# Slot K: a copy of the test prefix in which the program's binaries are links
# to the prefix's own (they are never written) and everything else (registry,
# INI files) is a file of its own.
make_slot() {
    local k=$1 d="$slots_dir/$1"
    WINEPREFIX="$d/wineprefix" "$wineserver" -k 2>/dev/null || true
    WINEPREFIX="$d/wineprefix" "$wineserver" -w 2>/dev/null || true
    rm -rf "$d/wineprefix"
    mkdir -p "$d"
    cp -al "$master" "$d/wineprefix" || die "could not copy the prefix into slot $k"
    find "$d/wineprefix" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.nls' -o -iname '*.sys' \
        -o -iname '*.drv' -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.tlb' \) \
        -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} + \
        || die "could not copy the prefix's files into slot $k"
    rigdir="$d" prefix="$d/wineprefix" home="$d/wine-home"
    ensure_display
    wine_env
    mkdir -p "$home"
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$home/.asoundrc"
    # One wineserver for the whole run: tests do not pay for its start, and
    # what one test leaves in the registry is there for the next as on a
    # machine that stays on.
    # Its words go to a file: the server it leaves running keeps its output open.
    "$wineserver" -p </dev/null >"$d/wineserver.log" 2>&1 ||
        { cat "$d/wineserver.log" >&2; die "the wineserver of slot $k did not start"; }
    wine reg query 'HKCU\Software\Wine' >/dev/null 2>&1 || die "Wine does not run in slot $k ($DISPLAY)"
    # Also for a prefix made before the setting was part of a new one.
    single_thread_d3d
}

end_slot() {
    local d="$slots_dir/$1"
    WINEPREFIX="$d/wineprefix" "$wineserver" -k 2>/dev/null || true
    if [[ -f $d/xvfb.pid ]]; then kill "$(cat "$d/xvfb.pid")" 2>/dev/null || true; rm -f "$d/xvfb.pid" "$d/xvfb.display"; fi
}

make_slots() {
    local n=${1:-${VIRESKA_SLOTS:-}} k pids=()
    [[ -n $n ]] || n=$(slot_count)
    ((n > 0)) || n=2
    [[ -f $master/.vireska-ready ]] || die "there is no test prefix to copy; run scripts/rig.sh prefix"
    # The prefix's wineserver writes the registry to its files when it ends.
    WINEPREFIX="$master" "$wineserver" -w 2>/dev/null || true
    for ((k = n; k < $(slot_count); k++)); do end_slot $k; done
    for ((k = $(slot_count) - 1; k >= n; k--)); do rm -rf "${slots_dir:?}/$k"; done
    for ((k = 0; k < n; k++)); do (make_slot $k) & pids+=($!); done
    local failed=0
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    ((failed == 0)) || die "not every slot could be made"
    echo "rig: $n slot(s) ready in $slots_dir" >&2
}

shift || true
case $cmd in
    prefix)   ensure_prefix ;;
    display)  ensure_display; echo "$DISPLAY" ;;
    register) ensure_display; ensure_prefix; regsvr "" "$@" ;;
    unregister) ensure_display; ensure_prefix; regsvr /u "$@" ;;
    slots)    make_slots "$@" ;;
    run)
        [[ $# -ge 1 ]] || die "usage: rig.sh run PROGRAM [ARGS]"
        ensure_display; ensure_prefix
        set +e
        if ((${VIRESKA_HANG_REPORT:-0} > 0)); then
            wine "$@" &
            program=$!
            watch_for_hang "$program" "$1" &
            watcher=$!
            wait "$program"
            status=$?
            kill "$watcher" 2>/dev/null
            exit $status
        fi
        wine "$@"
        exit $?
        ;;
    exec)
        [[ $# -ge 1 ]] || die "usage: rig.sh exec COMMAND [ARGS]"
        exec "$@"
        ;;
    stop)
        wine_env
        [[ -d $prefix ]] && "$wineserver" -k 2>/dev/null || true
        for ((k = 0; k < $(slot_count); k++)); do end_slot $k; done
        if [[ -f $cache/xvfb.pid ]]; then kill "$(cat "$cache/xvfb.pid")" 2>/dev/null || true; rm -f "$cache/xvfb.pid" "$cache/xvfb.display"; fi
        ;;
    *) die "usage: rig.sh prefix|display|register DLL...|unregister DLL...|slots [N]|run PROGRAM [ARGS]|exec COMMAND...|stop" ;;
esac
