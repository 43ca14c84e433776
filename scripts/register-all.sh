#!/usr/bin/env bash
# Registers every COM server of a build in the project's Wine prefix (each DLL
# that exports DllRegisterServer: Lumaro, the processing filters, the test
# stand-ins) and installs the stand-in Video for Windows codecs (the UYVY
# decompressor, the Motion JPEG compressor). BIN defaults to build/bin.
#   scripts/register-all.sh [BIN]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$here/build/bin}"
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || { echo "register-all: $objdump is missing (run scripts/setup.sh)" >&2; exit 1; }
dlls=()
for dll in "$bin"/*.dll; do
    [[ -f $dll ]] || continue
    # Not grep -q: it would stop reading early and fail the pipe (pipefail).
    if "$objdump" -p "$dll" | grep -w DllRegisterServer >/dev/null; then dlls+=("$dll"); fi
done
if ((${#dlls[@]})); then
    "$here/scripts/rig.sh" register "${dlls[@]}"
fi
if [[ -f $bin/UyvyCodec.dll ]]; then
    "$here/scripts/register-codec.sh" "$bin/UyvyCodec.dll"
fi
if [[ -f $bin/MjpegCodec.dll ]]; then
    "$here/scripts/register-codec.sh" "$bin/MjpegCodec.dll" MJPG
fi
