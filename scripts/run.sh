#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it against the WinGet simulator seeded with a
# demo developer machine (kept under build/demo between runs; delete that folder to start afresh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

demo="$PWD/build/demo"
mkdir -p "$demo"
bin=build/release
[ -f "$demo/winget-state.json" ] || "$bin/sim-bin/winget.exe" --sim-write-demo-state "$demo/winget-state.json"
[ -f "$demo/registry.json" ] || printf '{"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Microsoft\\\\Windows NT\\\\CurrentVersion":{"CurrentBuildNumber":"26100"}}\n' > "$demo/registry.json"

export PATH="$PWD/$bin/sim-bin:$PATH"
export WINGET_SIM_STATE="$demo/winget-state.json"
export VANTORA_REGISTRY="$demo/registry.json"
export XDG_DATA_HOME="${XDG_DATA_HOME:-$demo/data}"
export XDG_CACHE_HOME="${XDG_CACHE_HOME:-$demo/cache}"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb." >&2
  exec xvfb-run -a dbus-run-session -- "$bin/host/vantora" "$@"
fi
exec "$bin/host/vantora" "$@"
