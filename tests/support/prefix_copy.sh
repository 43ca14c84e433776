# Sourced by the test scripts that need a Wine prefix of their own (another
# clock, another registry): copy_test_prefix NAME copies the test prefix into a
# fresh temporary folder $work (as $work/prefix), points the rig at the copy
# and, on exit, ends the copy's own wineserver and removes the folder. The test
# prefix itself is not touched.
: "${VIRESKA_ROOT:?}" "${VIRESKA_BIN:?}" "${VIRESKA_RIG:?}"

copy_test_prefix() {
    local cache="${VIRESKA_CACHE:-$VIRESKA_ROOT/.cache}"
    work="$(mktemp -d "${TMPDIR:-/tmp}/vireska-$1.XXXXXX")"
    trap end_prefix_copy EXIT
    cp -a "$cache/wineprefix" "$work/prefix"
    export VIRESKA_PREFIX="$work/prefix"
}

end_prefix_copy() {
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
    WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -w 2>/dev/null || true
    rm -rf "$work"
}
