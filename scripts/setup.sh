#!/usr/bin/env bash
# Sets up everything a fresh Debian 12 machine needs: the packages, libjpeg for
# the Windows target, both builds (Windows in build/, native in build/native) and
# the Wine prefix. Safe to run again: each step is skipped when already done.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

packages=(cmake make g++ g++-mingw-w64-x86-64 mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
          wine64 xvfb x11-utils fonts-ipafont-gothic nasm ffmpeg imagemagick dpkg-dev
          googletest gstreamer1.0-plugins-base gstreamer1.0-plugins-good
          ca-certificates bc procps python3 faketime libjpeg-turbo-progs zip unzip
          libjpeg-dev locales clang-format)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo >/dev/null || { echo "setup: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
        sudo_cmd=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q >/dev/null || { echo "setup: apt-get update failed" >&2; exit 1; }
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null \
        || { echo "setup: apt-get install failed for: ${missing[*]}" >&2; exit 1; }
fi

# Wine names Unix files in the code set of the Linux locale: without a
# generated ja_JP.UTF-8 it falls back to ASCII, and folders with Japanese
# names (as users of a CP932 system have) cannot be made in the prefix.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
    echo "setup: generating the ja_JP.UTF-8 locale"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" localedef -i ja_JP -f UTF-8 ja_JP.UTF-8 \
        || { echo "setup: could not generate the ja_JP.UTF-8 locale (localedef)" >&2; exit 1; }
fi

scripts/build-libjpeg.sh

jobs="${VIRESKA_JOBS:-$(nproc)}"
echo "setup: building for Windows (build/bin)"
cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null \
    || { echo "setup: configuring the Windows build failed" >&2; exit 1; }
cmake --build build -j"$jobs" >build/build.log 2>&1 \
    || { tail -n 40 build/build.log >&2; echo "setup: the Windows build failed (build/build.log)" >&2; exit 1; }
echo "setup: building the native picture code (build/native)"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release >/dev/null \
    || { echo "setup: configuring the native build failed" >&2; exit 1; }
cmake --build build/native -j"$jobs" >build/native/build.log 2>&1 \
    || { tail -n 40 build/native/build.log >&2; echo "setup: the native build failed" >&2; exit 1; }

scripts/rig.sh prefix
