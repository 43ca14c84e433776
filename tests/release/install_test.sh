#!/usr/bin/env bash
# The package installed as a user would: unpacked under C:\Program Files of a
# fresh Wine prefix, install.bat run through Wine's cmd in a console from
# another folder (as "Run as administrator" does), the installed program started
# from a working folder of the user's with the stand-in board registered beside
# it (uninstall.bat refuses while it runs), then uninstall.bat. Then the
# branches a user can meet: a prompt that is not elevated, a mapped network
# drive, a console of code page 437, a broken copy, and a
# folder whose CP932 names hold the byte 0x5C.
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

end_prefix() {
    WINEPREFIX="$VIRESKA_PREFIX" "$wineserver" -k 2>/dev/null || true
    # -k only signals: the prefix is removed once its processes are gone.
    WINEPREFIX="$VIRESKA_PREFIX" "$wineserver" -w 2>/dev/null || true
}
trap end_prefix EXIT
end_prefix
rm -rf "$VIRESKA_PREFIX"
"$rig" prefix
drive_c="$VIRESKA_PREFIX/drive_c"

# Wine's whoami answers "/groups" with the user name only and its "net use X:"
# fails for every drive: the prefix gets stand-ins that answer as Windows does
# (tests/release/standins), with the recorded mandatory labels of an elevated
# and a filtered administrator's prompt.
sys32="$drive_c/windows/system32"
cp "$bin/release_whoami_standin.exe" "$sys32/whoami.exe"
cp "$bin/release_net_standin.exe" "$sys32/net.exe"
for exe in whoami.exe net.exe; do
    "$rig" run reg add 'HKCU\Software\Wine\DllOverrides' /v "$exe" /d native /f >/dev/null
done
mkdir -p "$drive_c/whoami"
for level in high medium; do
    iconv -f UTF-8 -t CP932 "$(dirname "$0")/standins/groups-$level.txt" > "$drive_c/whoami/groups-$level.txt"
done
elevated='C:\whoami\groups-high.txt'
not_elevated='C:\whoami\groups-medium.txt'
export VIRESKA_WHOAMI_GROUPS="$elevated"

win_dir='C:\Program Files\Vireska (x64)'
unix_dir="$drive_c/Program Files/Vireska (x64)"
mkdir -p "$unix_dir"
cp -r "$unpacked/." "$unix_dir/"

# Runs a batch file of the package in a console (a pseudo-terminal, so cmd's
# code page is the console's: 932 in the Japanese prefix, or CODE-PAGE by chcp
# first) from C:\windows\system32; what it printed comes back in $report, its
# exit code in $rc. The closing pause gets its key.
run_batch() {   # WINDOWS-PATH [CODE-PAGE]
    local line=("$rig" run cmd /c)
    [[ -n ${2:-} ]] && line+=(chcp "$2" '>nul' '&')
    # "call": Wine's cmd /c finds no batch file whose path holds parentheses;
    # Windows' finds it either way.
    line+=(call "$1")
    local raw
    # A wide console, so that no line of the report is broken in two.
    raw="$(cd "$sys32" && printf '\r\n' | script -qec "stty cols 400; $(printf '%q ' "${line[@]}")" /dev/null 2>/dev/null)" \
        && rc=0 || rc=$?
    report="$(sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' <<<"$raw" | tr -d '\r')"
    echo "$report"
    grep -q '構文エラー\|認識できません\|not recognized' <<<"$report" && bad "cmd could not parse or find $1" || true
}
reg_value() {   # KEY -> the default value, empty when the key is missing
    "$rig" run reg query "$1" /ve 2>/dev/null | iconv -f CP932 -t UTF-8 | tr -d '\r' | awk -F'REG_SZ' 'NF > 1 {sub(/^[ \t]+/, "", $2); print $2}' || true
}
has_key() { "$rig" run reg query "$1" >/dev/null 2>&1; }

lumaro='{0FA4FA91-F719-4A66-9D2A-C5CBCAB7B83E}'
deint='{38312B85-6445-4119-9BC0-E9CDBCA488C6}'
smooth='{0A30D910-225E-452C-9565-86A0167B8EA5}'
hwdeint='{15061C3B-C7B0-467C-AFCC-FFB303BA4163}'
classes=("$lumaro:Lumaro.dll" "$deint:TamselFilters.dll" "$smooth:TamselFilters.dll" "$hwdeint:TamselFilters.dll")
legacy_filters='HKCR\CLSID\{083863F1-70DE-11d0-BD40-00A0C911CE86}\Instance'

# Every class served from the DLLs of DIR (a Windows path).
expect_registered_in() {   # DIR
    local entry server expected
    for entry in "${classes[@]}"; do
        server="$(reg_value "HKCR\\CLSID\\${entry%%:*}\\InprocServer32")"
        expected="$1\\${entry#*:}"
        [[ ${server,,} == "${expected,,}" ]] || bad "${entry%%:*} is served by '$server', not by ${entry#*:} of $1"
    done
}
expect_unregistered() {   # WHY
    local entry
    for entry in "${classes[@]}"; do
        has_key "HKCR\\CLSID\\${entry%%:*}" && bad "the COM class ${entry%%:*} is registered $1"
        has_key "$legacy_filters\\${entry%%:*}" && bad "the filter ${entry%%:*} is registered $1"
    done
    return 0
}
# Both lines of a message, or the English one alone.
expect_lines() {   # ENGLISH-PATTERN JAPANESE-PATTERN [english-only]
    grep -q -- "$1" <<<"$report" || bad "no line '$1'"
    if [[ ${3:-} == english-only ]]; then
        LC_ALL=C grep -qP '[\x80-\xFF]' <<<"$report" && bad "Japanese lines in a console that is not code page 932"
    else
        grep -q -- "$2" <<<"$report" || bad "no line '$2'"
    fi
    return 0
}

expect_unregistered "in the fresh prefix"

# Not elevated: the advice, and nothing is registered.
VIRESKA_WHOAMI_GROUPS="$not_elevated" run_batch "$win_dir\\install.bat"
[[ $rc == 1 ]] || bad "install.bat in a prompt that is not elevated ended with $rc, not 1"
expect_lines '^\[FAILED\] This prompt is not elevated' '^\[失敗\] 管理者として実行されていません'
grep -q '^\[OK\]' <<<"$report" && bad "install.bat registered something without elevation"
expect_unregistered "after install.bat in a prompt that is not elevated"

run_batch "$win_dir\\install.bat"
[[ $rc == 0 ]] || { bad "install.bat ended with $rc"; exit 1; }
expect_lines '^\[OK\] Lumaro.dll registered' '^\[OK\] Lumaro.dll を登録しました'
expect_lines '^\[OK\] TamselFilters.dll registered' '^\[OK\] TamselFilters.dll を登録しました'
expect_registered_in "$win_dir"
has_key "$legacy_filters\\$lumaro" || bad "Lumaro is not registered as a DirectShow filter"

# The rig's stand-ins beside the package: every COM server of the build but the
# two the package brings, and the UYVY decompressor.
for dll in "$bin"/*.dll; do
    case "$(basename "$dll")" in Lumaro.dll|TamselFilters.dll) continue ;; esac
    if x86_64-w64-mingw32-objdump -p "$dll" | grep -w DllRegisterServer >/dev/null; then "$rig" register "$dll"; fi
done
[[ -f $bin/UyvyCodec.dll ]] && "$root/scripts/register-codec.sh" "$bin/UyvyCodec.dll"

# The installed program; while it runs, uninstall.bat (started by the test)
# refuses and leaves the registration alone.
VIRESKA_INSTALLED="$win_dir\\Vireska.exe" "$rig" run "$bin/release_install_test.exe" || bad "the installed program test failed"
expect_registered_in "$win_dir"

run_batch "$win_dir\\uninstall.bat"
[[ $rc == 0 ]] || bad "uninstall.bat ended with $rc"
expect_lines '^\[OK\] Lumaro.dll unregistered' '^\[OK\] Lumaro.dll の登録を解除しました'
expect_unregistered "after uninstall.bat"

# A folder on a mapped drive (a drive letter of the prefix that Windows would
# call remote) is refused before anything is registered. The same for a UNC
# path cannot be shown here: Wine's cmd starts no batch file from one.
share="$VIRESKA_PREFIX/shared-folder"
mkdir -p "$share"
cp -r "$unpacked/." "$share/"
ln -sfn "$share" "$VIRESKA_PREFIX/dosdevices/n:"
"$rig" run reg add 'HKLM\Software\Wine\Drives' /v n: /d network /f >/dev/null
# The drive types are read when the prefix's services start.
end_prefix
WINEPREFIX="$VIRESKA_PREFIX" "$wineserver" -w 2>/dev/null || true
run_batch 'N:\install.bat'
[[ $rc == 1 ]] || bad "install.bat from a mapped drive ended with $rc, not 1"
expect_lines '^\[FAILED\] This folder is on the network' '^\[失敗\] このフォルダーはネットワーク上'
grep -q '^\[OK\]' <<<"$report" && bad "install.bat from a mapped drive registered something"
expect_unregistered "after install.bat from a mapped drive"

# A broken copy: Lumaro.dll missing, TamselFilters.dll not a DLL. Each is named
# with its own reason, and the script fails; in a console of code page 437 the
# Japanese lines are left out, in 932 both are printed.
broken='C:\Vireska broken'
unix_broken="$drive_c/Vireska broken"
mkdir -p "$unix_broken"
cp "$unpacked/install.bat" "$unix_broken/"
echo "not a DLL" > "$unix_broken/TamselFilters.dll"
for cp in 932 437; do
    mode=""
    [[ $cp == 437 ]] && mode=english-only
    run_batch "$broken\\install.bat" "$cp"
    [[ $rc == 1 ]] || bad "install.bat of a broken copy ended with $rc, not 1 (code page $cp)"
    expect_lines '^\[FAILED\] Lumaro.dll is not in this folder' '^\[失敗\] Lumaro.dll がこのフォルダーにありません' $mode
    expect_lines '^\[FAILED\] TamselFilters.dll could not be loaded: security software' \
        '^\[失敗\] TamselFilters.dll を読み込めませんでした。セキュリティソフト' $mode
    grep -q '^\[OK\]' <<<"$report" && bad "install.bat of a broken copy reported a success"
done

# Started from a 32-bit program, the script sees the 32-bit System32 and takes
# the 64-bit tools from Sysnative. Here a Sysnative folder stands for that view;
# its whoami answers "not elevated", so its answer shows where the tools came from.
sysnative="$drive_c/windows/Sysnative"
mkdir -p "$sysnative"
for tool in regsvr32.exe find.exe net.exe whoami.exe; do cp "$sys32/$tool" "$sysnative/"; done
cp "$drive_c/whoami/groups-medium.txt" "$sysnative/groups.txt"
run_batch "$win_dir\\install.bat"
[[ $rc == 1 ]] || bad "install.bat with a Sysnative folder ended with $rc, not 1"
expect_lines '^\[FAILED\] This prompt is not elevated' '^\[失敗\] 管理者として実行されていません'
rm -rf "$sysnative"

# DLLs whose registration fails in an elevated prompt: not a matter of rights.
# The script says so and runs regsvr32 once more without /s, so that the system
# shows its reason (Wine's regsvr32 prints it to the console).
failing='C:\Vireska failing'
unix_failing="$drive_c/Vireska failing"
mkdir -p "$unix_failing"
cp "$unpacked/install.bat" "$unix_failing/"
for dll in Lumaro.dll TamselFilters.dll; do cp "$VIRESKA_FAILING_DLL" "$unix_failing/$dll"; done
run_batch "$failing\\install.bat"
[[ $rc == 1 ]] || bad "install.bat with failing registrations ended with $rc, not 1"
expect_lines '^\[FAILED\] The registration of Lumaro.dll (DllRegisterServer) failed, and not for lack of rights' \
    '^\[失敗\] Lumaro.dll の登録処理（DllRegisterServer）が失敗しました。管理者として実行されているので'
grep -q 'Run as administrator' <<<"$report" && bad "an elevated prompt was told to run as administrator"
grep -q "^regsvr32: .*Lumaro.dll" <<<"$report" \
    || bad "regsvr32 did not run again to show its reason"

# Folder names whose second CP932 bytes are 0x5C ("ソ", "表"): the registered
# paths are the folder's, and the program keeps its settings in such a
# working folder.
dbcs_dir='C:\ソフト\表示 テスト'
unix_dbcs="$drive_c/ソフト/表示 テスト"
mkdir -p "$unix_dbcs/作業"
cp -r "$unpacked/." "$unix_dbcs/"
run_batch "$dbcs_dir\\install.bat"
[[ $rc == 0 ]] || bad "install.bat in $dbcs_dir ended with $rc"
expect_registered_in "$dbcs_dir"
VIRESKA_INSTALLED="$dbcs_dir\\Vireska.exe" VIRESKA_WORKDIR="$dbcs_dir\\作業" \
    "$rig" run "$bin/release_install_test.exe" || bad "the program in $dbcs_dir failed"
[[ -f $unix_dbcs/作業/Setting.ini ]] || bad "no Setting.ini in $dbcs_dir\\作業"
run_batch "$dbcs_dir\\uninstall.bat"
[[ $rc == 0 ]] || bad "uninstall.bat in $dbcs_dir ended with $rc"
expect_unregistered "after uninstall.bat in $dbcs_dir"

if ((fail == 0)); then
    end_prefix
    rm -rf "$VIRESKA_PREFIX"
fi
exit $fail
