#!/bin/sh
# Runs a Windows program under Wine with a private prefix inside the build tree, so that
# tests never touch the user's own Wine setup and start from a known registry.
prog="$1"; shift
dir=$(cd "$(dirname "$prog")" && pwd)
build=$dir
while [ "$build" != "/" ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
[ -f "$build/CMakeCache.txt" ] || build=$dir

# A 32-bit x86 program needs Wine's 32-bit loader, itself a 32-bit Linux program. Where this
# machine cannot run one, nothing of the program can be tested here: the run stops with the
# reason on a line that starts with skip_mark, which CTest reports as a skip
# (cmake/QxTesting.cmake). The machine type is read from the PE header: 014c is 32-bit x86.
skip_mark="QX-SKIP: "
if [ -f "$prog" ]; then
  pe=$(od -An -tu4 -j60 -N4 "$prog" 2>/dev/null | tr -d ' ')
  machine=$([ -n "$pe" ] && od -An -tx2 -j$((pe + 4)) -N2 "$prog" 2>/dev/null | tr -d ' ')
  if [ "$machine" = 014c ] && ! why=$("$(dirname "$0")/runs-x86-32.sh" "$build"); then
    echo "$skip_mark$(basename "$prog") is a 32-bit Windows program and cannot run under Wine here: $why" >&2
    exit 77
  fi
fi
export WINEPREFIX="${QX_WINEPREFIX:-$build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# The prefix belongs to one Wine installation: its version and the architectures it runs. When
# that changes the prefix is made anew.
stamp="$(wine --version 2>/dev/null) $(for l in wine wine64; do command -v "$l" >/dev/null 2>&1 && printf '%s ' "$l"; done)$(dpkg --print-foreign-architectures 2>/dev/null | tr '\n' ' ')"
if [ ! -f "$WINEPREFIX/system.reg" ] || [ "$(cat "$WINEPREFIX.stamp" 2>/dev/null)" != "$stamp" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Prefix creation; a lock keeps parallel tests from racing it.
  ( flock 9
    if [ "$(cat "$WINEPREFIX.stamp" 2>/dev/null)" != "$stamp" ]; then
      wineserver -k >/dev/null 2>&1 || true
      rm -rf "$WINEPREFIX"
    fi
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      mkdir -p "$WINEPREFIX"
      wineboot -i >/dev/null 2>&1; wineserver -w
      printf '%s' "$stamp" > "$WINEPREFIX.stamp"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# A 64-bit program goes straight to Wine's 64-bit loader. Where the 32-bit loader is installed
# too, `wine` is that one, and it would hand the program on to a second process, a start that
# fails now and then ("ShellExecuteEx failed").
wine64=/usr/lib/wine/wine64
if [ "$machine" = 8664 ] && [ -x "$wine64" ]; then
  export WINELOADER="$wine64"
  exec "$wine64" "$prog" "$@"
fi
exec wine "$prog" "$@"
