#!/usr/bin/env bash
# The recording figures, each through record_figures.exe (1080i is resolution
# command 4001, 480i 4004), with the machine's load beside each:
#   quiet    1080i for 120 s on a quiet disk                (RECORD_SECONDS_HD)
#   writer   the same while another process writes 4 GB to the same disk
#   stall    the same into a loop-mounted ext4 image whose writes stall every
#            10 s: sync, fsfreeze -f, 300 ms, fsfreeze -u (needs root)
#   sd       480i for 600 s                                  (RECORD_SECONDS_SD)
#   mjpeg    1080i for 60 s through the stand-in Motion JPEG compressor (RECORD_SECONDS_MJPEG)
# RECORD_RUNS picks some of them (default: all, in that order).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
export VIRESKA_BIN="${VIRESKA_BIN:-$here/build/bin}" VIRESKA_ROOT="$here"
rig="$here/scripts/rig.sh"
hd="${RECORD_SECONDS_HD:-120}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vireska-recbench.XXXXXX")"
mnt="$work/mnt" image="$work/stall.img" writer_pid="" freezer_pid=""

cleanup() {
    [[ -n $freezer_pid ]] && kill "$freezer_pid" 2>/dev/null && wait "$freezer_pid" 2>/dev/null || true
    [[ -n $writer_pid ]] && kill "$writer_pid" 2>/dev/null && wait "$writer_pid" 2>/dev/null || true
    if mountpoint -q "$mnt" 2>/dev/null; then
        fsfreeze -u "$mnt" 2>/dev/null || true
        umount "$mnt" || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

figures() {
    echo "-- load: $(uptime | sed 's/.*load/load/')"
    "$rig" run "$VIRESKA_BIN/record_figures.exe" "$@" | tr -d '\r'
}

winpath() { echo "Z:${1//\//\\}"; }

for run in ${RECORD_RUNS:-quiet writer stall sd mjpeg}; do
    case $run in
    quiet)
        echo "== 1080i UYVY ${hd} s, quiet disk"
        figures 4001 "$hd"
        ;;
    writer)
        # Starts 20 s in (the program previews for 15 s first), then writes 4 GB at full speed.
        echo "== 1080i UYVY ${hd} s, another process writing 4 GB to the same disk"
        (sleep 20 && start=$(date +%s.%N) &&
            dd if=/dev/zero of="$work/writer.bin" bs=4M count=1024 conv=fsync status=none &&
            echo "-- writer: 4 GB in $(echo "$(date +%s.%N) - $start" | bc) s" && rm -f "$work/writer.bin") &
        writer_pid=$!
        figures 4001 "$hd"
        wait "$writer_pid" || true
        writer_pid=""
        ;;
    stall)
        echo "== 1080i UYVY ${hd} s, into a volume that stalls every 10 s"
        if [[ $(id -u) -ne 0 ]]; then
            echo "-- skipped: fsfreeze needs root"
            continue
        fi
        truncate -s 24G "$image"
        mkfs.ext4 -q -F "$image"
        mkdir -p "$mnt"
        mount -o loop "$image" "$mnt"
        mkdir -p "$mnt/rec"
        (
            while sleep 10; do
                t0=$(date +%s%N)
                sync -f "$mnt" || true
                fsfreeze -f "$mnt"
                sleep 0.3
                fsfreeze -u "$mnt"
                echo "$(( ($(date +%s%N) - t0) / 1000000 ))" >>"$work/stalls"
            done
        ) &
        freezer_pid=$!
        RECORD_FOLDER="$(winpath "$mnt/rec")" figures 4001 "$hd"
        kill "$freezer_pid" 2>/dev/null && wait "$freezer_pid" 2>/dev/null || true
        freezer_pid=""
        fsfreeze -u "$mnt" 2>/dev/null || true
        if [[ -f $work/stalls ]]; then
            echo "-- volume stalls made: $(wc -l <"$work/stalls"), each sync + freeze in ms: $(tr '\n' ' ' <"$work/stalls")"
        fi
        umount "$mnt"
        rm -f "$image" "$work/stalls"
        ;;
    sd)
        echo "== 480i UYVY ${RECORD_SECONDS_SD:-600} s, quiet disk"
        figures 4004 "${RECORD_SECONDS_SD:-600}"
        ;;
    mjpeg)
        echo "== 1080i ${RECORD_SECONDS_MJPEG:-60} s through the stand-in compressors"
        figures 4001 "${RECORD_SECONDS_MJPEG:-60}" mjpeg
        ;;
    *)
        echo "record_bench: unknown run '$run'" >&2
        exit 2
        ;;
    esac
done
