#!/usr/bin/env bash
# Makes a fresh Wine prefix for one test run: removes the old one, boots a new one quietly and waits
# until its wineserver has written the registry. Usage: wine-prefix.sh PREFIX
set -euo pipefail
prefix="$(realpath -m "$1")"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -d "$prefix" ]; then
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
fi
mkdir -p "$(dirname "$prefix")"
# A 64-bit-only Wine has no 32-bit side: wineboot's complaint about it is expected and harmless.
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
test -f "$prefix/system.reg"
