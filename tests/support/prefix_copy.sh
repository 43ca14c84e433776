# Sourced by the test scripts that need a Wine prefix of their own (another
# clock, another registry): copy_test_prefix NAME copies the test prefix into a
# fresh temporary folder $work (as $work/prefix), points the rig at the copy
# and, on exit, ends the copy's own wineserver and removes the folder. The test
# prefix itself is not touched.
#
# The test prefix's wineserver writes its registry to disk only now and then
# (when it ends, and about every 30 s while other tests keep it running), so the
# files copied may predate the rig's registrations or hold the board switches a
# test had set a moment before. The copy is therefore made current: every COM
# server and codec of the build is registered again, and the board switches go
# back to their defaults (no key).
: "${VIRESKA_ROOT:?}" "${VIRESKA_BIN:?}" "${VIRESKA_RIG:?}"

copy_test_prefix() {
    local cache="${VIRESKA_CACHE:-$VIRESKA_ROOT/.cache}"
    work="$(mktemp -d "${TMPDIR:-/tmp}/vireska-$1.XXXXXX")"
    trap end_prefix_copy EXIT
    cp -a "$cache/wineprefix" "$work/prefix"
    export VIRESKA_PREFIX="$work/prefix"
    "$VIRESKA_ROOT/scripts/register-all.sh" "$VIRESKA_BIN" >/dev/null
    "$VIRESKA_RIG" run reg delete 'HKCU\Software\Vireska\TestRig' /f >/dev/null 2>&1 || true
}

end_prefix_copy() {
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -w 2>/dev/null || true
    rm -rf "$work"
}
