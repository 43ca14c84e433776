#!/usr/bin/env bash
# What the package holds, read with tools that know nothing of the program: the
# zip's exact file list, and for each binary its imports, sections and the
# Windows version its header asks for.
#   check_package.sh OUT   (OUT as made by make_package.sh)
set -euo pipefail
out=$1
root="$(cd "$(dirname "$0")/../.." && pwd)"
version="$(head -n 1 "$root/VERSION")"
name="Vireska-$version"
zip="$out/$name-win64.zip"
objdump=x86_64-w64-mingw32-objdump
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

[[ -f $zip ]] || { echo "FAIL: no $zip" >&2; exit 1; }

# Exactly these files; nothing of the stand-ins, no stray build output.
expected="$name/Lumaro.dll
$name/README-en.txt
$name/README-ja.txt
$name/TamselFilters.dll
$name/Vireska.exe
$name/install.bat
$name/licenses/Vireska-LICENSE.txt
$name/licenses/gcc-runtime.txt
$name/licenses/libjpeg-turbo-LICENSE.txt
$name/licenses/libjpeg-turbo-README.ijg.txt
$name/licenses/mingw-w64-runtime.txt
$name/uninstall.bat"
actual="$(zipinfo -1 "$zip" | grep -v '/$' | LC_ALL=C sort)"
[[ $actual == "$(LC_ALL=C sort <<<"$expected")" ]] || bad "the zip holds
$actual
instead of
$expected"

# Windows system DLLs present on every Windows 7 and later: no mingw runtime DLL
# (libstdc++, libgcc, libwinpthread), no api-set or Wine-only module.
allowed_dlls="ADVAPI32.dll AVIFIL32.dll COMCTL32.dll COMDLG32.dll GDI32.dll KERNEL32.dll MSACM32.dll
MSVFW32.dll OLE32.dll OLEAUT32.dll SHELL32.dll SHLWAPI.dll USER32.dll VERSION.dll WINMM.dll msvcrt.dll"
# Functions newer than Windows 7 that the runtime libraries or display code
# could reach for; the loader would refuse the binary on Windows 7.
newer_than_7="GetSystemTimePreciseAsFileTime CreateFile2 WaitOnAddress WakeByAddressSingle WakeByAddressAll
InitializeSynchronizationBarrier EnterSynchronizationBarrier SetThreadDescription GetThreadDescription
GetCurrentThreadStackLimits SetProcessDpiAwarenessContext SetThreadDpiAwarenessContext GetDpiForWindow
GetDpiForSystem AdjustWindowRectExForDpi GetSystemMetricsForDpi EnableNonClientDpiScaling
SetProcessDpiAwareness GetDpiForMonitor PrefetchVirtualMemory DiscardVirtualMemory"

for bin in Vireska.exe Lumaro.dll TamselFilters.dll; do
    f="$out/unpacked/$name/$bin"
    [[ -f $f ]] || { bad "$bin is not in the package"; continue; }
    dump="$("$objdump" -p "$f")"
    dlls="$(awk '/DLL Name:/{print $3}' <<<"$dump")"
    [[ -n $dlls ]] || bad "$bin: no import table read"
    for d in $dlls; do
        tr ' ' '\n' <<<"$allowed_dlls" | grep -qix -- "$d" || bad "$bin imports $d, not a Windows system DLL of the list"
    done
    functions="$(awk '/DLL Name:/{dll=$3} /^\t[0-9a-f]+\t/{print dll":"$3}' <<<"$dump")"
    for fn in $newer_than_7; do
        grep -q ":$fn\$" <<<"$functions" && bad "$bin imports $fn, which Windows 7 lacks"
    done
    grep -qi ':_*wine_' <<<"$functions" && bad "$bin imports a Wine-only function: $(grep -i ':_*wine_' <<<"$functions")"
    sections="$("$objdump" -h "$f" | awk '/^ *[0-9]+ /{print $2}')"
    grep -q '^\.debug' <<<"$sections" && bad "$bin has debug sections: $(grep '^\.debug' <<<"$sections" | tr '\n' ' ')"
    for field in MajorOSystemVersion MinorOSystemVersion MajorSubsystemVersion MinorSubsystemVersion; do
        value="$(awk -v k="$field" '$1 == k {print $2}' <<<"$dump")"
        case $field in Major*) want=6 ;; *) want=1 ;; esac
        [[ $value == "$want" ]] || bad "$bin: $field is '$value', not $want (Windows 7)"
    done
    grep -q 'Magic.*020b' <<<"$dump" || bad "$bin is not a 64-bit (PE32+) image"
done

# Scripts for cmd.exe: CRLF lines; the Japanese texts in code page 932.
for bat in install.bat uninstall.bat; do
    f="$out/unpacked/$name/$bat"
    [[ -f $f ]] || continue
    if grep -q $'[^\r]$' "$f"; then bad "$bat has lines without CR"; fi
    iconv -f CP932 -t UTF-8 "$f" | grep -q 'フィルタ' || bad "$bat is not code page 932 Japanese text"
    grep -q "Lumaro.dll" "$f" && grep -q "TamselFilters.dll" "$f" || bad "$bat does not name both DLLs"
    # Japanese is printed only where the console shows code page 932: every
    # echo of a line with Japanese text goes through %ja%.
    unguarded="$(iconv -f CP932 -t UTF-8 "$f" | tr -d '\r' | LC_ALL=C grep -P '^\s*echo\b.*[\x80-\xFF]' || true)"
    [[ -z $unguarded ]] || bad "$bat prints Japanese lines whatever the code page:
$unguarded"
done
for txt in README-ja.txt README-en.txt; do
    grep -q "Vireska $version" "$out/unpacked/$name/$txt" || bad "$txt does not carry the version $version"
done

exit $fail
