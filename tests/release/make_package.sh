#!/usr/bin/env bash
# Makes the package with the project's own packaging command from the test build
# and unpacks it, for the other release tests.
#   make_package.sh BUILD OUT   ->  OUT/Vireska-<version>-win64.zip, OUT/unpacked/
set -euo pipefail
build=$1 out=$2
root="$(cd "$(dirname "$0")/../.." && pwd)"
rm -rf "$out"
bash "$root/scripts/package.sh" --no-build --build "$build" --out "$out"
zip="$(ls "$out"/Vireska-*-win64.zip)"
mkdir -p "$out/unpacked"
unzip -q "$zip" -d "$out/unpacked"
