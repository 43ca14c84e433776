#!/usr/bin/env bash
# Makes the Windows package dist/Vireska-<version>-win64.zip from a release build:
# Vireska.exe, Lumaro.dll, TamselFilters.dll, install.bat and uninstall.bat, the
# README for Windows users in Japanese and English, Vireska's own license and
# the license texts of what the binaries contain. The test stand-ins never go in.
#
#   scripts/package.sh [--build DIR] [--out DIR] [--no-build]
#
# --build  the Windows build to package (default build/, configured Release)
# --out    where the zip goes (default dist/)
# --no-build  package the binaries as they are, without building them first
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

die() { echo "package: $*" >&2; exit 1; }

build="$here/build"
out="$here/dist"
do_build=1
while (($#)); do
    case $1 in
        --build) [[ $# -ge 2 ]] || die "--build needs a folder"; build="$(realpath -m "$2")"; shift 2 ;;
        --out) [[ $# -ge 2 ]] || die "--out needs a folder"; out="$(realpath -m "$2")"; shift 2 ;;
        --no-build) do_build=0; shift ;;
        *) die "usage: scripts/package.sh [--build DIR] [--out DIR] [--no-build]" ;;
    esac
done
cd "$here"

# One version for the package and the binaries' VERSIONINFO; its first two parts
# are the menu's "VerM.mm".
version="$(head -n 1 VERSION)"
[[ $version =~ ^([0-9]+)\.([0-9]+)\.[0-9]+$ ]] || die "VERSION must read MAJOR.MINOR.PATCH, not '$version'"
menu="$(grep -o 'Ver[0-9][0-9.]*' app/res/Vireska.rc | head -n 1)"
[[ $menu == "Ver${BASH_REMATCH[1]}.${BASH_REMATCH[2]}" ]] \
    || die "VERSION $version does not match the menu's \"$menu\" (app/res/Vireska.rc)"

binaries=(Vireska.exe Lumaro.dll TamselFilters.dll)
cxx=x86_64-w64-mingw32-g++-posix

if ((do_build)); then
    for tool in cmake "$cxx" x86_64-w64-mingw32-objdump zip iconv python3 dpkg-query; do
        command -v "$tool" >/dev/null || { scripts/setup.sh; break; }
    done
    scripts/build-libjpeg.sh
    if [[ ! -f $build/CMakeCache.txt ]]; then
        cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
              -DCMAKE_BUILD_TYPE=Release >/dev/null || die "configuring $build failed"
    fi
    cmake --build "$build" --target Vireska Lumaro TamselFilters -j"${VIRESKA_JOBS:-$(nproc)}" >/dev/null \
        || die "building the release binaries in $build failed"
fi
[[ -f $build/CMakeCache.txt ]] || die "$build is not a configured build"
grep -qx 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt" \
    || die "$build is not a Release build; the package is made only from one"
for b in "${binaries[@]}"; do
    [[ -f $build/bin/$b ]] || die "$build/bin/$b is missing"
done

# Windows text: CRLF line ends; UTF-8 with a byte-order mark for the texts, so
# Notepad reads them on Windows 7 too.
text_file() {   # SRC DEST
    { printf '\xEF\xBB\xBF'; sed -e "s/@VERSION@/$version/g" -e 's/\r$//' -e 's/$/\r/' "$1"; } > "$2"
}

# Batch files in code page 932, the Japanese prompt's. A trail byte '|' would
# end a command where cmd reads them in another code page, and a trail byte '^'
# at a line's end would join two lines: refuse both.
batch_file() {   # SRC DEST
    sed -e "s/@VERSION@/$version/g" -e 's/\r$//' -e 's/$/\r/' "$1" | iconv -f UTF-8 -t CP932 > "$2" \
        || die "$1 does not convert to code page 932"
    python3 - "$2" <<'PY' || die "$1: reword the lines named above"
import sys
data = open(sys.argv[1], "rb").read()
bad, i, line = [], 0, 1
while i < len(data):
    c = data[i]
    if c == 0x0A:
        line += 1
    if 0x81 <= c <= 0x9F or 0xE0 <= c <= 0xFC:
        trail, after = data[i + 1], data[i + 2:i + 3]
        if trail == 0x7C or (trail == 0x5E and after in (b"\r", b"\n", b"")):
            bad.append(f"line {line}: {data[i:i + 2].decode('cp932')}")
        i += 2
        continue
    i += 1
for b in bad:
    print(f"package: {sys.argv[1]} {b} has a trail byte that cmd misreads", file=sys.stderr)
sys.exit(1 if bad else 0)
PY
}

# The notices of the runtime libraries linked into the binaries: the Debian
# copyright file of the package that holds each library.
copyright_of() {   # LIBRARY...
    local pkgs=() f
    for f in "$@"; do
        local path pkg
        path="$($cxx -print-file-name="$f")"
        [[ -f $path ]] || die "$cxx has no $f"
        pkg="$(dpkg-query -S "$(realpath "$path")" 2>/dev/null | head -n 1 | cut -d: -f1)" \
            || die "no Debian package holds $path"
        [[ " ${pkgs[*]} " == *" $pkg "* ]] || pkgs+=("$pkg")
    done
    local seen=()
    for pkg in "${pkgs[@]}"; do
        [[ -f /usr/share/doc/$pkg/copyright ]] || die "/usr/share/doc/$pkg/copyright is missing"
        # Packages built from one source share one copyright file: once is enough.
        local sum
        sum="$(md5sum < "/usr/share/doc/$pkg/copyright")"
        [[ " ${seen[*]} " == *" ${sum%% *} "* ]] && continue
        seen+=("${sum%% *}")
        printf '%s\n\n' "From the Debian package $pkg (/usr/share/doc/$pkg/copyright):"
        cat "/usr/share/doc/$pkg/copyright"
        printf '\n'
    done
}

jpeg_root="$(sed -n 's/^JPEG_ROOT:PATH=//p' "$build/CMakeCache.txt")"
jpeg_doc="$jpeg_root/share/doc/libjpeg-turbo"
for f in LICENSE.md README.ijg; do
    [[ -f $jpeg_doc/$f ]] || die "$jpeg_doc/$f is missing (run scripts/build-libjpeg.sh)"
done

name="Vireska-$version"
zip="$out/$name-win64.zip"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
dir="$stage/$name"
mkdir -p "$dir/licenses"

for b in "${binaries[@]}"; do cp "$build/bin/$b" "$dir/"; done
batch_file package/install.bat "$dir/install.bat"
batch_file package/uninstall.bat "$dir/uninstall.bat"
text_file package/README-ja.txt "$dir/README-ja.txt"
text_file package/README-en.txt "$dir/README-en.txt"
# Vireska's own license, with the copyright line its VERSIONINFO carries.
copyright="$(sed -n 's/^set(VIRESKA_COPYRIGHT "\(.*\)")$/\1/p' cmake/Release.cmake)"
[[ -n $copyright ]] && grep -qxF "$copyright" package/LICENSE.txt \
    || die "package/LICENSE.txt does not carry \"$copyright\" (cmake/Release.cmake)"
text_file package/LICENSE.txt "$dir/licenses/Vireska-LICENSE.txt"
text_file "$jpeg_doc/LICENSE.md" "$dir/licenses/libjpeg-turbo-LICENSE.txt"
text_file "$jpeg_doc/README.ijg" "$dir/licenses/libjpeg-turbo-README.ijg.txt"
copyright_of crt2.o libmsvcrt.a libwinpthread.a > "$stage/mingw.txt"
text_file "$stage/mingw.txt" "$dir/licenses/mingw-w64-runtime.txt"
copyright_of libgcc.a libstdc++.a > "$stage/gcc.txt"
text_file "$stage/gcc.txt" "$dir/licenses/gcc-runtime.txt"

mkdir -p "$out"
rm -f "$zip"
(cd "$stage" && zip -q -X -r "$zip" "$name") || die "zip failed"
for b in "${binaries[@]}"; do
    sections="$(x86_64-w64-mingw32-objdump -h "$dir/$b" | grep -c '^ *[0-9]')" || true
    printf 'package: %-18s %8d bytes, %2d sections\n' "$b" "$(stat -c %s "$dir/$b")" "$sections"
done
echo "package: $zip ($(stat -c %s "$zip") bytes)"
