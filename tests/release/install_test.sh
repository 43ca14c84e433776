#!/usr/bin/env bash
# The package installed as a user would: unpacked under C:\Program Files of a
# fresh Wine prefix, install.bat run through Wine's cmd from another folder (as
# "Run as administrator" does), the installed program started from a working
# folder of the user's with the stand-in board registered beside it, then
# uninstall.bat; and install.bat's report on a broken copy.
#   install_test.sh OUT   (OUT as made by make_package.sh)
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
rig="$root/scripts/rig.sh"
bin="${VIRESKA_BIN:-$root/build/bin}"
version="$(head -n 1 "$root/VERSION")"
unpacked="$out/unpacked/Vireska-$version"
export VIRESKA_PREFIX="$out/prefix"
wineserver=/usr/lib/wine/wineserver
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

end_prefix() { WINEPREFIX="$VIRESKA_PREFIX" "$wineserver" -k 2>/dev/null || true; }
trap end_prefix EXIT
end_prefix
rm -rf "$VIRESKA_PREFIX"
"$rig" prefix

win_dir='C:\Program Files\Vireska (x64)'
unix_dir="$VIRESKA_PREFIX/drive_c/Program Files/Vireska (x64)"
mkdir -p "$unix_dir"
cp -r "$unpacked/." "$unix_dir/"

# Runs a batch file of the package from C:\windows\system32; its output (code
# page 932) comes back as UTF-8 in $report, its exit code in $rc.
run_batch() {   # WINDOWS-PATH
    local raw
    # "call": Wine's cmd /c finds no batch file whose path holds parentheses;
    # Windows' finds it either way.
    raw="$(cd "$VIRESKA_PREFIX/drive_c/windows/system32" && "$rig" run cmd /c call "$1" </dev/null 2>/dev/null)" && rc=0 || rc=$?
    report="$(iconv -f CP932 -t UTF-8 <<<"$raw" | tr -d '\r')"
    echo "$report"
    grep -q '構文エラー\|認識できません' <<<"$report" && bad "cmd could not parse or find $1" || true
}
reg_value() {   # KEY -> the default value, empty when the key is missing
    "$rig" run reg query "$1" /ve 2>/dev/null | tr -d '\r' | awk -F'REG_SZ' 'NF > 1 {sub(/^[ \t]+/, "", $2); print $2}' || true
}
has_key() { "$rig" run reg query "$1" >/dev/null 2>&1; }

lumaro='{0FA4FA91-F719-4A66-9D2A-C5CBCAB7B83E}'
deint='{38312B85-6445-4119-9BC0-E9CDBCA488C6}'
smooth='{0A30D910-225E-452C-9565-86A0167B8EA5}'
legacy_filters='HKCR\CLSID\{083863F1-70DE-11d0-BD40-00A0C911CE86}\Instance'

has_key "HKCR\\CLSID\\$lumaro" && bad "the fresh prefix already knows Lumaro"

run_batch "$win_dir\\install.bat"
[[ $rc == 0 ]] || { bad "install.bat ended with $rc"; exit 1; }
grep -q '^\[OK\] Lumaro.dll' <<<"$report" || bad "install.bat did not report Lumaro.dll registered"
grep -q '^\[OK\] TamselFilters.dll' <<<"$report" || bad "install.bat did not report TamselFilters.dll registered"
for clsid in "$lumaro:Lumaro.dll" "$deint:TamselFilters.dll" "$smooth:TamselFilters.dll"; do
    server="$(reg_value "HKCR\\CLSID\\${clsid%%:*}\\InprocServer32")"
    expected="$win_dir\\${clsid#*:}"
    [[ ${server,,} == "${expected,,}" ]] || bad "${clsid%%:*} is served by '$server', not by ${clsid#*:} of $win_dir"
done
has_key "$legacy_filters\\$lumaro" || bad "Lumaro is not registered as a DirectShow filter"

# The rig's stand-ins beside the package: every COM server of the build but the
# two the package brings, and the UYVY decompressor.
for dll in "$bin"/*.dll; do
    case "$(basename "$dll")" in Lumaro.dll|TamselFilters.dll) continue ;; esac
    if x86_64-w64-mingw32-objdump -p "$dll" | grep -w DllRegisterServer >/dev/null; then "$rig" register "$dll"; fi
done
[[ -f $bin/UyvyCodec.dll ]] && "$root/scripts/register-codec.sh" "$bin/UyvyCodec.dll"

VIRESKA_INSTALLED="$win_dir\\Vireska.exe" "$rig" run "$bin/release_install_test.exe" || bad "the installed program test failed"

run_batch "$win_dir\\uninstall.bat"
[[ $rc == 0 ]] || bad "uninstall.bat ended with $rc"
grep -q '^\[OK\] Lumaro.dll' <<<"$report" || bad "uninstall.bat did not report Lumaro.dll"
for clsid in "$lumaro" "$deint" "$smooth"; do
    has_key "HKCR\\CLSID\\$clsid" && bad "the COM class $clsid is still registered after uninstall.bat"
    has_key "$legacy_filters\\$clsid" && bad "the filter $clsid is still registered after uninstall.bat"
done

# A broken copy: Lumaro.dll missing, TamselFilters.dll not a DLL. Each is named
# with its own reason, and the script fails.
broken='C:\Vireska broken'
unix_broken="$VIRESKA_PREFIX/drive_c/Vireska broken"
mkdir -p "$unix_broken"
cp "$unpacked/install.bat" "$unix_broken/"
echo "not a DLL" > "$unix_broken/TamselFilters.dll"
run_batch "$broken\\install.bat"
[[ $rc == 1 ]] || bad "install.bat of a broken copy ended with $rc, not 1"
grep -q '^\[FAILED\] Lumaro.dll is not in this folder' <<<"$report" || bad "no report of the missing Lumaro.dll"
grep -q '^\[失敗\] Lumaro.dll がこのフォルダーにありません' <<<"$report" || bad "no Japanese report of the missing Lumaro.dll"
grep -q '^\[FAILED\] TamselFilters.dll could not be loaded' <<<"$report" || bad "no report of the unloadable TamselFilters.dll"
grep -q '^\[OK\]' <<<"$report" && bad "install.bat of a broken copy reported a success"

if ((fail == 0)); then
    end_prefix
    rm -rf "$VIRESKA_PREFIX"
fi
exit $fail
