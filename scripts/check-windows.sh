#!/usr/bin/env bash
# Compiles the Win32 side of the platform layer (and the portable code it shares) with MinGW-w64 so
# that it keeps building while the program is developed on Linux. Nothing is linked or run.
# Needs: apt-get install g++-mingw-w64-x86-64-posix
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
cxx=x86_64-w64-mingw32-g++-posix
if ! command -v "$cxx" >/dev/null; then
  echo "$cxx is not installed; skipping the Windows compile check." >&2
  exit 0
fi
# libsodium and nlohmann-json are portable headers: the cross compiler gets those alone, not /usr/include.
portable_includes=$(mktemp -d)
trap 'rm -rf "$portable_includes"' EXIT
ln -s /usr/include/sodium.h /usr/include/sodium /usr/include/nlohmann "$portable_includes/"
for source in platform/windows/*.cpp platform/common/*.cpp core/winget.cpp; do
  echo "$source"
  "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I. -I"$portable_includes" "$source"
done
echo "Windows compile check passed."
