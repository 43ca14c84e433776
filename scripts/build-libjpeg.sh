#!/usr/bin/env bash
# Builds libjpeg-turbo for the Windows target from Debian's source package and
# installs it under .cache/libjpeg-mingw. The download uses a private apt list
# directory, so the system's apt configuration is left alone. Re-runs are no-ops
# once the library is installed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cache="${VIRESKA_CACHE:-$here/.cache}"
prefix="$cache/libjpeg-mingw"
if [[ -f "$prefix/lib/libjpeg.a" && -f "$prefix/include/jpeglib.h" ]]; then
    exit 0
fi
for tool in x86_64-w64-mingw32-gcc-posix nasm cmake dpkg-source; do
    command -v "$tool" >/dev/null || { echo "build-libjpeg: '$tool' is missing (run scripts/setup.sh)" >&2; exit 1; }
done

apt_dir="$cache/apt-src"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/sources.list.d" "$cache/src"
# Same mirrors and suites as the system's binary sources, as deb-src.
sys_sources=/etc/apt/sources.list.d/debian.sources
if [[ -f $sys_sources ]]; then
    sed -e 's/^Types: deb$/Types: deb-src/' "$sys_sources" > "$apt_dir/sources.list.d/src.sources"
else
    echo "Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" > "$apt_dir/sources.list.d/src.sources"
fi
apt_opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists" -o Dir::Cache::archives="$apt_dir")
src_root="$cache/src"
if ! ls -d "$src_root"/libjpeg-turbo-*/ >/dev/null 2>&1; then
    echo "build-libjpeg: fetching Debian's libjpeg-turbo source package"
    apt-get "${apt_opts[@]}" update -q >/dev/null || { echo "build-libjpeg: apt-get update for the source list failed" >&2; exit 1; }
    (cd "$src_root" && apt-get "${apt_opts[@]}" source --download-only -q libjpeg-turbo >/dev/null) \
        || { echo "build-libjpeg: could not download the libjpeg-turbo source package" >&2; exit 1; }
    (cd "$src_root" && dpkg-source -x --no-check libjpeg-turbo_*.dsc >/dev/null)
fi
src="$(ls -d "$src_root"/libjpeg-turbo-*/ | head -1)"
bld="$cache/libjpeg-build"
rm -rf "$bld"
cmake -S "$src" -B "$bld" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_JPEG7=ON \
    -DCMAKE_SYSTEM_PROCESSOR=AMD64 -DCMAKE_ASM_NASM_COMPILER=nasm >"$cache/libjpeg-configure.log" 2>&1 \
    || { echo "build-libjpeg: configure failed, see $cache/libjpeg-configure.log" >&2; exit 1; }
cmake --build "$bld" -j"$(nproc)" >"$cache/libjpeg-build.log" 2>&1 \
    || { echo "build-libjpeg: build failed, see $cache/libjpeg-build.log" >&2; exit 1; }
cmake --install "$bld" >/dev/null
rm -rf "$bld"
echo "build-libjpeg: installed in $prefix"
