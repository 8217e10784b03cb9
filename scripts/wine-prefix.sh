#!/usr/bin/env bash
# Makes a fresh Wine prefix for one test run: removes the old one, boots a new one quietly and waits
# until its wineserver has written the registry. Usage: wine-prefix.sh PREFIX
set -euo pipefail
if ! locale -a 2>/dev/null | grep -qx 'tr_TR.utf8'; then
  echo "The tr_TR.UTF-8 locale is missing (bash scripts/install-deps.sh generates it)." >&2
  exit 1
fi
prefix="$(realpath -m "$1")"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -d "$prefix" ]; then
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
fi
mkdir -p "$(dirname "$prefix")"
# A 64-bit-only Wine has no 32-bit side: wineboot's complaint about it is expected and harmless.
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
# A Windows 11 machine (build 22631 is 23H2), as the program requires; Wine itself reports an older one.
/usr/lib/wine/wine64 reg add 'HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion' /v CurrentBuildNumber \
  /t REG_SZ /d 22631 /f >/dev/null
/usr/lib/wine/wineserver -w
test -f "$prefix/system.reg"
