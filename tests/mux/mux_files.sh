#!/usr/bin/env bash
# Files of the stand-in AVI Mux read by an independent reader: mux_write.exe
# pushes synthetic UYVY video and PCM audio through the real graph into the mux
# and the File Writer of the prefix; ffprobe and ffmpeg read the result, avi_layout.py
# checks its parts and indexes; a writer killed half way leaves its frames. The
# large file (past 4 GiB, as fast as the disk takes it: about 30 s here) runs
# unless VIRESKA_MUX_LARGE=0.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${VIRESKA_BIN:?}"
rig="${VIRESKA_RIG:?}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vireska-mux.XXXXXX")"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
probe() { ffprobe -v error -select_streams "$2" -count_packets -show_entries "stream=$3" -of csv=p=0 "$1"; }
# The first 8 bytes of the last frame, as decimal bytes; frames are UYVY of $2 bytes.
last_frame_head() {
    ffmpeg -v error ${3:+-ss "$3"} -i "$1" -map 0:v -f rawvideo -pix_fmt uyvy422 - | tail -c "$2" | head -c 8 | od -An -tu1 | xargs
}
write() { "$rig" run "$bin/mux_write.exe" "Z:$work/$1" "$2" "$3" "$4" ${5:+"$5"}; }

# A short recording: both streams, their rates, counts and content.
write short.avi 640x480 90 90
f="$work/short.avi"
[[ $(probe "$f" v codec_name,width,height,pix_fmt,r_frame_rate,nb_read_packets) == "rawvideo,640,480,uyvy422,30000/1001,90" ]] ||
    fail "video stream: $(probe "$f" v codec_name,pix_fmt,width,height,r_frame_rate,nb_read_packets)"
[[ $(probe "$f" a codec_name,sample_rate,channels) == "pcm_s16le,48000,2" ]] || fail "audio stream: $(probe "$f" a codec_name,sample_rate,channels)"
# Frame 89 starts with its number and is filled with 89 % 251.
[[ $(last_frame_head "$f" $((640 * 480 * 2))) == "89 0 0 0 89 89 89 89" ]] || fail "last frame: $(last_frame_head "$f" $((640 * 480 * 2)))"
# 90 buffers of 1600 stereo samples, sample k holding k % 32768.
samples=$(ffmpeg -v error -i "$f" -map 0:a -f s16le - | wc -c)
[[ $samples == $((90 * 1600 * 4)) ]] || fail "audio bytes $samples"
[[ $(ffmpeg -v error -i "$f" -map 0:a -f s16le - | tail -c 4 | od -An -td2 | xargs) == "$(((90 * 1600 - 1) % 32768)) $(((90 * 1600 - 1) % 32768))" ]] ||
    fail "last audio sample"
# Uncompressed frames are all key frames (a player seeks to any of them).
[[ $(ffprobe -v error -select_streams v -show_entries packet=flags -of csv=p=0 "$f" | cut -c1 | sort -u) == K ]] ||
    fail "a UYVY frame is not a key frame"
python3 "$here/avi_layout.py" "$f" >/dev/null
echo "short file: ok"

# Video alone, and audio alone: a file of one stream each.
write video.avi 320x240 10 0
[[ $(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$work/video.avi" | xargs) == "video" ]] || fail "video-only file"
write audio.avi 320x240 0 25
[[ $(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$work/audio.avi" | xargs) == "audio" ]] || fail "audio-only file"
python3 "$here/avi_layout.py" "$work/video.avi" >/dev/null
echo "one-stream files: ok"

# What compressors deliver: MJPG video (key frames as flagged) and IMA ADPCM audio.
write compressed.avi 640x480 30 20 compressed
f="$work/compressed.avi"
[[ $(ffprobe -v quiet -select_streams v -count_packets -show_entries stream=codec_name,width,height,nb_read_packets -of csv=p=0 "$f") == "mjpeg,640,480,30" ]] ||
    fail "MJPG stream: $(ffprobe -v quiet -select_streams v -count_packets -show_entries stream=codec_name,width,height,nb_read_packets -of csv=p=0 "$f")"
[[ $(ffprobe -v quiet -select_streams a -count_packets -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 "$f") == "adpcm_ima_wav,22050,1" ]] ||
    fail "IMA ADPCM stream: $(ffprobe -v quiet -select_streams a -count_packets -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 "$f")"
# 20 buffers of 4 blocks of 512 bytes.
[[ $(ffprobe -v quiet -select_streams a -show_entries packet=size -of csv=p=0 "$f" | awk "{ s += \$1 } END { print s }") == $((20 * 4 * 512)) ]] ||
    fail "IMA ADPCM bytes"
python3 "$here/avi_layout.py" "$f" >/dev/null
echo "compressed streams: ok"

# A crash: the writing process killed half way leaves every frame it wrote, in
# order, behind the header with its placeholder sizes (2000 frames: a kill that
# missed would end in a finished file and fail here).
descendants() { local c; for c in $(pgrep -P "$1"); do echo "$c"; descendants "$c"; done; }
"$rig" run "$bin/mux_write.exe" "Z:$work/crash.avi" 640x480 2000 0 >/dev/null 2>&1 &
writer=$!
for _ in $(seq 100); do
    (( $(stat -c %s "$work/crash.avi" 2>/dev/null || echo 0) > 100000000 )) && break
    sleep 0.1
done
kill -9 $(descendants "$writer") "$writer" 2>/dev/null || true
wait "$writer" 2>/dev/null || true
python3 - "$work/crash.avi" <<'PY' || fail "the killed writer's file"
import struct, sys
d = open(sys.argv[1], "rb").read()
assert d[0:4] == b"RIFF" and struct.unpack("<I", d[4:8])[0] == 0, "RIFF size is not the placeholder"
movi = d.index(b"movi") - 8
assert struct.unpack("<I", d[movi + 4:movi + 8])[0] == 0, "movi size is not the placeholder"
o, n = movi + 12, 0
while o + 8 <= len(d):
    cid, size = d[o:o + 4], struct.unpack("<I", d[o + 4:o + 8])[0]
    if o + 8 + size > len(d):
        break                      # the chunk being written when the process died
    assert cid == b"00dc", "chunk %r at %d" % (cid, o)
    assert struct.unpack("<I", d[o + 8:o + 12])[0] == n, "frame %d out of order" % n
    n, o = n + 1, o + 8 + size + (size & 1)
assert n >= 150, "only %d frames" % n
print("crash: %d whole frames on disk" % n)
PY
rm -f "$work/crash.avi"

if [[ ${VIRESKA_MUX_LARGE:-1} != 0 ]]; then
    # Past 4 GiB: 1100 frames of 1080 lines (4.5 GB) in RIFF parts under 1 GiB.
    rm -f "$work"/*.avi
    write large.avi 1920x1080 1100 1100
    f="$work/large.avi"
    size=$(stat -c %s "$f")
    ((size > 4 * 1024 * 1024 * 1024)) || fail "large file is only $size bytes"
    [[ $(probe "$f" v nb_read_packets) == 1100 ]] || fail "large file frames: $(probe "$f" v nb_read_packets)"
    [[ $(probe "$f" a nb_read_packets) -gt 0 ]] || fail "large file has no audio"
    # Found through the index near the end: frame 1099 (0x44B), filled with 1099 % 251.
    [[ $(last_frame_head "$f" $((1920 * 1080 * 2)) 36.5) == "75 4 0 0 95 95 95 95" ]] ||
        fail "last frame of the large file: $(last_frame_head "$f" $((1920 * 1080 * 2)) 36.5)"
    layout=$(python3 "$here/avi_layout.py" "$f")
    [[ $(grep -c '^part AVIX' <<<"$layout") -ge 4 ]] || fail "large file parts: $layout"
    echo "large file: ok ($size bytes, $(grep -c '^part' <<<"$layout") parts)"
fi
