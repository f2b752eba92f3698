#!/bin/sh
# Runs a Windows program under Wine with a private prefix inside the build tree, so that
# tests never touch the user's own Wine setup and start from a known registry.
prog="$1"; shift
dir=$(cd "$(dirname "$prog")" && pwd)
build=$dir
while [ "$build" != "/" ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
[ -f "$build/CMakeCache.txt" ] || build=$dir
export WINEPREFIX="${QX_WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One-time prefix creation; a lock keeps parallel tests from racing it.
  ( flock 9; [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1; wineserver -w; } ) 9>"$WINEPREFIX.lock"
fi
exec wine "$prog" "$@"
